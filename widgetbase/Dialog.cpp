/*
 * Provides a frameless dialog with its own title bar, an empty middle widget for subclasses to
 * fill and a bottom row of standard buttons. The constructor builds everything; a button click
 * ends the dialog with that button's code as its result. Showing and painting pass through
 * VloShadowFrame, which works with the margin left around the content.
 */
#include "Dialog.h"

#include "QssWidget.h"
#include "TitleBar.h"
#include "VloNativeHooks.h"
#include "VloShadowFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

Dialog::Dialog(const QString& title, QMessageBox::StandardButtons buttons,
               QMessageBox::StandardButton defaultButton, QWidget* parent)
    : QDialog(parent, Qt::WindowFlags())
{
    // The window type stays: with only the frameless hint, a dialog given a parent would turn
    // into a child widget drawn inside that parent instead of a window of its own.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Without a translucent window, the margin around the content could not let the desktop show
    // through the shadow.
    setAttribute(Qt::WA_TranslucentBackground);
    m_bottomLabel = new QLabel;
    m_bottomLabel->setObjectName("m_bottomLabel");
    m_middleWidget = new QssWidget;
    m_middleWidget->setObjectName("m_middleWidget");

    // This is the window's own title, separate from the caption passed to the title bar.
    const QString windowTitle = tr("note");
    if (!windowTitle.isEmpty())
        setWindowTitle(windowTitle);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setSpacing(0);
    // Room for the shadow band.
    m_mainLayout->setContentsMargins(10, 10, 10, 10);

    m_titleBar = new TitleBar(
        *this, TitleBar::TitleBarFlag(TitleBar::TITLEBAR_LEFT_TITLE | TitleBar::TITLEBAR_CLOSE), 0);
    m_titleBar->setFixedHeight(40);
    m_titleBar->setLeftTitle(title);
    m_mainLayout->addWidget(m_titleBar);
    m_mainLayout->addWidget(m_middleWidget);
    auto* bottomWidget = new QssWidget;
    bottomWidget->setObjectName("bottomWidget");
    m_mainLayout->addWidget(bottomWidget);

    m_bottomLayout = new QHBoxLayout(bottomWidget);
    m_bottomLayout->setContentsMargins(20, 0, 20, 0);
    m_bottomLayout->setSpacing(10);
    m_bottomLayout->addWidget(m_bottomLabel);
    // The stretch after the label pushes the buttons added below to the right edge.
    m_bottomLayout->addStretch();

    const struct
    {
        QMessageBox::StandardButton code;
        QString text;
        const char* name;
    } known[] = {
        {QMessageBox::Ok, tr("Ok"), "okBtn"},
        {QMessageBox::Cancel, tr("Cancel"), "cancelBtn"},
        {QMessageBox::RestoreDefaults, tr("reload"), "relpadBtn"},
    };
    for (const auto& k : known) {
        // Table order fixes the order from left to right, whatever the caller's flags; flags
        // outside the table produce no button.
        if (!buttons.testFlag(k.code))
            continue;
        auto* button = new QPushButton(k.text);
        button->setObjectName(k.name);
        // The application style sheet draws "sensitive" buttons green.
        button->setProperty("sensitive", true);
        m_bottomLayout->addWidget(button);
        // The lambda outlives the local table, so it captures a copy of the code rather than a
        // reference to the entry.
        const int code = k.code;
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        if (defaultButton == k.code)
            button->setDefault(true);
        m_lastButton = button;
    }
}

Dialog::~Dialog() = default;

void Dialog::setVisible(bool visible)
{
    // Preparation runs only on the change from hidden to visible, before the base class shows the
    // window; repeated show calls skip it.
    if (visible && !isVisible())
        VloShadowFrame::prepare(this, m_mainLayout);
    QDialog::setVisible(visible);
}

void Dialog::paintEvent(QPaintEvent* event)
{
    // The base class paints first so that the band is drawn over its output.
    QDialog::paintEvent(event);
    VloShadowFrame::paintBand(this);
}

bool Dialog::nativeEvent(const QByteArray& eventType, void* message, long*)
{
    // No resize band: a dialog keeps its size.
    return VloNativeHooks::handleKeyboardLayoutRequest(eventType, message);
}
