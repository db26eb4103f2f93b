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
    // The same for a picture: the dialog opens in pictureFolder(), which then becomes the folder
    // of the picture chosen.
    static QString openPicture(QWidget* parent, const QString& caption, const QString& filter);
    // The folder of the last picture chosen in this run, else the user's Pictures folder when it
    // exists, else the home folder.
    static QString pictureFolder();
    // With a `suffix` ("vlofile"), a chosen name that does not end in it gets it appended.
    static QString saveFile(QWidget* parent, const QString& caption, const QString& filter,
                            const QString& suffix = QString());
    // An empty answerer brings the dialogs back.
    static void setAnswerer(Answerer answerer);

private:
    static Answerer& answerer();
    static QString& lastPictureFolder();
};
