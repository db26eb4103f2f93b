#pragma once

#include "VloImageConvert.h"
#include "VloNotify.h"

#include <QStringList>

// Listens to the conversion events for one test case and keeps each as a line of text:
// "progress <folder> <page> <count>" for code 1, "end <folder> <verdict> <kind>" for code 0.
class ConvertEventLog
{
public:
    ConvertEventLog() { AddNotify(NOTIFY_TYPE_COMMON, &ConvertEventLog::onNotify, this); }
    ~ConvertEventLog() { DeleteNotify(&ConvertEventLog::onNotify, this); }

    QStringList events;
    int ends = 0;

private:
    static void onNotify(int code, void* data, void* user)
    {
        auto* log = static_cast<ConvertEventLog*>(user);
        if (code == 1) {
            const auto* progress = static_cast<const ConvertProgress*>(data);
            log->events << QStringLiteral("progress %1 %2 %3")
                               .arg(progress->folderName)
                               .arg(progress->pageIndex)
                               .arg(progress->pageCount);
        } else if (code == 0) {
            const auto* result = static_cast<const ConvertResult*>(data);
            log->events << QStringLiteral("end %1 %2 %3")
                               .arg(result->folderName)
                               .arg(result->verdict)
                               .arg(result->kind);
            ++log->ends;
        }
    }
};
