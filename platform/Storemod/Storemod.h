#pragma once

#include "StoremodGlobal.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

class StoremodDatabase;
class SubjectKnowleMgr;

// The device middleware's storage: subjects and knowledge points in "studata.dat" (created
// with its tables when missing) and the class roster read from the classroom side's
// "storage.dat" (never created here). Both files lie in the application folder and are opened
// with the key settings `SubjectStorageKey` and `StorageKey`.
class STOREMOD_EXPORT Storemod
{
public:
    Storemod();
    ~Storemod();
    Storemod(const Storemod&) = delete;
    Storemod& operator=(const Storemod&) = delete;

    SubjectKnowleMgr* getSubjectMgr();
    // Sets out[device number] = (group id, name) for each student of the class; false when
    // "storage.dat" is missing or cannot be read.
    bool getStudentInfo(int classId, std::map<int, std::pair<int, std::string>>& out);

private:
    std::unique_ptr<StoremodDatabase> m_subjectDb;
    std::unique_ptr<SubjectKnowleMgr> m_subjectMgr;
};
