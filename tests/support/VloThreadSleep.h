#pragma once

#include "VloProcStat.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QString>

#include <unistd.h>

// Whether a thread of the test's own process has gone to sleep again since a moment the test
// marked, read from /proc. It shows that a check of "nothing happened" has waited long enough: a
// thread that a call woke, and that sleeps again, has done whatever that call let it do (handed
// work to the test's thread, made a callback), however busy the machine.
//
// The thread counts as asleep for any reason it sleeps, a lock held by another thread included;
// so a thread that sleeps only where it waits for its next call is the one to look at.
class VloThreadSleep
{
public:
    // The ids of the process's threads now.
    static QSet<int> threads()
    {
        QSet<int> ids;
        for (const QString& entry :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            ids.insert(entry.toInt());
        return ids;
    }

    // Looks at thread `id`, marked now.
    explicit VloThreadSleep(int id) : m_id(id) { mark(); }

    // Before the call that should wake the thread.
    void mark() { m_sleeps = sleeps(status()); }

    // Whether the thread sleeps now, having gone to sleep at least once since the mark.
    bool sleptAgain() const
    {
        const QHash<QByteArray, QByteArray> now = status();
        return isAsleep(now) && sleeps(now) > m_sleeps;
    }

    // Whether the thread sleeps now: for a thread just started, which cannot have slept before.
    bool isAsleep() const { return isAsleep(status()); }

private:
    QHash<QByteArray, QByteArray> status() const
    {
        return VloProcStat::status(VloProcStat::path(::getpid(), "status", m_id));
    }

    static bool isAsleep(const QHash<QByteArray, QByteArray>& status)
    {
        return status.value("State").startsWith('S');
    }

    // Each time the thread gave up the processor of its own accord: it went to sleep.
    static long long sleeps(const QHash<QByteArray, QByteArray>& status)
    {
        return status.value("voluntary_ctxt_switches").toLongLong();
    }

    int m_id;
    long long m_sleeps = 0;
};
