#pragma once

#include "Singleton.h"
#include "VelloDeviceDefine.h"
#include "VloSysHandleGlobal.h"

#include <QString>

#include <cstdint>
#include <list>
#include <string>
#include <utility>

// One writing result reported by the interaction program.
struct HandWriteData
{
    std::string name;    // UTF-8
    std::string minutes; // UTF-8
    uint32_t knowledgeId = 0;
};

// The results of the run that the embedded pages show. The list of writing results stays the
// first member: the page bridge reads it through the address getHandWriteDataCache hands out.
struct SysDataCache
{
    std::list<HandWriteData> handWriteList;
    std::list<vote_multi> titledVotes; // in arrival order
    vote_multi currentVote{};          // the last untitled vote; all zero at first
};

// Vote results and writing results of the lesson, kept for the whole run. Used on the GUI
// thread only.
class VLO_SYSHANDLE_EXPORT VloSysData : public Singleton<VloSysData>
{
    friend class Singleton<VloSysData>;

public:
    static constexpr int kFirstPen = 1;
    static constexpr int kLastPen = kVoteNodeCount;

    void saveHandWriteDataCache(const QString& name, const QString& minutes, unsigned knowledgeId);
    // The SysDataCache object.
    void* getHandWriteDataCache();

    // block: a 621-byte vote_multi. A block that only reports results, or a titled one, sets
    // hasData; an untitled one becomes the current vote and clears it. Null does nothing.
    void saveVoteResultDataCache(void* block, bool& hasData);
    // The current (untitled) vote block, never null.
    void* getVoteResultDataCache();
    // The pen's answer in every titled vote, in arrival order; pens outside 1..60 give nothing.
    void getVoteResultDataCache(const int& pen, std::list<std::string>& answers);
    // (name, answer in the current vote) for each current student, in device order.
    void getVoteResultDataCache(std::list<std::pair<std::string, std::string>>& answers);

    // The pen's answer characters in a block: its slot up to a first zero byte; empty for a pen
    // outside 1..60.
    static std::string answerText(const vote_multi& block, int pen);

protected:
    VloSysData();
    ~VloSysData();

private:
    SysDataCache* m_cache;
};

VLO_SINGLETON_EXTERN(VloSysData)
