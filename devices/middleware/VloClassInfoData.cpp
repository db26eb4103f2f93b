/*
 * Holds the class roster and subject in memory, fills them from the storage, from a JSON
 * description or from a temporary roster, and answers lookups by node index. Loading merges
 * entries into the current roster by device number, whereas making the temporary roster current
 * replaces it whole. One mutex guards the rosters and the subject. Calls into the storage and into
 * the node status store are made without it, so a slow storage does not block lookups and the two
 * stores' locks are not nested here.
 */
#include "VloClassInfoData.h"

#include "ICusStorage.h"
#include "VloDeviceNodeStatusDS.h"

#include <rapidjson/document.h>

#include <map>

VLO_SINGLETON_INSTANTIATE(VloClassInfoData)

namespace {
constexpr int kMaxDeviceNumber = 60;
}

bool VloClassInfoData::readStoredClass(int classId, QHash<int, sClassStuTag>& out)
{
    std::map<int, std::pair<int, std::string>> students;
    if (!ICusStorage::instance()->getStudentInfo(classId, students))
        return false;
    for (const auto& student : students)
        out.insert(student.first, sClassStuTag{student.second.first, student.second.second});
    return true;
}

bool VloClassInfoData::loadClassInfo(int classId)
{
    QHash<int, sClassStuTag> stored;
    if (!readStoredClass(classId, stored))
        return false;
    QList<int> numbers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // insert() replaces the entry of a number already present and keeps the others: a roster
        // with 1 and 2 plus stored 2 and 3 ends as 1, 2, 3, with 2 taken from the storage. The
        // numbers collected below are therefore those of the merged roster.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            m_roster.insert(it.key(), it.value());
        numbers = m_roster.keys();
    }
    VloDeviceNodeStatusDS::instance()->setStudentId(numbers);
    return true;
}

void VloClassInfoData::initTempClass(const QHash<int, sClassStuTag>& roster)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tempRoster = roster;
}

void VloClassInfoData::initTempClass()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy, so the temporary roster stays available to getStuInfo() and to class 0 in
    // getClassInfo().
    m_roster = m_tempRoster;
}

QString VloClassInfoData::getStuName(int node)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_roster.constFind(node + 1);
        if (found != m_roster.cend())
            return QString::fromStdString(found->stuName);
    }
    // Node 4 without an entry gives "05" followed by the translated word.
    return QStringLiteral("%1%2").arg(node + 1, 2, 10, QLatin1Char('0')).arg(tr("Student"));
}

int VloClassInfoData::nodeDeviceCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_roster.size();
}

bool VloClassInfoData::getStuGroup(int groupId, QList<int>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Walks the numbers upwards because a QHash has no defined iteration order; entries outside
    // 1..60 are not reported.
    for (int number = 1; number <= kMaxDeviceNumber; ++number) {
        const auto found = m_roster.constFind(number);
        if (found != m_roster.cend() && found->groupId == groupId)
            out.append(number - 1);
    }
    return true;
}

void VloClassInfoData::setSubject(const QString& subject)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subject = subject.toStdString();
}

QString VloClassInfoData::getSubject()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QString::fromStdString(m_subject);
}

int VloClassInfoData::getSubjectID()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subjectId;
}

bool VloClassInfoData::parseData(std::string& json)
{
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError())
        return false;

    // A description without a text "Subject" registers no subject.
    if (doc.IsObject() && doc.HasMember("Subject") && doc["Subject"].IsString()) {
        const std::string subject(doc["Subject"].GetString(), doc["Subject"].GetStringLength());
        int subjectId = 0;
        ICusStorage::instance()->addSubject(QString::fromStdString(subject), 1, subjectId);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_subject = subject;
        m_subjectId = subjectId;
    }

    // The subject read above stays in force even when this returns false.
    if (!doc.IsObject() || !doc.HasMember("ClassInfo") || !doc["ClassInfo"].IsArray())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& student : doc["ClassInfo"].GetArray()) {
        if (!student.IsObject() || !student.HasMember("deviceId") || !student["deviceId"].IsInt())
            continue;
        // A missing or mistyped name or group leaves the defaults, an empty name and group 0,
        // which matches no group counted from 1.
        sClassStuTag entry;
        if (student.HasMember("stuName") && student["stuName"].IsString())
            entry.stuName.assign(student["stuName"].GetString(), student["stuName"].GetStringLength());
        if (student.HasMember("groupId") && student["groupId"].IsInt())
            entry.groupId = student["groupId"].GetInt();
        // A number listed twice keeps its last entry.
        m_roster.insert(student["deviceId"].GetInt(), entry);
    }
    return true;
}

void VloClassInfoData::getStuInfo(QHash<int, sClassStuTag>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    out = m_tempRoster;
}

bool VloClassInfoData::getClassInfo(int classId, QHash<int, sClassStuTag>& out)
{
    if (classId == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        out = m_tempRoster;
        return true;
    }
    QHash<int, sClassStuTag> stored;
    if (!readStoredClass(classId, stored))
        return false;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        out.insert(it.key(), it.value());
    return true;
}
