#pragma once

#include "BridgemodGlobal.h"
#include "Singleton.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <string>

// One roster entry: the group (counted from 1) and the student's name (UTF-8).
struct sClassStuTag
{
    int groupId = 0;
    std::string stuName;
};

// The class roster of the lesson: device number (1..60) to group and name, and the lesson's
// subject. The lookups take node indexes (device number - 1). A temporary roster stands for
// the class without a class id until it is made current.
class BRIDGEMOD_EXPORT VloClassInfoData : public Singleton<VloClassInfoData>
{
    Q_DECLARE_TR_FUNCTIONS(VloClassInfoData)
    friend class Singleton<VloClassInfoData>;

public:
    // Adds the class's stored students to the current roster and hands its device numbers to
    // the node status store; false (nothing changed) when the storage cannot be read.
    bool loadClassInfo(int classId);
    void initTempClass(const QHash<int, sClassStuTag>& roster);
    // Makes the temporary roster current.
    void initTempClass();
    // The name of device number node + 1, or that number in two digits followed by "Student".
    QString getStuName(int node);
    int nodeDeviceCount();
    // Appends the node indexes of the group's members, in device-number order; always true.
    bool getStuGroup(int groupId, QList<int>& out);
    void setSubject(const QString& subject);
    QString getSubject();
    int getSubjectID();
    // Reads a class description {"Subject": ..., "ClassInfo": [{"stuName", "groupId",
    // "deviceId"}, ...]}: registers the subject, adds the students with an integer "deviceId".
    // False for invalid JSON or without a "ClassInfo" array.
    bool parseData(std::string& json);
    void getStuInfo(QHash<int, sClassStuTag>& out);
    // Class 0: the temporary roster. Otherwise the stored students are added to out; false
    // (out unchanged) when the storage cannot be read.
    bool getClassInfo(int classId, QHash<int, sClassStuTag>& out);

protected:
    VloClassInfoData() = default;
    ~VloClassInfoData() = default;

private:
    static bool readStoredClass(int classId, QHash<int, sClassStuTag>& out);

    std::mutex m_mutex;
    QHash<int, sClassStuTag> m_roster;
    QHash<int, sClassStuTag> m_tempRoster;
    std::string m_subject;
    int m_subjectId = 0;
};

VLO_SINGLETON_EXTERN(VloClassInfoData)
