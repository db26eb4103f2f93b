#pragma once

#include "Singleton.h"
#include "VloSysHandleGlobal.h"

#include <QObject>
#include <QProcess>
#include <QString>

class VloConvertProcess;

// Data of the notify event NOTIFY_TYPE_COMMON, code 0: a conversion has ended.
struct ConvertResult
{
    QString folderName; // the output folder's name (the document's MD5); empty unless converted
    int verdict;        // 0 converted, 2 a missing file or office suite, 5 another failure
    quint16 kind;       // 0 document, 1 test paper
};

// Data of the notify event NOTIFY_TYPE_COMMON, code 1: a document conversion announced its page
// count (pageIndex 0) or finished a page.
struct ConvertProgress
{
    QString folderName;
    int pageIndex;
    int pageCount;
};

// Converts documents and test papers into page pictures with the outside converter, one child
// process per conversion, and reports through the notify registry on the GUI thread: code 1
// while a document's pages come in, code 0 when a conversion has ended. The event data is
// valid during the callback only. Keeps one busy flag per kind; refusing a second conversion
// while one runs is the caller's business.
class VLO_SYSHANDLE_EXPORT VloImageConvert : public QObject, public Singleton<VloImageConvert>
{
    Q_OBJECT
    friend class Singleton<VloImageConvert>;

public:
    // Converts into the document's fresh conversion folder; true when the converter started.
    bool converterFile(QString& path);
    bool converterTestPaperFile(const QString& path);
    bool getNowIsConvert() const;
    bool getNowIsTestPaperConvert() const;
    // Replaces path by the document's conversion folder; true when it exists already.
    bool fileIsConvert(QString& path);
    // Deletes a finished conversion's process.
    void processRunSuccess(VloConvertProcess* process);
    // Leaves a failed conversion's process alone: the state handler deletes every process once
    // it has reported the end.
    void processRunFail(VloConvertProcess* process);

protected slots:
    void slotConvertState(QProcess::ProcessState state);
    void slotTestPaperConvertState(QProcess::ProcessState state);

protected:
    VloImageConvert();
    ~VloImageConvert() override;

private:
    bool startProcess(const QString& source, const QString& folder, const QString& name, bool testPaper);
    // Reports the end of the sender's conversion.
    void finishConversion(QProcess::ProcessState state, quint16 kind);

    bool m_isConvert = false;
    bool m_isTestPaperConvert = false;
};

VLO_SINGLETON_EXTERN(VloImageConvert)
