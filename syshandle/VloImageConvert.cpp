/*
 * Runs each conversion in a child process of its own and turns the end of that process into a
 * notify event. Both converter methods get an output folder from VloDirMgr and meet in
 * startProcess, which connects the state signal, raises the busy flag of the kind and starts the
 * process. Once the process stops, the slot for its kind calls finishConversion, which reports the
 * result, deletes the process and lowers the flag.
 */
#include "VloImageConvert.h"

#include "VloConvertProcess.h"
#include "VloDirMgr.h"
#include "VloNotify.h"

#include <QDebug>
#include <QMetaType>

VLO_SINGLETON_INSTANTIATE(VloImageConvert)

namespace {
constexpr quint16 kDocument = 0;
constexpr quint16 kTestPaper = 1;
} // namespace

VloImageConvert::VloImageConvert()
{
    // The process states travel to the state handlers through queued connections.
    qRegisterMetaType<QProcess::ProcessState>("QProcess::ProcessState");
}

VloImageConvert::~VloImageConvert() = default;

bool VloImageConvert::converterFile(QString& path)
{
    QString name;
    const QString folder = VloDirMgr::instance()->createConvertDir(path, name);
    return startProcess(path, folder, name, false);
}

bool VloImageConvert::converterTestPaperFile(const QString& path)
{
    QString name;
    const QString folder = VloDirMgr::instance()->createTestPaperConvertDir(path, name);
    return startProcess(path, folder, name, true);
}

bool VloImageConvert::startProcess(const QString& source, const QString& folder, const QString& name,
                                   bool testPaper)
{
    auto* process = new VloConvertProcess;
    process->setFolderName(name);
    process->setTestPaper(testPaper);
    // Connected before the start so that no state change is missed. The queued delivery matters
    // too: the handler deletes the process, which must not happen while the process is still
    // emitting the signal.
    if (testPaper)
        connect(process, &QProcess::stateChanged, this, &VloImageConvert::slotTestPaperConvertState,
                Qt::QueuedConnection);
    else
        connect(process, &QProcess::stateChanged, this, &VloImageConvert::slotConvertState,
                Qt::QueuedConnection);
    qDebug().noquote() << "convert" << source << "into" << folder;
    (testPaper ? m_isTestPaperConvert : m_isConvert) = true;
    return process->startConvert(source, folder);
}

bool VloImageConvert::getNowIsConvert() const
{
    return m_isConvert;
}

bool VloImageConvert::getNowIsTestPaperConvert() const
{
    return m_isTestPaperConvert;
}

bool VloImageConvert::fileIsConvert(QString& path)
{
    return VloDirMgr::instance()->fileIsConvert(path);
}

void VloImageConvert::processRunSuccess(VloConvertProcess* process)
{
    delete process;
}

void VloImageConvert::processRunFail(VloConvertProcess*) {}

void VloImageConvert::slotConvertState(QProcess::ProcessState state)
{
    finishConversion(state, kDocument);
}

void VloImageConvert::slotTestPaperConvertState(QProcess::ProcessState state)
{
    finishConversion(state, kTestPaper);
}

void VloImageConvert::finishConversion(QProcess::ProcessState state, quint16 kind)
{
    // The signal also comes for Starting and Running; only NotRunning ends a conversion.
    if (state != QProcess::NotRunning)
        return;
    bool& busy = kind == kTestPaper ? m_isTestPaperConvert : m_isConvert;
    auto* process = qobject_cast<VloConvertProcess*>(sender());
    if (process) {
        ConvertResult result{QString(), process->exitResult(), kind};
        if (result.verdict == VloConvertProcess::kConverted)
            result.folderName = process->folderName();
        ExecNotify(NOTIFY_TYPE_COMMON, 0, &result);
        processRunSuccess(process);
    }
    // Lowered after the notification, so a listener that asks for the busy flag during the
    // callback still gets true.
    busy = false;
}
