/*
 * Stacks two labels inside a push button whose own text stays empty.
 */
#include "ToolBarButton.h"

#include <QLabel>
#include <QVBoxLayout>

ToolBarButton::ToolBarButton(const QString& text, QWidget* parent)
    : QPushButton(parent), m_imageLabel(new QLabel(this)), m_textLabel(new QLabel(text, this))
{
    // The object names let a style sheet address each label by id.
    m_imageLabel->setObjectName(QStringLiteral("m_imageLabel"));
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setObjectName(QStringLiteral("m_textLabel"));
    m_textLabel->setAlignment(Qt::AlignCenter);
    // Text that looks like markup is shown literally.
    m_textLabel->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(m_imageLabel);
    layout->addWidget(m_textLabel);
}

ToolBarButton::~ToolBarButton() = default;

void ToolBarButton::setButtonText(const QString& text)
{
    m_textLabel->setText(text);
}

// A path that cannot be loaded gives a null pixmap, which leaves the label without a picture.
void ToolBarButton::setImage(const QString& path)
{
    m_imageLabel->setPixmap(QPixmap(path));
}
