#pragma once

#include "VloWidgetGlobal.h"

#include <QString>
#include <QStringList>

// The teacher's own subjects, kept in "combobox.ini" of the application folder under the
// top-level key "ComboBox" as one text of names joined by ",". The built-in subjects and the
// temporary subject are never stored there.
class VLO_WIDGET_EXPORT VloSubjectFile
{
public:
    static QString filePath();
    // The non-empty names in stored order; none when the file or the key is missing.
    static QStringList read();
    static void write(const QStringList& subjects);
};
