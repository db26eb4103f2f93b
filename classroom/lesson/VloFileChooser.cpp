#include "VloFileChooser.h"

#include "VloSaveFileDialog.h"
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
    if (answerer()) {
        const QString path = answerer()(false, caption, filter);
        return suffix.isEmpty() ? path : withFileSuffix(path, suffix);
    }
    if (!suffix.isEmpty())
        return VloSaveFileDialog::getSaveFileName(parent, caption, filter, suffix);
    return QFileDialog::getSaveFileName(parent, caption, QString(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}
