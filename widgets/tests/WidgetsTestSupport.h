#pragma once

#include "VloClass.h"

#include <QStringList>

#include <set>

// Makes `names` (device number 1, 2, ...; empty entries are skipped) the current class's
// students, without a database: through the temporary class.
inline void useStudents(const QStringList& names)
{
    std::set<sStudentInfo> students;
    for (int i = 0; i < names.size(); ++i) {
        if (!names[i].isEmpty())
            students.insert(sStudentInfo{i + 1, 1, names[i].toStdString()});
    }
    VloClass::instance()->initTempClassInfo(students);
    VloClass::instance()->setCurrentStuInfo(0);
}
