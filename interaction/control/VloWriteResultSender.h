#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <deque>

// Sends the reply "vlo_writeresult" of each kept write round once the round's handwriting files
// are in place, or once the wait for them has run out, without holding up the GUI thread. The
// round's files are all queued before the round is added; the writer seals them as one round
// and reports when that round, not merely its queue, is done. The parent keeps a round as saved
// once told, and keeps the replies in the order they come, so replies go out in the order the
// rounds ended, each exactly once. A file not in place when its reply goes is named in the log.
class VloWriteResultSender : public QObject
{
    Q_OBJECT
public:
    // Sixty pens' files take milliseconds; the bound only keeps a stalled disk from holding the
    // reply back for good.
    static constexpr int kWaitMs = 5000;

    explicit VloWriteResultSender(QObject* parent = nullptr);
    // A reply still waiting goes out after what is left of its wait: the window closing does not
    // cost the parent a round it has named.
    ~VloWriteResultSender() override;

    // Every file of the round is queued under `knowledgeId`; `reply` goes out once they are in
    // place.
    void add(int knowledgeId, const QString& reply);
    // The program is ending: each waiting reply still goes out when its files are in place, but
    // at `deadline` at the latest, naming the files not in place then; a round added meanwhile
    // waits no longer either. sigAllSent follows the last of them, or comes at once when none
    // waits.
    void sendAllBy(const QDeadlineTimer& deadline);

signals:
    void sigAllSent();

private:
    struct Round
    {
        quint64 id;
        int knowledgeId;
        QString reply;
        QDeadlineTimer deadline;
        bool ready;
    };

    // The round's files are written, or its wait is over.
    void markReady(quint64 id);
    void markAllReady();
    void sendReady();
    static void send(const Round& round, int waitMs);

    std::deque<Round> m_rounds;
    bool m_ending = false;
    QDeadlineTimer m_endDeadline{QDeadlineTimer::Forever};
};
