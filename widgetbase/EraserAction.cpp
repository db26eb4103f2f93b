/*
 * Builds a panel whose slider works as a confirming gesture: the board is cleared only when the
 * handle is let go at the far end. createWidget makes a new panel with its own slider on each
 * call, and each slider reports through the action's one signal, sigClearCanvas.
 */
#include "EraserAction.h"

#include "QssWidget.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

EraserAction::EraserAction(QObject* parent) : customWidgetAction(parent) {}

EraserAction::~EraserAction() = default;

QWidget* EraserAction::createWidget(QWidget* parent)
{
    auto* panel = new QssWidget(parent);
    panel->setStyleSheet(ReadAllText(":/qss/eraseraction.qss"));

    auto* title = new QLabel(tr("Eraser"));
    title->setObjectName("pTipLabel");
    title->setContentsMargins(20, 0, 0, 0);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    auto* hint = new QLabel(tr("Loosen to clear the content"));
    hint->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(20);
    layout->addWidget(title);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    row->addWidget(slider);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(hint);

    // Released at its end the slider clears the board; it always springs back to the start.
    connect(slider, &QSlider::sliderReleased, this, [this, slider] {
        // Only the full 100 counts: a release at 99 emits nothing and just falls back to 0.
        if (slider->value() == slider->maximum())
            emit sigClearCanvas();
        slider->setValue(0);
    });
    return panel;
}
