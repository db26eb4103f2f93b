#pragma once
// What the mode control tests share: a lesson window wired as the classroom program wires it,
// and the tips they expect.
#include "VloInteractionModeControl.h"
#include "VloInteractionProcessWidget.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

// A lesson window with its host and the control, as the classroom program wires them.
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
        window.show();
    }
};

// One sigShowTip as "red: text" or "white: text".
inline QString tipLine(const QList<QVariant>& signal)
{
    return (signal.at(1).toBool() ? "red: " : "white: ") + signal.at(0).toString();
}

inline const char kFailed[] =
    "red: Student window loading failed, please click the student button to try again";
inline const char kLoading[] =
    "white: The student canvas window is still loading. Please click the Student button later";
