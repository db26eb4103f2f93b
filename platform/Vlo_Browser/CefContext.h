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

    void setSettings(const QCefGlobalSettings& settings) { m_settings = settings; }
    const QCefGlobalSettings& settings() const { return m_settings; }

    // The default profile, given the settings' folders and the page scripts on first use.
    QWebEngineProfile* profile();

    void addView(QCefWebView* view);
    void removeView(QCefWebView* view);
    void deleteViews();

    // One page console line, written when its severity (Chromium's numbers) reaches the setting.
    void writeConsoleLine(int severity, const QString& message, int line, const QString& source);

private:
    CefContext() = default;
    void onDownloadRequested(QWebEngineDownloadItem* download);

    QCefGlobalSettings m_settings;
    QWebEngineProfile* m_profile = nullptr;
    QList<QPointer<QCefWebView>> m_views;
    QFile m_log;
};
