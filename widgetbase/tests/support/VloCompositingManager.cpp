/*
 * Runs xcompmgr as a child process and waits until Qt sees the change, so a test can go on knowing
 * which state it is in.
 */
#include "VloCompositingManager.h"

#include <QStandardPaths>
#include <QTest>
#include <QX11Info>

VloCompositingManager::~VloCompositingManager()
{
    // Waits for the exit, so the process has normally gone before the QProcess member is
    // destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished();
    }
}

bool VloCompositingManager::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty();
}

bool VloCompositingManager::setRunning(bool running, int timeoutMs)
{
    if (running) {
        // A manager already started here is kept, so repeated calls start no second one.
        if (m_process.state() == QProcess::NotRunning) {
            m_process.start(QStringLiteral("xcompmgr"), {QStringLiteral("-c")});
            if (!m_process.waitForStarted())
                return false;
        }
    } else if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished();
    }
    // Qt learns of the manager from the X server's selection events.
    return QTest::qWaitFor([running] { return QX11Info::isCompositingManagerRunning() == running; },
                           timeoutMs);
}
