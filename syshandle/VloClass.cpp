/*
 * Keeps the class list and two student sets in memory and asks the storage facade for the rest.
 * The list begins with the temporary class, takes in the stored ones through init, and then
 * follows imports and deletions. Students of a class are fetched through getClassStuInfo, which
 * picks between the in-memory temporary set and storage. Student names, node indexes and groups
 * are answered from the current set alone, so setCurrentStuInfo has to run before they are asked
 * for.
 */
#include "VloClass.h"

#include "IVloFileOperation.h"
#include "IVloStorage.h"

#include <QObject>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

VLO_SINGLETON_INSTANTIATE(VloClass)

namespace {
constexpr int kTempClassId = 0;
} // namespace

VloClass::VloClass()
{
    // The translation is taken once: the program installs its translator before the services
    // start.
    m_classes.push_back({kTempClassId, QObject::tr("tempClass").toStdString()});
}

void VloClass::init()
{
    IVloStorage::instance()->getAllClassInfo(m_classes);
}

int VloClass::classCount()
{
    return static_cast<int>(m_classes.size());
}

bool VloClass::validIndex(int index) const
{
    // Negative values are ruled out before the cast, so the comparison is between unsigned
    // numbers; with three entries, 0 to 2 pass.
    return index >= 0 && static_cast<size_t>(index) < m_classes.size();
}

QString VloClass::className(int index)
{
    if (!validIndex(index))
        return QString();
    return QString::fromStdString(m_classes[index].ClassName);
}

int VloClass::classID(int index)
{
    return validIndex(index) ? m_classes[index].ClassID : kTempClassId;
}

bool VloClass::isTempClass(int index)
{
    return classID(index) == kTempClassId;
}

bool VloClass::saveImportClassInfo(QString& name, std::map<int, std::vector<std::string>>& rows)
{
    // The count includes the temporary class: with two stored classes it is 3, so an empty name
    // becomes "4".
    if (name.isEmpty())
        name = QString::number(classCount() + 1);
    const std::string utf8 = name.toStdString();
    int classId = 0;
    // The list grows only after storage has accepted the class, so a failed import leaves it as it
    // was.
    if (!IVloStorage::instance()->importClassInfo(classId, utf8, rows))
        return false;
    m_classes.push_back({classId, utf8});
    return true;
}

bool VloClass::delClass(int classId)
{
    const bool deleted = IVloStorage::instance()->deleteClass(classId);
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it) {
        if (it->ClassID == classId) {
            m_classes.erase(it);
            // Erasing invalidates the iterator, so the loop must end here.
            break;
        }
    }
    return deleted;
}

bool VloClass::getClassStuInfo(int classId, std::set<sStudentInfo>& students)
{
    if (classId == kTempClassId) {
        // The caller's set is replaced, not added to. An empty temporary class still counts as
        // success.
        students = m_tempStudents;
        return true;
    }
    return IVloStorage::instance()->getClassStudentInfo(classId, students);
}

int VloClass::getHistoryKnowlegeClassStuInfo(int classId, int knowledgeId, std::set<sStudentInfo>& students)
{
    if (!getClassStuInfo(classId, students))
        return HistoryReadFailed;
    if (students.empty())
        return HistoryNoStudents;
    // Only a kept student advances the iterator; erase already returns the next one. The empty
    // check came before this filter, so HistoryOk may come with no students left.
    for (auto it = students.begin(); it != students.end();) {
        if (IVloFileOperation::isStuHandWriteExist(knowledgeId, it->DeviceId))
            ++it;
        else
            it = students.erase(it);
    }
    return HistoryOk;
}

QString VloClass::getStudentName(int deviceId)
{
    for (const sStudentInfo& student : m_currentStudents) {
        if (student.DeviceId == deviceId)
            return QString::fromStdString(student.StudentName);
    }
    return QObject::tr("Student") + QString::number(deviceId);
}

void VloClass::setCurrentStuInfo(int classId)
{
    getClassStuInfo(classId, m_currentStudents);
}

void VloClass::getStudentList(int groupId, QList<int>& nodes)
{
    nodes.clear();
    for (const sStudentInfo& student : m_currentStudents) {
        // With devices 3 and 5 in the group, the nodes are 2 and 4.
        if (student.GroupId == groupId)
            nodes.append(student.DeviceId - 1);
    }
}

void VloClass::getGroupList(QList<int>& groups)
{
    groups.clear();
    for (const sStudentInfo& student : m_currentStudents) {
        // Students in groups 2, 1, 2 give the list 2, 1.
        if (!groups.contains(student.GroupId))
            groups.append(student.GroupId);
    }
}

QString VloClass::getGroupName(int groupId)
{
    return QObject::tr("Group");
}

bool VloClass::getClassJsonInfo(int classId, const std::string& subject, std::string& json)
{
    std::set<sStudentInfo> students;
    // Class 0 skips the read altogether, so its temporary students never appear in the text.
    if (classId != kTempClassId && (!getClassStuInfo(classId, students) || students.empty()))
        return false;

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("Subject");
    writer.String(subject.data(), static_cast<rapidjson::SizeType>(subject.size()));
    // For class 0 and the subject "Math" the result is {"Subject":"Math"}, without a ClassInfo
    // key.
    if (classId != kTempClassId) {
        writer.Key("ClassInfo");
        writer.StartArray();
        for (const sStudentInfo& student : students) {
            writer.StartObject();
            writer.Key("deviceId");
            writer.Int(student.DeviceId);
            writer.Key("groupId");
            writer.Int(student.GroupId);
            writer.Key("stuName");
            writer.String(student.StudentName.data(),
                          static_cast<rapidjson::SizeType>(student.StudentName.size()));
            writer.EndObject();
        }
        writer.EndArray();
    }
    writer.EndObject();
    json.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

void VloClass::initTempClassInfo(std::set<sStudentInfo>& students)
{
    // This is a copy and leaves the current set alone: when the temporary class is the current
    // one, setCurrentStuInfo must run again to show the new students.
    m_tempStudents = students;
}

void VloClass::getCurrentStuInfo(std::set<sStudentInfo>& students)
{
    students = m_currentStudents;
}
