#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

// Tells the teacher on the board when strokes cannot be stored: a red tip naming the cause in
// the teacher's words (the disk is full, or the lesson store cannot be written). The database's
// own text means nothing to a teacher; the save thread has logged it already. A board drawn on
// while the disk stays full would fail every stroke; one tip stands for all the failures of the
// next 10 s.
class VloTrailFailureTip : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQuietMs = 10000;

    // Listens to the trail-save thread for as long as `window` (the lesson window, where the
    // tips show) lives.
    explicit VloTrailFailureTip(QWidget* window);

    // The tip's sentence for the storage engine's reason, translated.
    static QString tipText(const QString& reason);

private:
    void onTrailNotStored(const QString& reason);

    QWidget* m_pWindow;
    QElapsedTimer m_sinceTip; // invalid until the first tip
};
