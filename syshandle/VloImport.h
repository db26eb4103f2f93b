#pragma once

#include "Singleton.h"
#include "VloSysHandleGlobal.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

// Brings a class in from a list file: a CSV file (by the ".csv" extension, in any case) or a
// spreadsheet, whose rows give each student's pen number, group and name. The rows go to the
// class model, which stores the class. Used on the GUI thread.
class VLO_SYSHANDLE_EXPORT VloImport : public Singleton<VloImport>
{
    friend class Singleton<VloImport>;

public:
    // True when the class was stored. The name is a copy: the default name that the class model
    // gives an empty one stays there.
    bool import(const QString& path, QString className);

protected:
    VloImport() = default;
    ~VloImport() = default;

private:
    using Rows = std::map<int, std::vector<std::string>>;

    bool parseFileLineField(const QString& path, Rows& rows);
    // Rows keyed by the first cell's number; rows with the same number are joined.
    bool parseExcel(const QString& path, Rows& rows);
};

VLO_SINGLETON_EXTERN(VloImport)
