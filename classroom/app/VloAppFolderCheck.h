#pragma once

#include <QString>

// Whether the program can keep its data in its application folder: the databases, the logs, the
// handwriting and the settings all live there, so a folder that cannot be written would lose
// every lesson without a word.
class VloAppFolderCheck
{
public:
    // True when a file can be created (and is removed again) in the folder. Asked by writing, not
    // by permission bits, so a read-only mount and a full disk count as well.
    static bool isWritable(const QString& folder);
};
