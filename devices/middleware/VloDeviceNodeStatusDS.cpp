/*
 * Keeps the per-node state that the driver's thread writes and the interface reads, and turns list
 * positions into device numbers before touching the online flags. Student names, groups, the head
 * count and the subject are not stored here but fetched from the class roster singleton. That
 * singleton has its own mutex, so its methods are called while this store's lock is free. The lock
 * is not recursive: a method that builds on other locking methods leaves the locking to them, and
 * the helper with the Locked suffix expects it to be held.
 */
#include "VloDeviceNodeStatusDS.h"

#include "VloClassInfoData.h"

#include <algorithm>
#include <cstring>

VLO_SINGLETON_INSTANTIATE(VloDeviceNodeStatusDS)

namespace {

bool isNode(int node)
{
    return node >= 0 && node < VloDeviceNodeStatusDS::kNodeCount;
}

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
size_t utf8Prefix(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // text[end] is the first byte cut off; if it starts a character, the prefix already ends
    // cleanly. With limit 259 and a three-byte character at bytes 258 to 260, byte 259 is a
    // continuation byte, so the end moves back to 258 and the whole character is dropped.
    size_t end = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

} // namespace

VloDeviceNodeStatusDS::VloDeviceNodeStatusDS()
{
    // Until setStudentId() is called, position p names device number p + 1.
    for (int number = 1; number <= kNodeCount; ++number)
        m_deviceNumbers.append(number);
}

void VloDeviceNodeStatusDS::setNodeDeviceStatus(const uint8_t* online)
{
    if (!online)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memcpy(m_online, online, kNodeCount);
}

int VloDeviceNodeStatusDS::getOnlineCount()
{
    const int count = nodeDeviceCount();
    int online = 0;
    // Each position takes the lock anew, so the count is not one snapshot; positions past the end
    // of the number list count as offline.
    for (int pos = 0; pos < count; ++pos)
        online += nodeDeviceStatus(pos, true) ? 1 : 0;
    return online;
}

void VloDeviceNodeStatusDS::setDeviceVoteResult(const uint8_t* answers)
{
    if (!answers)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int node = 0; node < kNodeCount; ++node) {
        m_answer[node] = answers[node];
        m_vote.answers[node][0] = answers[node];
    }
}

void VloDeviceNodeStatusDS::setDeviceMultiVoteResult(int node, const uint8_t* answers)
{
    if (!isNode(node) || !answers)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::memcpy(m_vote.answers[node], answers, kVoteAnswerSize);
}

int VloDeviceNodeStatusDS::nodeDeviceCount()
{
    return VloClassInfoData::instance()->nodeDeviceCount();
}

QString VloDeviceNodeStatusDS::nodeDeviceName(int pos, bool byIndex)
{
    int number = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without byIndex the number is taken unchecked, so 75 yields the numbered default name
        // unless the roster has it.
        number = byIndex ? deviceNumberLocked(pos, true) : pos;
    }
    if (byIndex && number == 0)
        return QString();
    return VloClassInfoData::instance()->getStuName(number - 1);
}

QString VloDeviceNodeStatusDS::deviceVoteResult(int node)
{
    if (!isNode(node))
        return QString();
    std::lock_guard<std::mutex> lock(m_mutex);
    return QString("%1").arg(QChar::fromLatin1(char(m_answer[node]))).toUpper();
}

uint8_t VloDeviceNodeStatusDS::deviceVoteResultC(int node)
{
    if (!isNode(node))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answer[node];
}

void VloDeviceNodeStatusDS::setDeviceVoteTitle(int flag, const std::string& title)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (flag != 0) {
        m_vote.flag = 1;
        return;
    }
    // The field holds 259 bytes and the terminator; a longer title loses whole characters.
    const size_t length = utf8Prefix(title.substr(0, title.find('\0')), kVoteTitleSize - 1);
    // Clearing the whole field first supplies the terminator and leaves no tail of a longer
    // earlier title.
    std::memset(m_vote.title, 0, sizeof m_vote.title);
    std::memcpy(m_vote.title, title.data(), length);
    m_vote.flag = 0;
}

int VloDeviceNodeStatusDS::deviceNumberLocked(int pos, bool byIndex) const
{
    // With the list 3, 7, 12, position 1 gives 7 by index and 1 otherwise.
    if (byIndex)
        return pos >= 0 && pos < m_deviceNumbers.size() ? m_deviceNumbers.at(pos) : 0;
    return pos >= 1 && pos <= kNodeCount ? pos : 0;
}

bool VloDeviceNodeStatusDS::nodeDeviceStatus(int pos, bool byIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int number = deviceNumberLocked(pos, byIndex);
    // Number 0 becomes index -1 and is rejected here, so a position that names no pen reads as
    // offline.
    return isNode(number - 1) && m_online[number - 1] != 0;
}

int VloDeviceNodeStatusDS::nodeDeviceNum(int pos, bool byIndex)
{
    if (!byIndex)
        return pos;
    std::lock_guard<std::mutex> lock(m_mutex);
    return deviceNumberLocked(pos, true);
}

int VloDeviceNodeStatusDS::nodeDeviceIndex(int number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceNumbers.indexOf(number);
}

QString VloDeviceNodeStatusDS::nodeGroupName(int group)
{
    return QStringLiteral("%1%2").arg(group + 1, 2, 10, QLatin1Char('0')).arg(tr("Group"));
}

bool VloDeviceNodeStatusDS::nodeGroupStatus(int group)
{
    QList<int> nodes;
    VloClassInfoData::instance()->getStuGroup(group + 1, nodes);
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(nodes.begin(), nodes.end(),
                       [this](int node) { return isNode(node) && m_online[node]; });
}

QString VloDeviceNodeStatusDS::getSubject()
{
    return VloClassInfoData::instance()->getSubject();
}

int VloDeviceNodeStatusDS::getSubjectID()
{
    return VloClassInfoData::instance()->getSubjectID();
}

void VloDeviceNodeStatusDS::clearVoteResult()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vote = vote_multi{};
}

void VloDeviceNodeStatusDS::getStuVoteResult(vote_multi& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    out = m_vote;
}

void VloDeviceNodeStatusDS::setStudentId(const QList<int>& numbers)
{
    QList<int> sorted = numbers;
    // The roster passes hash keys in no particular order; sorting makes list rows follow the
    // device numbers.
    std::sort(sorted.begin(), sorted.end());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceNumbers = sorted;
}
