#pragma once

#include <QString>

// Writes the converter's report lines to standard output: UTF-8, each ended by "\r\n" and
// flushed at once, so the reader sees every page as soon as it is done.
//
// The reader acts on the first of the words "index" and "pages" it finds in a line, ignores
// lines holding "|", and treats any other line as the verdict. Error texts therefore never hold
// those words or a user's path (which could hold them).
class ProgressReporter
{
public:
    void pageCount(int count);
    void pageDone(int number);
    void success();
    // A failure whose cause the reader sorts as "the document or the office suite is missing".
    void missingFile(const QString& what);
    void officeUnavailable(const QString& what);
    // Any other failure.
    void error(const QString& what);

private:
    void line(const QString& text);
};
