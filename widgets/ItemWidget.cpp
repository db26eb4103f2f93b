/*
 * Shows a text with a delete button at the far end of the row; a click only announces the text,
 * and removing the row is left to the receiver of the signal.
 */
#include "ItemWidget.h"

#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ItemWidget::ItemWidget(const QString& text, bool deletable, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_deleteButton(new QPushButton(this))
{
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/itemwidget.qss")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    layout->addStretch();
    layout->addWidget(m_deleteButton);

    // The label is read at the moment of the click, so the signal carries the text then shown.
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { emit sigDelete(m_label->text()); });

    // Subject names come from a settings file the teacher may edit: never rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_deleteButton->setVisible(deletable);
}

ItemWidget::~ItemWidget() = default;

QString ItemWidget::text() const
{
    return m_label->text();
}
