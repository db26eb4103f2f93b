#pragma once

#include "VloSysHandleGlobal.h"

#include <QString>

// Converts a document into another format with LibreOffice running headless. Each conversion
// runs with its own user profile inside the caller's folder (two runs sharing a profile lose
// output), on a copy of the document, so nothing is written beside the user's file.
class VLO_SYSHANDLE_EXPORT VloOfficeConverter
{
public:
    static constexpr int kTimeoutMs = 180000;

    // The installed "soffice" program (absolute path), empty when LibreOffice is not installed.
    static QString findOffice();

    // A conversion still running after timeoutMs is ended, with every process it started.
    explicit VloOfficeConverter(const QString& program = findOffice(), int timeoutMs = kTimeoutMs);

    bool isAvailable() const { return !m_program.isEmpty(); }

    // Converts source into the format named by its extension ("xlsx", "ods", ...) inside
    // workFolder, which must exist and belong to the caller. Returns the converted file's path,
    // empty on failure (logged).
    QString convert(const QString& source, const QString& format, const QString& workFolder) const;

private:
    QString m_program;
    int m_timeoutMs;
};
