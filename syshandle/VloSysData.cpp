/*
 * Keeps vote and writing results in one heap-allocated cache that this object owns and deletes.
 * saveVoteResultDataCache sorts incoming blocks: titled votes pile up in a list, while an untitled
 * one replaces the current vote. The getters either hand out addresses inside the cache or build
 * answer lists through answerText.
 */
#include "VloSysData.h"

#include "VloClass.h"

#include <cstring>
#include <set>

VLO_SINGLETON_INSTANTIATE(VloSysData)

VloSysData::VloSysData() : m_cache(new SysDataCache) {}

VloSysData::~VloSysData()
{
    delete m_cache;
}

void VloSysData::saveHandWriteDataCache(const QString& name, const QString& minutes, unsigned knowledgeId)
{
    m_cache->handWriteList.push_back({name.toStdString(), minutes.toStdString(), knowledgeId});
}

void* VloSysData::getHandWriteDataCache()
{
    return m_cache;
}

void VloSysData::saveVoteResultDataCache(void* block, bool& hasData)
{
    // A null block leaves hasData as the caller set it.
    if (!block)
        return;
    const auto* vote = static_cast<const vote_multi*>(block);
    // Tested before the title, so a block with this flag is not stored even if it has a title.
    if (vote->flag == 1) {
        hasData = true;
        return;
    }
    if (vote->title[0] != '\0') {
        hasData = true;
        m_cache->titledVotes.push_back(*vote);
        return;
    }
    hasData = false;
    std::memcpy(&m_cache->currentVote, vote, sizeof(vote_multi));
}

void* VloSysData::getVoteResultDataCache()
{
    // The address stays the same, but the next untitled vote overwrites the contents.
    return &m_cache->currentVote;
}

void VloSysData::getVoteResultDataCache(const int& pen, std::list<std::string>& answers)
{
    if (pen < kFirstPen || pen > kLastPen)
        return;
    // A vote without an answer still adds an empty string, so the position in the list matches the
    // vote.
    for (const vote_multi& vote : m_cache->titledVotes)
        answers.push_back(answerText(vote, pen));
}

void VloSysData::getVoteResultDataCache(std::list<std::pair<std::string, std::string>>& answers)
{
    std::set<sStudentInfo> students;
    VloClass::instance()->getCurrentStuInfo(students);
    for (const sStudentInfo& student : students)
        answers.emplace_back(student.StudentName, answerText(m_cache->currentVote, student.DeviceId));
}

std::string VloSysData::answerText(const vote_multi& block, int pen)
{
    if (pen < kFirstPen || pen > kLastPen)
        return std::string();
    // Pens count from 1 and slots from 0: pen 60 reads answers[59].
    const uint8_t* slot = block.answers[pen - 1];
    size_t length = 0;
    // The bound is tested first because a full slot has no closing zero.
    while (length < kVoteAnswerSize && slot[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(slot), length);
}
