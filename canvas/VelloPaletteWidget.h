#pragma once

#include "PaletteLineBase.h"
#include "VloCanvasWidgetGlobal.h"
#include "VloStrokeHistory.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QPen>
#include <QSharedPointer>
#include <QVector>
#include <QWidget>

class CVloBezierController;
class VloPaletteReplay;
struct VelloCanvasWidget_Data;
struct tagTrails;

// The transparent stroke layer of a canvas. Mouse drags (track 0) and pen-device samples
// (track 1) go through the stroke fitter and are drawn into a back buffer; each finished stroke
// is committed to the canvas's item list and leaves one trail record. The layer also rebuilds
// its picture from the items, carries out undo, redo and reload, and draws the replay of the
// items that a VloPaletteReplay runs.
class VLO_CANVASWIDGET_EXPORT VelloPaletteWidget : public QWidget
{
    Q_OBJECT
public:
    enum Track
    {
        TRACK_MOUSE = 0,
        TRACK_DEVICE = 1
    };
    enum InputState
    {
        STROKE_STATE_IDLE = 0,
        STROKE_STATE_MOUSE = 1,
        STROKE_STATE_DEVICE = 2,
        STROKE_STATE_PLAYING = 3,
    };
    static constexpr int kMaxUndoSteps = VloStrokeHistory::kMaxUndoSteps;

    explicit VelloPaletteWidget(QWidget* parent);
    ~VelloPaletteWidget() override;

    void initData(VelloCanvasWidget_Data* data);
    void setPenColor(const QColor& color);
    void setOpenPress(bool pressure) { m_bPressure = pressure; }
    int inputState() const { return m_inputState; }

    // Empties the picture; with removeStrokes also drops every stroke item (images stay).
    void clear(bool removeStrokes);
    // Rebuilds the picture from the items below the undo position.
    void redraw();

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();
    // Drops the undone items and the images, and shows every remaining stroke.
    void reloadTeaching();

    // Replays the items from the data record's play position on a thread of its own; every
    // drawing step is handed to the GUI thread.
    void startPlayback();
    // Stops a replay and waits for its thread; returns promptly, also within a long pause.
    void stopPlayback();
    bool isPlaybackRunning() const;
    // Rebuilds the picture from the items below the play position.
    void redrawToPlayPos();

signals:
    void sigDbClickCanvas();
    // Replay steps, emitted on the GUI thread while the replay thread waits: type 1 a pen
    // stroke, 2 an eraser stroke; points in canvas pixels.
    void sigPlayTrackBegin(QPointF point, float width, short trackType = 1);
    void sigPlayTrackCapture(QPointF point, float width, short trackType = 1);
    void sigPlayImage();
    void sigPlayStepPlus();
    void sigPlayTrackFinish();
    // A new heap tagTrails; the receiver owns it. Freed here when nothing is connected.
    void sigAddLine(void* record);

public slots:
    void slotPenBeginDraw(QPointF& point, float width, short trackType = 0);
    void slotPenDoingDraw(QPointF& point, float width, short trackType = 0);
    void slotPenFloatData(QPointF& point);
    void slotPenEndDraw(short trackType = 0);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using ItemPointer = QSharedPointer<PaletteLineBase>;

    QPointF mapWidgetToLogical(const QPointF& point) const;
    QPointF mapLogicalToWidget(const QPointF& point) const;
    // Canvas pixels to the device units that items keep.
    QPointF toDevice(const QPointF& point) const;
    QPointF deviceToCanvas(const QPointF& point) const;

    bool drawFittedPoints(float* buffer, unsigned count, int track);
    // Ends the fitter's stroke and draws what it still held; the count of values it gave back.
    unsigned finishFitted(int track);
    void setupPainterPen(QPainter& painter, int track) const;
    void paintSegment(QPainter& painter, const QPointF& from, const QPointF& to, int track);
    void drawSegment(const QPointF& from, const QPointF& to, int track);
    void drawDot(const QPointF& point);
    void eraseSquare(QPainter& painter, const QPointF& point);
    void eraseAt(const QPointF& point);
    void redrawItems(int end);
    void commitTrack(int track);
    void emitTrail(tagTrails* record);
    int32_t nowSince(int32_t startTime) const;

    // The replay's steps, in device units.
    void replayBegin(QPointF point, float width, short trackType, QColor color);
    void replayPoint(QPointF point, float width, short trackType);
    void replayItemDone(int position);
    void replayFinished(int position);

    QPen m_pen;
    QImage m_backBuffer;
    bool m_bMousePressed = false;
    QColor m_strokeColor;
    QMap<int, ItemPointer> m_tracks;
    bool m_bPenStroke = false;
    VelloCanvasWidget_Data* m_pData = nullptr;
    float m_mouseWidth = 0.0f;
    float m_deviceWidth = 0.0f;
    QPointF m_lastMousePoint;
    QPointF m_lastDevicePoint;
    int m_inputState = STROKE_STATE_IDLE;
    CVloBezierController* m_pBezier = nullptr;
    int32_t m_mouseStartTime = 0;
    int32_t m_deviceStartTime = 0;
    bool m_bPressure = false;
    int m_layerWidth = 0;
    int m_layerHeight = 0;

    VloStrokeHistory* m_pHistory = nullptr;
    VloPaletteReplay* m_pReplay = nullptr;
    // The pen of the replayed stroke.
    QPointF m_playLastPoint;
    float m_playWidth = 0.0f;
    QColor m_playColor;
};
