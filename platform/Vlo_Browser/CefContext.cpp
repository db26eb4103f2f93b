/*
 * Holds what all web views of the process share. The first profile() call sets up Qt WebEngine's
 * default profile with the folders, page scripts and download hook, and later calls return it
 * unchanged, so setSettings() has to come earlier for its folders to count. Downloads are
 * cancelled and reported to the delegate of the page they came from. Console lines are filtered by
 * severity and appended to the log file, which is opened on demand.
 */
#include "CefContext.h"

#include "CefEnginePage.h"
#include "QCefBrowserEventDelegate.h"
#include "QCefWebPage.h"
#include "QCefWebView.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// A missing resource is logged and gives an empty string, so the caller goes on with the rest of
// its source.
QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical("Vlo_Browser: page script %s is missing", qPrintable(path));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Builds a script that runs before the page's own scripts, in the same JavaScript world and in
// every frame, so the page can use what it defines.
QWebEngineScript pageScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

// Numbers outside 1 to 3 read as ERROR, not just 4.
const char* severityName(int severity)
{
    switch (severity) {
    case 1:
        return "VERBOSE";
    case 2:
        return "INFO";
    case 3:
        return "WARNING";
    default:
        return "ERROR";
    }
}

// Page text goes to the log on one line, so a page cannot forge further lines.
QString oneLine(QString text)
{
    // Backslashes go first; otherwise the ones added for line breaks would be doubled as well. A
    // real line break becomes \n, while a typed \n becomes \\n, so the two stay distinguishable.
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"))
        .replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

} // namespace

CefContext& CefContext::instance()
{
    static CefContext context;
    return context;
}

QWebEngineProfile* CefContext::profile()
{
    // The pointer doubles as the "already configured" mark, which keeps the scripts and the
    // download connection from being added twice.
    if (m_profile)
        return m_profile;
    m_profile = QWebEngineProfile::defaultProfile();
    if (!m_settings.userDataPath().isEmpty()) {
        QDir().mkpath(m_settings.userDataPath());
        m_profile->setPersistentStoragePath(m_settings.userDataPath());
    }
    if (!m_settings.cachePath().isEmpty()) {
        QDir().mkpath(m_settings.cachePath());
        m_profile->setCachePath(m_settings.cachePath());
    }
    // The query router and focus notice come first: the channel's script is wrapped with them
    // so that QWebChannel stays out of the page's global scope.
    const QString router = QStringLiteral("(function () {\n") +
                           readResource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n') +
                           readResource(QStringLiteral(":/vlo_browser/client_render.js")) +
                           QStringLiteral("\n})();\n");
    m_profile->scripts()->insert(pageScript(QStringLiteral("vlo-client-render"), router));
    m_profile->scripts()->insert(pageScript(QStringLiteral("vlo-perf-tests"),
                                            readResource(QStringLiteral(":/vlo_browser/perf_tests.js"))));
    QObject::connect(m_profile, &QWebEngineProfile::downloadRequested,
                     [this](QWebEngineDownloadItem* download) { onDownloadRequested(download); });
    return m_profile;
}

void CefContext::onDownloadRequested(QWebEngineDownloadItem* download)
{
    // Downloads are never written; the page's delegate only hears of them.
    const QUrl url = download->url();
    // Cancelled before the checks below, so a download without a page or delegate to report to is
    // refused too.
    download->cancel();
    // The cast gives null for a download without a page and for pages of another class, such as a
    // CefPopupCatcher.
    auto* enginePage = qobject_cast<CefEnginePage*>(download->page());
    if (!enginePage || !enginePage->owner())
        return;
    if (QCefBrowserEventDelegate* delegate = enginePage->owner()->eventDelegate())
        delegate->onBeforePopup(url, WOD_SAVE_TO_DISK);
}

void CefContext::addView(QCefWebView* view)
{
    m_views.append(view);
}

void CefContext::removeView(QCefWebView* view)
{
    m_views.removeAll(view);
    // Views that were destroyed leave null entries behind; this clears them out.
    m_views.removeAll(nullptr);
}

void CefContext::releaseViews()
{
    // Only the browsers go: a view itself may be a member or on the stack of its owner.
    const QList<QPointer<QCefWebView>> views = m_views;
    // The loop walks a copy, so it stays valid if releasing a browser changes m_views.
    for (const QPointer<QCefWebView>& view : views) {
        if (view)
            view->releaseBrowser();
    }
}

void CefContext::setSettings(const QCefGlobalSettings& settings)
{
    m_settings = settings;
    // openConsoleLog() returns early while a file is open, so the old one must be closed for a new
    // path to take effect.
    m_log.close();
    openConsoleLog();
}

// Also called for each line that passes the filter, so an open that failed is tried again with the
// next line.
bool CefContext::openConsoleLog()
{
    if (m_log.isOpen())
        return true;
    if (m_settings.logFile().isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_settings.logFile()).absolutePath());
    m_log.setFileName(m_settings.logFile());
    return m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void CefContext::writeConsoleLine(int severity, const QString& message, int line, const QString& source)
{
    // A setting of 0 gives threshold 2: verbose lines (1) are dropped and info lines (2) pass. A
    // setting of 99 drops even errors (4).
    const int threshold = m_settings.logSeverity() == 0 ? 2 : m_settings.logSeverity();
    if (severity < threshold || !openConsoleLog())
        return;
    // All values go into one arg() call, so a "%1" inside the page's message is not taken for a
    // placeholder. The line number appears twice, through %3.
    const QString text =
        QStringLiteral("[%1:%2:CONSOLE(%3)] \"%4\", source: %5 (%3)\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                 QLatin1String(severityName(severity)), QString::number(line), oneLine(message),
                 oneLine(source));
    m_log.write(text.toUtf8());
    // Flushed per line, so the text does not sit in the buffer if the process ends abruptly.
    m_log.flush();
}
