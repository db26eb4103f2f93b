/*
 * Puts the preview list above an exit button in a window that covers the screen. The constructor
 * creates the children, lays them out, connects them and then shows the window, so creating the
 * object is enough to bring it up.
 */
#include "VloPreviewWidget.h"

#include "VelloDeviceDefine.h"
#include "VloPreviewListView.h"
#include "VloUtility.h"

#include <QPushButton>
#include <QVBoxLayout>

VloPreviewWidget::VloPreviewWidget(QWidget* parent)
    : QssWidget(parent, Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint)
{
    init();
    setupUI();
    setupConnection();
    unsigned char offline[60] = {};
    onOnlineStatus(offline);
    showMaximized();
}

VloPreviewWidget::~VloPreviewWidget() = default;

void VloPreviewWidget::init()
{
    m_list = new VloPreviewListView(this);
    m_exitButton = new QPushButton(tr("Press ESC or click here to exit the preview mode"), this);
    // The shortcut makes Escape act as a click on the button, so both ways out share one
    // connection.
    m_exitButton->setShortcut(QKeySequence(Qt::Key_Escape));
}

void VloPreviewWidget::setupUI()
{
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/vlopreviewwidget.qss")));

    auto* listColumn = new QVBoxLayout;
    listColumn->setContentsMargins(0, 0, 10, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(m_list);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addLayout(listColumn);
    window->addWidget(m_exitButton);
}

void VloPreviewWidget::setupConnection()
{
    // Hiding keeps the window and its list alive, so it can be shown again.
    connect(m_exitButton, &QPushButton::clicked, this, &QWidget::hide);
}

void VloPreviewWidget::onMassData(int, const pen_info&) {}

void VloPreviewWidget::onOnlineStatus(unsigned char*) {}

void VloPreviewWidget::updatePreivew()
{
    // The list paints its items on its viewport, so that is the widget to update. The repaint is
    // only scheduled and follows from the event loop.
    m_list->viewport()->update();
}
