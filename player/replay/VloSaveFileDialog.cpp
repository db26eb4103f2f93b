/*
 * Completes the name in two places: in accept(), before Qt looks for an existing file, and again
 * on the returned path, which also covers a dialog whose name field was not found.
 */
#include "VloSaveFileDialog.h"

#include "VloUtility.h"

#include <QDir>
#include <QLineEdit>

VloSaveFileDialog::VloSaveFileDialog(QWidget* parent, const QString& caption, const QString& filter,
                                     const QString& suffix)
    : QFileDialog(parent, caption, QString(), filter), m_suffix(suffix)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // Qt adds this only to a name without a suffix of its own; "lesson 3.1" has one, hence the
    // work in accept().
    setDefaultSuffix(suffix);
}

QString VloSaveFileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                           const QString& suffix)
{
    VloSaveFileDialog dialog(parent, caption, filter, suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return withFileSuffix(dialog.selectedFiles().constFirst(), suffix);
}

void VloSaveFileDialog::accept()
{
    // This is the object name Qt gives the field in its own dialog; a native dialog has no such
    // child.
    auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (field) {
        const QString typed = field->text();
        // A typed folder name still opens that folder.
        if (!typed.isEmpty() && !QFileInfo(directory().absoluteFilePath(typed)).isDir())
            field->setText(withFileSuffix(typed, m_suffix));
    }
    QFileDialog::accept();
}
