#pragma once
// What the mode control tests share: a lesson window wired as the classroom program wires it,
// and the tips they expect.
#include "VloInteractionModeControl.h"
#include "VloInteractionProcessWidget.h"
#include "VloSysTipWidget.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

// A lesson window with its host and the control, as the classroom program wires them; its tips
// show on screen.
struct Lesson
{
    QWidget window;
    VloInteractionProcessWidget* host;
    VloInteractionModeControl control;

    Lesson() : host(new VloInteractionProcessWidget(&window)), control(host)
    {
        window.resize(1280, 800);
        host->hide();
        QObject::connect(host, &VloInteractionProcessWidget::sigGatewayStatus, &control,
                         &VloInteractionModeControl::onGatewayStatus);
        QObject::connect(host, &VloInteractionProcessWidget::sigProcessExit, &control,
                         &VloInteractionModeControl::onProcessExit);
        QObject::connect(&control, &VloInteractionModeControl::sigShowTip, &window,
                         [this](const QString& text, bool error) {
                             VloSysTipWidget::showTip(text, error ? 1 : 0, &window);
                         });
        window.show();
    }
};

// One sigShowTip as "red: text" or "white: text".
inline QString tipLine(const QList<QVariant>& signal)
{
    return (signal.at(1).toBool() ? "red: " : "white: ") + signal.at(0).toString();
}

// The tips on screen, oldest first, as "red: text" or "white: text".
inline QStringList shownTips()
{
    QStringList lines;
    for (const VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        lines << (tip->kind() == 1 ? "red: " : "white: ") + tip->text();
    return lines;
}

inline const char kFailed[] =
    "red: Student window loading failed, please click the student button to try again";
inline const char kLoading[] =
    "white: The student canvas window is still loading. Please click the Student button later";
inline const char kWriteAwaited[] = "white: The student canvas window is still loading. The write round will "
                                    "open when it has loaded";
inline const char kVoteAwaited[] = "white: The student canvas window is still loading. The vote round will "
                                   "open when it has loaded";
