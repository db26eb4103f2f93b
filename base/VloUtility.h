#pragma once

#include "VloSysBaseGlobal.h"

#include <QString>

#include <string>

// The whole file decoded as UTF-8 (resource paths work too); empty when it cannot be opened.
VLO_SYSBASE_EXPORT QString ReadAllText(const QString& path);
// Letters, digits and "-_.~" kept, space as "+", every other byte as %XX (upper case).
VLO_SYSBASE_EXPORT std::string encodeUrl(const std::string& bytes);
// 0..15 as "0".."9", "A".."F".
VLO_SYSBASE_EXPORT unsigned char tohex(unsigned char value);
// The process's current working folder, forward slashes, no trailing separator.
VLO_SYSBASE_EXPORT QString getAppExePath();
// The application folder followed by one separator.
VLO_SYSBASE_EXPORT QString getAppDirPath();
// A random UUID: 36 lower-case characters in 8-4-4-4-12 groups, no braces.
VLO_SYSBASE_EXPORT std::string newUuid();
// Local time as "yy-MM-dd hh:mm:ss", the form notes keep their times in.
VLO_SYSBASE_EXPORT std::string getCurrentTime();
// Milliseconds since the epoch, low 32 bits (wraps about every 49.7 days).
VLO_SYSBASE_EXPORT unsigned int getCurrentMsec();
// MD5 of the whole file as 32 lower-case hex digits; an unreadable file hashes as empty input.
VLO_SYSBASE_EXPORT QString getFileMd5(const QString& path);
// `path` ending in "." + `suffix` (ASCII case ignored): unchanged; otherwise with it appended, so a
// name typed in a save dialog gets the file type the writer and the open dialogs expect even when
// it holds other dots ("lesson 3.1"). An empty path (a cancelled dialog) stays empty.
VLO_SYSBASE_EXPORT QString withFileSuffix(const QString& path, const QString& suffix);
