#pragma once

#include "VloSysHandleGlobal.h"

#include <QString>
#include <QtGlobal>

#include <string>

// Bounds on what a class-list file brings in. A class has at most 60 pens, so these leave ample
// room for any real list while keeping a damaged or hostile file from filling the memory or the
// class table.
namespace VloClassListLimits {

// Largest CSV class list that is read at all.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
// Most student rows taken from one list; the rest of the list is left out.
constexpr int kMaxRows = 1000;
// Longest cell kept, in characters; longer cells are cut.
constexpr int kMaxCellLength = 64;

// The cell as UTF-8, cut to kMaxCellLength characters (a character outside the Basic
// Multilingual Plane is never split); cut tells whether anything was left out.
VLO_SYSHANDLE_EXPORT std::string cellText(const QString& text, bool& cut);

} // namespace VloClassListLimits
