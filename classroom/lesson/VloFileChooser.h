#pragma once

#include <QString>

#include <functional>

class QWidget;

// The one way the lesson asks the teacher for a file name, so that tests can give the answer
// instead of a dialog. Without an answerer, Qt's own (non-native) file dialogs are shown.
class VloFileChooser
{
public:
    // (open: true for an existing file, false for a name to save under; caption; filter) -> the
    // chosen path, empty when the teacher cancelled.
    using Answerer = std::function<QString(bool open, const QString& caption, const QString& filter)>;

    static QString openFile(QWidget* parent, const QString& caption, const QString& filter);
    // With a `suffix` ("vlofile"), a chosen name that does not end in it gets it appended.
    static QString saveFile(QWidget* parent, const QString& caption, const QString& filter,
                            const QString& suffix = QString());
    // An empty answerer brings the dialogs back.
    static void setAnswerer(Answerer answerer);

private:
    static Answerer& answerer();
};
