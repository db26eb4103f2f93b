#pragma once

#include "VloWait.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// A teacher's hand in the end-to-end tests: runs xdotool on the test's X server to find the
// programs' windows and click into them.
class VloXdotool
{
public:
    struct Window
    {
        QString id;
        QRect geometry;
    };

    VloXdotool();

    // False when xdotool is not installed.
    bool available() const { return !m_program.isEmpty(); }
    // Its path, for a run in the background.
    const QString& program() const { return m_program; }

    // xdotool's standard output for `arguments`.
    QString run(const QStringList& arguments, int timeoutMs = VloWait::kChildWaitMs) const;
    // The visible windows that `xdotool search` finds for `search` (e.g. "--class", "Name").
    QList<Window> windows(const QStringList& search) const;
    // Waits for one of them of `size`, or 20 pixels smaller each way (the frame a window keeps
    // without a compositing manager); an empty id when none came.
    Window waitForWindow(const QStringList& search, const QSize& size,
                         int timeoutMs = VloWait::kChildWaitMs) const;
    // A click of the left button at `at`, then a moment for the program to answer.
    void click(const QPoint& at) const;

private:
    QString m_program;
};
