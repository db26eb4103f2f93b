#pragma once

#include "Singleton.h"
#include "VloStorageDefine.h"
#include "VloSysHandleGlobal.h"

#include <QList>
#include <QString>

#include <map>
#include <set>
#include <string>
#include <vector>

// The teacher's classes and the students of the lesson's class. Entry 0 of the class list is
// the temporary class (id 0): never stored, its students live in memory only. Texts are UTF-8
// inside and QString outside. Used on the GUI thread only; storage is reached through the storage
// facade, so the services' stop never deletes the engine under a list being read.
class VLO_SYSHANDLE_EXPORT VloClass : public Singleton<VloClass>
{
    friend class Singleton<VloClass>;

public:
    // Results of getHistoryKnowlegeClassStuInfo.
    enum HistoryResult
    {
        HistoryOk = 0,
        HistoryReadFailed = 1,
        HistoryNoStudents = 2
    };

    // Appends the stored classes behind the temporary class.
    void init();

    int classCount();
    // Out-of-range indexes (negative ones too) give an empty name, id 0 and "temporary".
    QString className(int index);
    int classID(int index);
    bool isTempClass(int index);

    // Stores an imported class; an empty name becomes the next list number and is written back.
    bool saveImportClassInfo(QString& name, std::map<int, std::vector<std::string>>& rows);
    // Removes the class from the list even when storage refused to delete it.
    bool delClass(int classId);
    bool getClassStuInfo(int classId, std::set<sStudentInfo>& students);
    // The class's students that have a handwriting file for the knowledge point.
    int getHistoryKnowlegeClassStuInfo(int classId, int knowledgeId, std::set<sStudentInfo>& students);
    // The current student's name, else the translated "Student" followed by the device id.
    QString getStudentName(int deviceId);
    void setCurrentStuInfo(int classId);
    // Node indexes (device id - 1) of the current students in the group, in device order.
    void getStudentList(int groupId, QList<int>& nodes);
    // Each group of the current students once, in device order of first appearance.
    void getGroupList(QList<int>& groups);
    QString getGroupName(int groupId);
    // {"Subject":...,"ClassInfo":[{"deviceId":..,"groupId":..,"stuName":..},...]}, compact;
    // class 0 gives "Subject" alone. False, json untouched, when a stored class has no student.
    bool getClassJsonInfo(int classId, const std::string& subject, std::string& json);
    void initTempClassInfo(std::set<sStudentInfo>& students);
    void getCurrentStuInfo(std::set<sStudentInfo>& students);

protected:
    VloClass();
    ~VloClass() = default;

private:
    bool validIndex(int index) const;

    std::vector<sClassInfo> m_classes;
    std::set<sStudentInfo> m_currentStudents;
    std::set<sStudentInfo> m_tempStudents;
};

VLO_SINGLETON_EXTERN(VloClass)
