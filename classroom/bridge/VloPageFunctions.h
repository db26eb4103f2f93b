#pragma once

#include "VelloDeviceDefine.h"
#include "VloStorageDefine.h"

#include <QMap>
#include <QString>

#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>

// The classroom program's native page functions: what the embedded pages may ask of the lesson's
// services. Each view gets a table of them by name; VloPageRequestDispatcher knows their
// signatures by those names.
namespace VloPageFunctions {

bool stuinforequest(int classId, std::map<int, std::string>& out);
int historyhandwritestuinforequest(int classId, int knowledgeId, std::map<int, std::string>& out);
bool requestSubjectInfo(const std::string& date, std::list<sSubjectInfo>& out);
bool requestKnowlegeInfo(unsigned subjectId, std::map<unsigned, std::pair<std::string, std::string>>& out);
bool searchKnowledgeInfo(const std::string& text, std::list<sKnowledgeInfo>& out);
bool playHandWrite();
void voteResult(vote_multi* out);
void* getslthwlist();
void getsltvotelist(int deviceId, std::list<std::string>& out);
void getvotetable(std::list<std::pair<std::string, std::string>>& out);
void refreshvoteresult();
int getclassidbysubjectid(unsigned subjectId, unsigned& classId);
int getplayconntent(int knowledgeId, int studentId, std::string& out);
int exportvideo(int knowledgeId, int studentId);
int stopexportvideo();

// The browser panel that exports replays registers here (one per program); without one an
// export request does nothing.
void setExportHandler(std::function<void(int knowledgeId, int studentId)> handler);

// The main view's table, and the three-entry table of a pop-up player window.
QMap<QString, void*> mainTable();
QMap<QString, void*> popupTable();

} // namespace VloPageFunctions
