#pragma once

#include <QElapsedTimer>
#include <QObject>

class QWidget;

// Tells the teacher on the board when strokes cannot be stored (a full disk): a red tip with the
// database's reason. A board drawn on while the disk stays full would fail every stroke; one tip
// stands for all the failures of the next 10 s.
class VloTrailFailureTip : public QObject
{
    Q_OBJECT

public:
    static constexpr int kQuietMs = 10000;

    // Listens to the trail-save thread for as long as `window` (the lesson window, where the
    // tips show) lives.
    explicit VloTrailFailureTip(QWidget* window);

private:
    void onTrailNotStored(const QString& reason);

    QWidget* m_pWindow;
    QElapsedTimer m_sinceTip; // invalid until the first tip
};
