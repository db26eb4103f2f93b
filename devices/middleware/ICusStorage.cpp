/*
 * Forwards each request to the Storemod it owns, mostly through that object's subject manager,
 * turning QString arguments into UTF-8 std::string on the way. The bool of the storage call is
 * handed back as it is, and results are filled in by the storage directly.
 */
#include "ICusStorage.h"

#include "Storemod.h"
#include "SubjectKnowleMgr.h"

#include <QDate>

VLO_SINGLETON_INSTANTIATE(ICusStorage)

ICusStorage::ICusStorage() : m_storage(new Storemod) {}

// Defined here because unique_ptr needs the complete Storemod to delete it; the header only
// declares the class.
ICusStorage::~ICusStorage() = default;

bool ICusStorage::addSubject(const QString& name, int value, int& id)
{
    return m_storage->getSubjectMgr()->addSubject(name.toStdString(), value, id);
}

bool ICusStorage::addKnowledge(int subjectId, const QString& name, const QString& text, int& id)
{
    return m_storage->getSubjectMgr()->addKnowledge(subjectId, name.toStdString(), text.toStdString(), id);
}

// The vector is left untouched.
bool ICusStorage::addKnowledge_DeviceRelation(const int&, QVector<int>&)
{
    return false;
}

bool ICusStorage::getSubjectListByDate(const std::string& date, std::list<sSubjectInfo>& out)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    // Parsing serves to reject a bad date, leaving out unchanged, and to find the following day
    // across month and year ends: "2023-12-31" gives the pair "2023-12-31", "2024-01-01".
    const QDate day = QDate::fromString(QString::fromStdString(date), format);
    if (!day.isValid())
        return false;
    const std::string next = day.addDays(1).toString(format).toStdString();
    return m_storage->getSubjectMgr()->getSubjectTotal(date, next, out);
}

bool ICusStorage::getKnowledgeListBySubject(unsigned subjectId,
                                            std::map<unsigned, std::pair<std::string, std::string>>& out)
{
    return m_storage->getSubjectMgr()->getKnowledgeTotalBySubject(subjectId, out);
}

bool ICusStorage::searchKnowledgeList(const std::string& text, std::list<sKnowledgeInfo>& out)
{
    return m_storage->getSubjectMgr()->searchKnowledge(text, out);
}

bool ICusStorage::getStudentInfo(int classId, std::map<int, std::pair<int, std::string>>& out)
{
    return m_storage->getStudentInfo(classId, out);
}

bool ICusStorage::getSubjectID(const QString& name, int classId, int& id)
{
    return m_storage->getSubjectMgr()->getSubjectID(name.toStdString(), classId, id);
}
