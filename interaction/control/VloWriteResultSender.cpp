/*
 * Holds the replies in a queue until their rounds are reported written or their time is up. add()
 * seals a round and appends it; markReady() and markAllReady() set flags, and sendReady() then
 * sends from the front only. send() logs files still missing and writes the reply regardless. No
 * lock guards the queue: the writer's report arrives as a queued call on this object's thread.
 */
#include "VloWriteResultSender.h"

#include "HandWriteDataAsyncSave.h"
#include "VloLog.h"
#include "VloReplyWriter.h"

#include <QTimer>

#include <algorithm>

VloWriteResultSender::VloWriteResultSender(QObject* parent) : QObject(parent) {}

VloWriteResultSender::~VloWriteResultSender()
{
    // A round already marked ready has had its wait, so its files are only checked, not waited
    // for.
    for (const Round& round : m_rounds)
        send(round, round.ready ? 0 : int(round.deadline.remainingTime()));
}

void VloWriteResultSender::add(int knowledgeId, const QString& reply)
{
    HandWriteDataAsyncSave* writer = HandWriteDataAsyncSave::instance();
    // Connected before the round is sealed, which reports a round with nothing left at once.
    connect(writer, &HandWriteDataAsyncSave::sigRoundWritten, this, &VloWriteResultSender::markReady,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    // A report made during this call is queued, so markReady() runs only after the round is in
    // m_rounds.
    const quint64 id = writer->sealRound(knowledgeId);
    m_rounds.push_back({id, knowledgeId, reply, std::min(QDeadlineTimer(kWaitMs), m_endDeadline), false});
    QTimer::singleShot(kWaitMs, this, [this, id] { markReady(id); });
}

void VloWriteResultSender::sendAllBy(const QDeadlineTimer& deadline)
{
    m_ending = true;
    m_endDeadline = std::min(m_endDeadline, deadline);
    for (Round& round : m_rounds)
        round.deadline = std::min(round.deadline, m_endDeadline);
    if (m_rounds.empty()) {
        emit sigAllSent();
        return;
    }
    // The rounds' own timers may come later: this one keeps the end's bound.
    QTimer::singleShot(int(m_endDeadline.remainingTime()), Qt::PreciseTimer, this,
                       &VloWriteResultSender::markAllReady);
}

void VloWriteResultSender::markAllReady()
{
    for (Round& round : m_rounds)
        round.ready = true;
    sendReady();
}

void VloWriteResultSender::markReady(quint64 id)
{
    for (Round& round : m_rounds) {
        if (round.id == id)
            round.ready = true;
    }
    sendReady();
}

void VloWriteResultSender::sendReady()
{
    bool sent = false;
    // If the second round is ready before the first, it stays here until the first one goes.
    while (!m_rounds.empty() && m_rounds.front().ready) {
        const Round round = m_rounds.front();
        m_rounds.pop_front();
        send(round, 0);
        sent = true;
    }
    // A late timer for a round already sent sends nothing, and so does not announce the end again.
    if (sent && m_ending && m_rounds.empty())
        emit sigAllSent();
}

void VloWriteResultSender::send(const Round& round, int waitMs)
{
    const QStringList unwritten =
        HandWriteDataAsyncSave::instance()->waitForKnowledgePoint(round.knowledgeId, qMax(0, waitMs));
    for (const QString& path : unwritten)
        VloLog::instance()->logError("knowledge point %d reported without its handwriting file %s",
                                     round.knowledgeId, qPrintable(path));
    VloReplyWriter::writeReply(round.reply);
}
