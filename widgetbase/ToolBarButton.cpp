/*
 * Builds a push button from two child labels stacked in a layout, leaving the button's own text
 * empty. Callers must therefore read the caption through buttonText(), since QPushButton::text()
 * does not return it.
 */
#include "ToolBarButton.h"

#include "VloUtility.h"

#include <QLabel>
#include <QVBoxLayout>

ToolBarButton::ToolBarButton(const QString& text, QWidget* parent)
    : QPushButton(parent), m_imageLabel(new QLabel(this)), m_textLabel(new QLabel(text, this))
{
    m_imageLabel->setObjectName("m_imageLabel");
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setObjectName("m_textLabel");
    m_textLabel->setAlignment(Qt::AlignCenter);
    // Plain text keeps a caption containing markup characters from being rendered as rich text.
    m_textLabel->setTextFormat(Qt::PlainText);
    setStyleSheet(ReadAllText(":/qss/toolbarbutton.qss"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addSpacing(0);
    layout->addWidget(m_imageLabel);
    layout->addWidget(m_textLabel);
}

ToolBarButton::~ToolBarButton() = default;

void ToolBarButton::setButtonText(const QString& text)
{
    m_textLabel->setText(text);
}

QString ToolBarButton::buttonText() const
{
    return m_textLabel->text();
}

void ToolBarButton::setImage(const QString& path)
{
    // Image and image text share one label, so setting either replaces the other.
    m_imageLabel->setPixmap(QPixmap(path));
}

void ToolBarButton::setImageText(const QString& text)
{
    m_imageLabel->setText(text);
}

void ToolBarButton::setTextColor(const QColor& color)
{
    // The comparison includes alpha, so a half-transparent black gives white text.
    m_textLabel->setStyleSheet(color == QColor(Qt::black) ? "color: #000000;" : "color: #ffffff;");
}
