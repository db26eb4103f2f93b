#pragma once

#include "QCefGlobalSettings.h"

#include <QFile>
#include <QList>
#include <QPointer>
#include <QString>

class QCefWebView;
class QWebEngineDownloadItem;
class QWebEngineProfile;

// Process-wide state of the browser: the settings QCefInit was given, the configured profile,
// the live views and the console log file. GUI thread only.
class CefContext
{
public:
    static CefContext& instance();

    // Keeps the settings and creates the console log file named there (with its folder), so it
    // exists from start-up on, as the browser's own log does, before any page writes to it.
    void setSettings(const QCefGlobalSettings& settings);
    const QCefGlobalSettings& settings() const { return m_settings; }

    // The default profile, given the settings' folders and the page scripts on first use.
    QWebEngineProfile* profile();

    void addView(QCefWebView* view);
    void removeView(QCefWebView* view);
    // Deletes the browser pages of all views, before the application and profile go.
    void releaseViews();

    // One page console line, written when its severity (Chromium's numbers) reaches the setting.
    void writeConsoleLine(int severity, const QString& message, int line, const QString& source);

private:
    CefContext() = default;
    bool openConsoleLog();
    void onDownloadRequested(QWebEngineDownloadItem* download);

    QCefGlobalSettings m_settings;
    QWebEngineProfile* m_profile = nullptr;
    QList<QPointer<QCefWebView>> m_views;
    QFile m_log;
};
