#pragma once

#include <QFileDialog>

// Qt's own save dialog for files of one type: a typed name that does not end in the type's
// suffix gets it before the dialog accepts, so the dialog's question before replacing a file
// asks about the file that will really be written ("lesson 3.1" becomes "lesson 3.1.mp4").
class VloSaveFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    VloSaveFileDialog(QWidget* parent, const QString& caption, const QString& filter, const QString& suffix);

    // The chosen path, ending in the suffix; empty when the dialog was cancelled.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& suffix);

    void accept() override;

private:
    QString m_suffix;
};
