#pragma once

#include "BridgemodGlobal.h"
#include "Singleton.h"
#include "VloStorageDefine.h"

#include <QString>
#include <QVector>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

class Storemod;

// The middleware's door to the subject and class storage: subjects and knowledge points of the
// lessons, and the students of a class. Texts go to the storage as UTF-8; results come back
// unchanged.
class BRIDGEMOD_EXPORT ICusStorage : public Singleton<ICusStorage>
{
    friend class Singleton<ICusStorage>;

public:
    bool addSubject(const QString& name, int value, int& id);
    bool addKnowledge(int subjectId, const QString& name, const QString& text, int& id);
    // No relation between knowledge points and pens is kept: always false.
    bool addKnowledge_DeviceRelation(const int& knowledgeId, QVector<int>& devices);
    // The subjects of one day, date "yyyy-MM-dd"; false for a date that is not one.
    bool getSubjectListByDate(const std::string& date, std::list<sSubjectInfo>& out);
    bool getKnowledgeListBySubject(unsigned subjectId,
                                   std::map<unsigned, std::pair<std::string, std::string>>& out);
    bool searchKnowledgeList(const std::string& text, std::list<sKnowledgeInfo>& out);
    // Device number -> (group id, name).
    bool getStudentInfo(int classId, std::map<int, std::pair<int, std::string>>& out);
    // Today's subject of that name and class, made when missing.
    bool getSubjectID(const QString& name, int classId, int& id);

protected:
    ICusStorage();
    virtual ~ICusStorage();

private:
    std::unique_ptr<Storemod> m_storage;
};

VLO_SINGLETON_EXTERN(ICusStorage)
