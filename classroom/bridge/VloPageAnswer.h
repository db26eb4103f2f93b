#pragma once

#include <QString>

// What a page gets back for one query: a text on success, else a failure code and message.
struct VloPageAnswer
{
    bool ok = false;
    QString text;
    int code = -1;
    QString message;

    static VloPageAnswer success(const QString& text) { return {true, text, 0, QString()}; }
    static VloPageAnswer failure(int code, const QString& message)
    {
        return {false, QString(), code, message};
    }
};
