#pragma once

#include "VloSysHandleGlobal.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

// One run of the document converter "vloConvertSvr/vloConvert" beside the program: it turns a
// document into page pictures 1.jpg, 2.jpg, ... in an output folder and reports in "\r\n"-ended
// UTF-8 lines. This object reads those lines, announces pages through the notify registry and
// decides the conversion's verdict. Lives on the GUI thread.
class VLO_SYSHANDLE_EXPORT VloConvertProcess : public QProcess
{
    Q_OBJECT

public:
    enum Verdict
    {
        kConverted = 0,
        kMissing = 2, // the converter reported a missing file or office suite
        kFailed = 5,  // any other failure
        kRunning = 6, // no verdict yet
    };

    VloConvertProcess();
    ~VloConvertProcess() override;

    void setFolderName(const QString& name);
    QString folderName() const;
    // A test paper's pages are not announced.
    void setTestPaper(bool testPaper);

    // Starts the converter on source with the output folder; true when it started within 30 s.
    bool startConvert(const QString& source, const QString& outputFolder);
    // kRunning while the converter runs; afterwards the verdict: the last unrecognised output
    // line decides, and the output left at the end only when no line did.
    int exitResult();
    // The verdict for one report text (first and second joined by a blank); logs it.
    static int classifyOutput(const QString& first, const QString& second);
    // The page count last announced by any conversion of this process (0 before the first).
    static int pageCount();

private slots:
    void onReadyRead();

private:
    void handleLine(const QString& line);

    int m_verdict = kRunning;
    QString m_folderName;
    bool m_testPaper = false;
    // Output after the last line end: the rest of a line that a later read completes.
    QByteArray m_pending;
};
