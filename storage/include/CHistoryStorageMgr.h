#pragma once

#include "VloStorageDefine.h"
#include "VloStorageGlobal.h"

#include <list>
#include <map>
#include <string>
#include <utility>

class CSQLite3DB;

// Read-only queries over the subjects and knowledge points of "studata.dat". The connection
// belongs to the storage engine; this object only borrows it. No error text is kept: a database
// error shows only in the return value.
class VLO_STORAGE_EXPORT CHistoryStorageMgr
{
public:
    CHistoryStorageMgr() = default;
    ~CHistoryStorageMgr() {}
    CHistoryStorageMgr(const CHistoryStorageMgr&) = default;
    CHistoryStorageMgr& operator=(const CHistoryStorageMgr&) = default;

    void init(CSQLite3DB* db);

    // Appends the subjects whose date text lies strictly between the two bounds.
    bool getSubjectTotal(const std::string& from, const std::string& to, std::list<sSubjectInfo>& subjects);
    // Sets map[knowledge id] = (name, date) for every knowledge point of the subject.
    bool getKnowledgeTotalBySubject(unsigned int subjectId,
                                    std::map<unsigned int, std::pair<std::string, std::string>>& knowledge);
    // Appends the knowledge points whose name contains the text (LIKE rules: "%" and "_" are
    // wildcards, ASCII letters match either case).
    bool searchKnowledge(const std::string& text, std::list<sKnowledgeInfo>& knowledge);
    // 0 found (classId set), 1 no such subject (classId unchanged), 2 database error.
    unsigned short getClassIdBySubjectId(unsigned int subjectId, unsigned int& classId);

private:
    CSQLite3DB* m_db = nullptr;
};
