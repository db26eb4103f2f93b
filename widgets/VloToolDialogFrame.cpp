#include "VloToolDialogFrame.h"

#include "QssWidget.h"
#include "VloUtility.h"

#include <QVBoxLayout>

QssWidget* VloToolDialogFrame::install(QWidget* dialog, const QString& styleSheetPath)
{
    dialog->setStyleSheet(ReadAllText(styleSheetPath));

    auto* background = new QssWidget;
    background->setObjectName(QStringLiteral("bkWidget"));
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(background);
    return background;
}
