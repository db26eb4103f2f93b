/*
 * Gets file names from the teacher, or from an answerer that takes the place of every dialog while
 * it is set. The answerer and the last picture folder are static, so all callers in the process
 * share them. Only picture choices read or change that folder.
 */
#include "VloFileChooser.h"

#include "VloSaveFileDialog.h"
#include "VloUtility.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

// Built at the first call, so it can be set at any time, even during static initialisation.
VloFileChooser::Answerer& VloFileChooser::answerer()
{
    static Answerer current;
    return current;
}

void VloFileChooser::setAnswerer(Answerer answerer)
{
    VloFileChooser::answerer() = std::move(answerer);
}

QString VloFileChooser::openFile(QWidget* parent, const QString& caption, const QString& filter)
{
    if (answerer())
        return answerer()(true, caption, filter);
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString& VloFileChooser::lastPictureFolder()
{
    static QString folder;
    return folder;
}

QString VloFileChooser::pictureFolder()
{
    // Checked at each call, because the remembered folder may have been removed since.
    if (!lastPictureFolder().isEmpty() && QFileInfo(lastPictureFolder()).isDir())
        return lastPictureFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString VloFileChooser::openPicture(QWidget* parent, const QString& caption, const QString& filter)
{
    const QString path = answerer() ? answerer()(true, caption, filter)
                                    : QFileDialog::getOpenFileName(parent, caption, pictureFolder(), filter,
                                                                   nullptr, QFileDialog::DontUseNativeDialog);
    // A cancelled choice keeps the folder remembered before; a path from an answerer counts like
    // one from the dialog.
    if (!path.isEmpty())
        lastPictureFolder() = QFileInfo(path).absolutePath();
    return path;
}

QString VloFileChooser::saveFile(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& suffix)
{
    if (answerer()) {
        const QString path = answerer()(false, caption, filter);
        // An answerer's name passes through the suffix rule too, so callers need not tell the two
        // apart.
        return suffix.isEmpty() ? path : withFileSuffix(path, suffix);
    }
    if (!suffix.isEmpty())
        return VloSaveFileDialog::getSaveFileName(parent, caption, filter, suffix);
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}
