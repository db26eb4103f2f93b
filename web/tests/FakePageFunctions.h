#pragma once

#include "VelloDeviceDefine.h"
#include "VloStorageDefine.h"
#include "VloSysData.h"

#include <QMap>
#include <QStringList>

#include <list>
#include <map>
#include <string>
#include <utility>

// Stand-ins for the classroom program's native page functions: the same names and signatures,
// answering with canned data and recording each call as "name(arguments)".
namespace FakePageFunctions {

struct Canned
{
    std::map<int, std::string> classStudents;
    std::map<int, std::string> historyStudents;
    int historyCode = 0;
    std::list<sSubjectInfo> subjects;
    bool subjectsOk = true;
    std::map<unsigned, std::pair<std::string, std::string>> knowledge;
    std::list<sKnowledgeInfo> hits;
    bool searchOk = true;
    std::list<HandWriteData> handwriting;
    std::map<int, std::list<std::string>> votesByDevice;
    std::list<std::pair<std::string, std::string>> voteTable;
    bool hasVote = false;
    vote_multi vote{};
    unsigned classId = 0;
    int classCode = 0;
};

// The data the functions answer with; reset() empties it and the call log.
Canned& canned();
QStringList& calls();
void reset();

// Sets pen's answer bytes in the canned vote block (pens 1 to 60).
void setVoteAnswer(int pen, const char* letters);

// The table a view gets, with the classroom program's function names.
QMap<QString, void*> table();

} // namespace FakePageFunctions
