#pragma once

#include <QMap>
#include <QString>

#include <string>

class VideoExport;

// The handwriting player's three page functions, working on the one trace file of the run.
namespace PlayerPageFunctions {

// The file from byte 4 on (after its four-character flag); -1 when it is missing or shorter
// than the flag, -1019 when reading fails.
int getplayconntent(std::string& out);
int exportvideo();
int stopexportvideo();

void setTraceFile(const QString& path);
void setExport(VideoExport* exporter);
// Reads a handwriting file the same way (the export's drawing reads it too).
int readTraceFile(const QString& path, std::string& out);

QMap<QString, void*> table();

} // namespace PlayerPageFunctions
