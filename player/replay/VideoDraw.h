#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPen>
#include <QPointF>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

// Redraws one handwriting file stroke by stroke, at about the pace of writing, into a picture
// 530 x 720 pixels on a thread of its own, so that sampling the picture gives a video of the
// writing appearing. The file's pages follow one another on the one picture, in page order.
class VideoDraw : public QObject
{
    Q_OBJECT

public:
    // Gives the handwriting JSON text (the file after its four-character flag); 0 when read.
    using ContentReader = std::function<int(std::string& text)>;

    explicit VideoDraw(ContentReader reader, QObject* parent = nullptr);
    ~VideoDraw() override;

    // Clears the picture and starts drawing; a drawing still running is stopped first.
    void startDraw();
    // Stops the drawing and waits for its thread; never waits on a report to the GUI thread.
    void stopDraw();
    // A copy of the picture as it is now.
    QImage picture() const;
    QSize pictureSize() const { return m_size; }

    // 0 parsed; 1 not JSON (or nested deeper than the format); 2 not an object with "Trace".
    // Each point becomes (x << 15) | y from its integer "x" and "y" (a missing or non-integer
    // value counts as 0).
    static int parseTrace(const std::string& text, QList<QList<int>>& strokes);

signals:
    void sigVideoExportResult(int result);
    void sigDrawFinished();
    void sigExportVideoProgress(int percent);

private:
    void drawTrace();
    void beginStroke(const QPointF& p);
    void addStrokePoint(const QPointF& p);
    void endStroke();
    void drawPath(const std::function<void(QPainter&)>& draw);
    bool stopped() const { return m_stop.load(); }
    void pause(int ms);

    ContentReader m_reader;
    QSize m_size;
    QImage m_picture;
    mutable QMutex m_pictureLock;
    QPen m_pen;
    QPointF m_anchor;
    QPointF m_previous;
    bool m_firstSegment = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
