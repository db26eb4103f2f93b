#pragma once

#include "VloBrowserExport.h"

class QCefGlobalSettings;
class QCoreApplication;

// Prepares the embedded browser (Qt WebEngine). Call it before the first view, either before
// the application object exists or right after it. It sets the sandbox, Chromium switches,
// remote-debugging and render-process variables, registers the "client" scheme and keeps the
// profile folders and console-log settings for the first view. The render process is the
// program "Vellopen_Sub" of the application folder; when it is missing an error is logged and Qt
// WebEngine's own helper renders instead (Qt would otherwise abort the program).
// Returns -1: this process is never a browser sub-process itself.
VLO_BROWSER_EXPORT int QCefInit(int argc, char** argv, const QCefGlobalSettings& settings);

// Ties the browser to the application: every view still alive when the application is about to
// quit is deleted then, so no page outlives the browser's profile.
VLO_BROWSER_EXPORT void QCefBindApp(QCoreApplication* application);
