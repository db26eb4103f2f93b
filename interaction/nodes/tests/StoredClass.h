#pragma once

#include <QString>

// A class of the classroom program's student table in a keyed "storage.dat" of an application
// folder, as the interaction program reads it: students 1..count, device number = student
// number, five to a group. Student 1 has a Chinese name, student 2 one too long for a list row.
namespace StoredClass {

constexpr int kClassId = 7;
constexpr int kStudents = 30;
QString chineseName();
QString longName();
bool write(const QString& appDir, int classId = kClassId, int count = kStudents);

} // namespace StoredClass
