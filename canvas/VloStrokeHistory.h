#pragma once

#include "PaletteLineBase.h"

#include <QObject>
#include <QSharedPointer>
#include <QVector>

struct VelloCanvasWidget_Data;
struct tagTrails;

// The page's item list as a history of steps towards storage: a commit drops the undone steps and
// appends strokes, undo and redo move the undo position by one step. Each step leaves a trail
// record; the layer that owns the history shows what is in effect.
class VloStrokeHistory : public QObject
{
    Q_OBJECT
public:
    using ItemPointer = QSharedPointer<PaletteLineBase>;
    static constexpr int kMaxUndoSteps = 10;

    explicit VloStrokeHistory(QObject* parent = nullptr);

    void initData(VelloCanvasWidget_Data* data);

    // Appends the strokes that have points; nothing changes when none has.
    void commit(const QVector<ItemPointer>& items);
    bool canUndo() const;
    bool canRedo() const;
    // Whether a step was undone (redone).
    bool undo();
    bool redo();
    // Drops the undone steps and the images; false without a data record.
    bool dropUndoneAndImages();

signals:
    // A new heap record for storage; the receiver owns it.
    void sigRecord(tagTrails* record);

private:
    VelloCanvasWidget_Data* m_pData = nullptr;
};
