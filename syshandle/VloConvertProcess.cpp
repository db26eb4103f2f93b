/*
 * Runs the external converter and turns what it prints into progress notifications and one
 * verdict. Output is gathered in a pending buffer, cut into complete lines and handed to
 * handleLine, which sorts them into page index, page total and text to be judged. Once the process
 * has ended, exitResult works off what is left and settles the verdict. The page total is shared
 * by all conversions, so an index line is announced with the total last reported by any of them.
 */
#include "VloConvertProcess.h"

#include "VloImageConvert.h"
#include "VloLog.h"
#include "VloNotify.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

namespace {
constexpr int kStartTimeoutMs = 30000;
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

int g_pageCount = 0;

// The number after a keyword and the one separator character that follows it (0 when none).
int numberAfter(const QString& line, const QString& keyword)
{
    // The keyword must be in the line, which handleLine checks first. For "index:12" the number
    // starts at 0 + 5 + 1 = 6, giving 12; other text behind the digits makes toInt return 0.
    return line.mid(line.indexOf(keyword) + keyword.size() + 1).toInt();
}
} // namespace

VloConvertProcess::VloConvertProcess() : QProcess(nullptr)
{
    setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vloConvertSvr/vloConvert"));
    // The signal follows the current read channel, standard output by default; standard error
    // stays buffered until exitResult reads it.
    connect(this, &QProcess::readyRead, this, &VloConvertProcess::onReadyRead);
}

VloConvertProcess::~VloConvertProcess() = default;

void VloConvertProcess::setFolderName(const QString& name)
{
    m_folderName = name;
}

QString VloConvertProcess::folderName() const
{
    return m_folderName;
}

void VloConvertProcess::setTestPaper(bool testPaper)
{
    m_testPaper = testPaper;
}

int VloConvertProcess::pageCount()
{
    return g_pageCount;
}

bool VloConvertProcess::startConvert(const QString& source, const QString& outputFolder)
{
    // The arguments go as a list, so paths with blanks need no quoting.
    setArguments({source, QDir::toNativeSeparators(outputFolder)});
    start(QIODevice::ReadWrite);
    // Blocks the calling thread until the converter has started or the time is up.
    return waitForStarted(kStartTimeoutMs);
}

void VloConvertProcess::onReadyRead()
{
    const QByteArray output = readAllStandardOutput();
    qDebug().noquote() << QString::fromUtf8(output);
    // Lines are cut where they end, not where a read ends: a read may stop inside a line, even
    // inside one UTF-8 character.
    m_pending += output;
    int end;
    // If a read ends in "index:1\r", nothing is cut yet; the next read, beginning with "\n",
    // completes that line.
    while ((end = m_pending.indexOf(kLineEnd)) >= 0) {
        const QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + kLineEnd.size());
        // An empty line must not go further: classifyOutput would see a lone blank and take it for
        // success.
        if (!line.isEmpty())
            handleLine(QString::fromUtf8(line));
    }
}

void VloConvertProcess::handleLine(const QString& line)
{
    static const QString index = QStringLiteral("index");
    static const QString pages = QStringLiteral("pages");
    // Tested before the page total, so a line holding both words counts as an index line.
    if (line.contains(index)) {
        if (!m_testPaper) {
            // The record lives on the stack, so its address is valid only during the notification.
            ConvertProgress progress{m_folderName, numberAfter(line, index), g_pageCount};
            ExecNotify(NOTIFY_TYPE_COMMON, 1, &progress);
        }
    } else if (line.contains(pages)) {
        // Stored for a test paper too; only the announcement is left out.
        g_pageCount = numberAfter(line, pages);
        if (!m_testPaper) {
            ConvertProgress progress{m_folderName, 0, g_pageCount};
            ExecNotify(NOTIFY_TYPE_COMMON, 1, &progress);
        }
    } else if (!line.contains(QLatin1Char('|'))) {
        // Each such line overwrites the verdict before it: "convert success" followed by some
        // other text ends as a failure.
        m_verdict = classifyOutput(QString(), line);
    }
}

int VloConvertProcess::exitResult()
{
    if (state() != QProcess::NotRunning)
        return kRunning;
    // The converter's last words may lack a line end: they still form a line.
    if (bytesAvailable() > 0)
        onReadyRead();
    if (!m_pending.isEmpty()) {
        const QString last = QString::fromUtf8(m_pending);
        m_pending.clear();
        handleLine(last);
    }
    // A verdict taken from a line stands even if the converter crashed afterwards, and repeated
    // calls return it unchanged.
    if (m_verdict == kRunning) {
        // A converter that never ran, or that crashed before it gave a verdict, converted nothing.
        if (error() == QProcess::FailedToStart || exitStatus() == QProcess::CrashExit)
            m_verdict = kFailed;
        else
            m_verdict = classifyOutput(QString::fromUtf8(readAllStandardOutput()),
                                       QString::fromLocal8Bit(readAllStandardError()));
    }
    return m_verdict;
}

int VloConvertProcess::classifyOutput(const QString& first, const QString& second)
{
    const QString text = first + QLatin1Char(' ') + second;
    // Both texts were empty: a converter that ended without a word counts as successful.
    if (text == QLatin1String(" ")) {
        VloLog::instance()->logInfo("change success");
        return kConverted;
    }
    if (text.contains(QLatin1String("convert success")))
        return kConverted;
    // Passed as an argument, not as the format, so percent signs in the converter's text are
    // harmless.
    VloLog::instance()->logError("%s", text.toUtf8().constData());
    if (text.contains(QLatin1String("System.Runtime.InteropServices.COMException")) ||
        text.contains(QLatin1String("System.IO.FileNotFoundException")) ||
        text.contains(
            QLatin1String("This operation failed because the queryInterface call on the COM component ")))
        return kMissing;
    return kFailed;
}
