/*
 * Builds a small modal message box on top of Dialog and turns its outcome into a button value. The
 * static functions differ only in the variant they hand to run(), which creates the box on the
 * stack, blocks in exec() and reads the result after closing. Dialog supplies the frame, title bar
 * and buttons; setupUI fills only the middle area with an icon and a text.
 */
#include "CVloMessagebox.h"

#include "QssWidget.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

QMessageBox::StandardButton run(int variant, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton, QWidget* parent)
{
    CVloMessagebox box(variant, title, text, buttons, defaultButton, parent);
    box.exec();
    // Dialog's buttons close through done(code) with their own StandardButton value, so the cast
    // is exact: a click on Ok gives done(0x400) and result() returns 0x400. Escape rejects with 0,
    // which equals NoButton.
    return QMessageBox::StandardButton(box.result());
}

} // namespace

CVloMessagebox::CVloMessagebox(int variant, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons,
                               QMessageBox::StandardButton defaultButton, QWidget* parent)
    : Dialog(title, buttons, defaultButton, parent)
{
    init();
    setupUI(variant, text);
}

CVloMessagebox::~CVloMessagebox() = default;

void CVloMessagebox::init() {}

void CVloMessagebox::setupUI(int variant, const QString& text)
{
    setFixedSize(400, 160);
    // The layout goes on m_middleWidget, which Dialog's constructor creates, so this must run
    // after the base class is built.
    auto* row = new QHBoxLayout(m_middleWidget);
    row->setSpacing(10);
    row->setContentsMargins(20, 0, 20, 0);

    static const char* const icons[] = {":/images/icon_query.png", ":/images/icon_succeed.png",
                                        ":/images/icon_prompt.png"};
    auto* iconLabel = new QLabel;
    QPixmap icon;
    // The range check guards the three-entry table. Variant 3 loads nothing, so the pixmap stays
    // null and the label gets a size of 0 x 0.
    if (variant >= 0 && variant < 3)
        icon.load(icons[variant]);
    iconLabel->setPixmap(icon);
    iconLabel->setFixedSize(icon.size());
    // Adding the label to the row gives it a parent before setVisible below; shown without one, it
    // would open as a window of its own.
    row->addWidget(iconLabel);
    // An empty icon takes no place, so the text starts at the row's margin.
    iconLabel->setVisible(!icon.isNull());

    auto* textLabel = new QLabel(text);
    textLabel->setWordWrap(true);
    // Markup in the text appears literally, since a label would otherwise guess the format and
    // might render it.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setObjectName("tiplabel");
    row->addWidget(textLabel);
}

QMessageBox::StandardButton CVloMessagebox::question(const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton,
                                                     QWidget* parent)
{
    return run(0, title, text, buttons, defaultButton, parent);
}

QMessageBox::StandardButton CVloMessagebox::information(const QString& title, const QString& text,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton,
                                                        QWidget* parent)
{
    return run(1, title, text, buttons, defaultButton, parent);
}

QMessageBox::StandardButton CVloMessagebox::warning(const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton,
                                                    QWidget* parent)
{
    return run(2, title, text, buttons, defaultButton, parent);
}

// Variant 3 lies just past the icon table, which is how this box gets its text without an icon.
QMessageBox::StandardButton CVloMessagebox::convertask(const QString& title, const QString& text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton,
                                                       QWidget* parent)
{
    return run(3, title, text, buttons, defaultButton, parent);
}
