#pragma once

#include <QObject>

class QTimer;

// Bounds the error lines one connection writes, so that a stream of garbage cannot flood the
// log or keep the pen's thread busy formatting: at most kGroupsPerSecond groups of lines in a
// second, the groups left out counted and reported once that second ends.
class NetPenLogLimit : public QObject
{
    Q_OBJECT

public:
    static constexpr int kGroupsPerSecond = 10;
    static constexpr int kWindowMs = 1000;

    explicit NetPenLogLimit(QObject* parent = nullptr);

    // True when the next group of lines may be written; otherwise it is counted as left out.
    bool admit();
    // Reports the groups left out so far, if any, and lets a new second begin.
    void flush();

signals:
    void sigLeftOut(int groups);

private:
    QTimer* m_window;
    int m_admitted = 0;
    int m_leftOut = 0;
};
