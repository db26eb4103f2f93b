#include "VloFileChooser.h"

#include "VloUtility.h"

#include <QFileDialog>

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

QString VloFileChooser::saveFile(QWidget* parent, const QString& caption, const QString& filter,
                                 const QString& suffix)
{
    QString path;
    if (answerer()) {
        path = answerer()(false, caption, filter);
    } else {
        QFileDialog dialog(parent, caption, QString(), filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog's own suffix makes its question before replacing a file ask about the
        // right file for a bare name; names with other dots get theirs below.
        dialog.setDefaultSuffix(suffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    return suffix.isEmpty() ? path : withFileSuffix(path, suffix);
}
