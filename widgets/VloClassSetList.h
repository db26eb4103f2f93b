#pragma once

#include "VloWidgetGlobal.h"

#include <QListView>

// The class list of the class-choice dialog. A click in a row's "look" column opens the class's
// student table; a click in the "delete" column of a stored class asks and deletes it.
class VLO_WIDGET_EXPORT VloClassSetList : public QListView
{
public:
    // Columns of a row in the list's own coordinates, where the delegate draws their texts.
    static constexpr int kLookLeft = 318;
    static constexpr int kLookRight = 346;
    static constexpr int kDeleteLeft = 397;
    static constexpr int kDeleteRight = 440;

    explicit VloClassSetList(QWidget* parent = nullptr);

    // The id of the selected class; -1 when none is selected.
    int selectedClassId();

private:
    void onClicked(const QModelIndex& index);
    void deleteClass(int classId);
};
