#pragma once

#include "StoremodGlobal.h"
#include "VloStorageDefine.h"

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class StoremodDatabase;

// Subjects (a lesson of a class on a day) and knowledge points (a question asked in a subject)
// in "studata.dat", where the storage engine's history queries read them. Texts are UTF-8.
// Dates are local times "yyyy-MM-dd hh:mm:ss", so a day's subjects lie between the day and the
// next in text order. Every operation returns false when the database cannot be used.
class STOREMOD_EXPORT SubjectKnowleMgr
{
public:
    explicit SubjectKnowleMgr(StoremodDatabase& db);
    SubjectKnowleMgr(const SubjectKnowleMgr&) = delete;
    SubjectKnowleMgr& operator=(const SubjectKnowleMgr&) = delete;

    // A new subject of class `classId`, dated now.
    bool addSubject(const std::string& name, int classId, int& id);
    // A new knowledge point under the subject, dated now; `text` is kept with it.
    bool addKnowledge(int subjectId, const std::string& name, const std::string& text, int& id);
    // Appends the subjects dated strictly between the two texts, in table order.
    bool getSubjectTotal(const std::string& from, const std::string& to, std::list<sSubjectInfo>& out);
    // Sets out[id] = (name, date) for each knowledge point of the subject.
    bool getKnowledgeTotalBySubject(unsigned subjectId,
                                    std::map<unsigned, std::pair<std::string, std::string>>& out);
    // Appends the knowledge points whose names contain the text (LIKE, ASCII case ignored).
    bool searchKnowledge(const std::string& text, std::list<sKnowledgeInfo>& out);
    // Today's subject of that name and class; made when there is none yet.
    bool getSubjectID(const std::string& name, int classId, int& id);

private:
    bool insertSubject(const std::string& name, int classId, int& id);

    StoremodDatabase& m_db;
    std::mutex m_mutex;
};
