#pragma once

#include "BridgemodGlobal.h"
#include "Singleton.h"
#include "VelloDeviceDefine.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <mutex>
#include <string>

// The interaction program's picture of the 60 pen nodes: online flags, single-choice answers,
// the current vote (title, flag and six answer bytes per node, laid out as vote_multi) and the
// ascending device numbers of the class, which map list rows to pens.
//
// Nodes are named by node index 0..59 or, in the lookups, by `pos`: with byIndex a position in
// the device-number list, otherwise the device number 1..60 itself (node index + 1).
//
// The driver's thread writes online flags and answers while the GUI thread reads: every
// operation takes the store's lock, so a reader never sees a half-written vote.
class BRIDGEMOD_EXPORT VloDeviceNodeStatusDS : public Singleton<VloDeviceNodeStatusDS>
{
    Q_DECLARE_TR_FUNCTIONS(VloDeviceNodeStatusDS)
    friend class Singleton<VloDeviceNodeStatusDS>;

public:
    static constexpr int kNodeCount = kVoteNodeCount;

    // 60 online flags; null changes nothing.
    void setNodeDeviceStatus(const uint8_t* online);
    // Online nodes among the first nodeDeviceCount() positions.
    int getOnlineCount();
    // 60 single-choice answers, each also the first byte of the node's vote row; null changes
    // nothing.
    void setDeviceVoteResult(const uint8_t* answers);
    // Six answer bytes into the node's vote row; a node outside 0..59 is ignored.
    void setDeviceMultiVoteResult(int node, const uint8_t* answers);
    // Students in the current class roster.
    int nodeDeviceCount();
    // The student's name of the pen pos names (the roster's name or a numbered default); empty
    // for a position outside the device-number list.
    QString nodeDeviceName(int pos, bool byIndex);
    // The answer as one upper-case character; the character 0 when the node did not answer;
    // empty outside 0..59.
    QString deviceVoteResult(int node);
    // The answer byte; 0 outside 0..59.
    uint8_t deviceVoteResultC(int node);
    // flag 0: the title (cut to fit, zero-terminated) with flag 0; otherwise flag 1, title kept.
    void setDeviceVoteTitle(int flag, const std::string& title);
    bool nodeDeviceStatus(int pos, bool byIndex);
    // The device number pos names; 0 for a position outside the device-number list.
    int nodeDeviceNum(int pos, bool byIndex);
    // Position of the device number in the list; -1 when absent.
    int nodeDeviceIndex(int number);
    // Group rows count from 0, the roster's group ids from 1: row 0 is "01" + "Group".
    QString nodeGroupName(int group);
    // Any member of the group online.
    bool nodeGroupStatus(int group);
    QString getSubject();
    int getSubjectID();
    // Zeroes title, flag and vote rows; answers and online flags stay.
    void clearVoteResult();
    void getStuVoteResult(vote_multi& out);
    // The class's device numbers, sorted ascending.
    void setStudentId(const QList<int>& numbers);

protected:
    VloDeviceNodeStatusDS();
    ~VloDeviceNodeStatusDS() = default;

private:
    // Device number of pos, or 0 when pos names no pen. Caller holds the lock.
    int deviceNumberLocked(int pos, bool byIndex) const;

    std::mutex m_mutex;
    uint8_t m_online[kNodeCount] = {};
    uint8_t m_answer[kNodeCount] = {};
    vote_multi m_vote = {};
    QList<int> m_deviceNumbers;
};

VLO_SINGLETON_EXTERN(VloDeviceNodeStatusDS)
