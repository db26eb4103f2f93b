#pragma once

#include <QMutex>
#include <QObject>

class QTimer;

// Bounds lines that a peer can make the server write, so that a stream of garbage or of
// connections cannot flood the log or standard error, nor keep a pen's thread busy formatting:
// at most a given number of groups of lines in a second, the groups left out counted and
// reported once that second ends. admit() may be called on any thread; the report comes on the
// limit's own thread.
class NetPenLogLimit : public QObject
{
    Q_OBJECT

public:
    static constexpr int kGroupsPerSecond = 10;
    static constexpr int kWindowMs = 1000;

    explicit NetPenLogLimit(int groupsPerSecond = kGroupsPerSecond, QObject* parent = nullptr);

    // True when the next group of lines may be written; otherwise it is counted as left out.
    bool admit();
    // On the limit's thread: reports the groups left out so far, if any, and lets a new second
    // begin.
    void flush();

signals:
    void sigLeftOut(int groups);

private:
    void startWindow();

    const int m_groupsPerSecond;
    QTimer* const m_window;
    QMutex m_mutex;
    // A second has begun and has not been reported yet.
    bool m_windowOpen = false;
    int m_admitted = 0;
    int m_leftOut = 0;
};
