/*
 * Initialises both bases with a null list, so insertion is a separate step.
 */
#include "VloListViewBaseItem.h"

VloListViewBaseItem::VloListViewBaseItem(QObject* parent, int type)
    : QObject(parent), QListWidgetItem(nullptr, type)
{
}

VloListViewBaseItem::~VloListViewBaseItem() = default;
