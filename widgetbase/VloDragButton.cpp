/*
 * Ignores the mouse events without calling QPushButton's handlers, so Qt offers them to the parent
 * and no click state builds up.
 */
#include "VloDragButton.h"

#include <QMouseEvent>

VloDragButton::VloDragButton(QWidget* parent) : QPushButton(parent) {}

VloDragButton::~VloDragButton() = default;

void VloDragButton::mousePressEvent(QMouseEvent* event)
{
    event->ignore();
}

void VloDragButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->ignore();
}

void VloDragButton::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}
