#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One command of the classroom program, recognised from the text the standard-input reader
// delivered. The tests run in a fixed order and the first keyword found decides; a command with
// the wrong number of parts is dropped there (`partsOk` false), except the class command, whose
// window request holds whatever follows.
struct VloChildCommand
{
    enum Kind
    {
        None,
        HideCanvasArea, // "vlo_ecpvm" + line feed
        ShowCanvasArea, // "vlo_ocpvm" + line feed
        ClassInfo,      // "vlo_cilf", class id, subject
        EnterWriteMode, // "vlo_sgwwm"
        EnterVoteMode,  // "vlo_sgvm"
        DeviceConfig,   // "vlo_devcfg", customid, classid, deviceid
        WriteRename,    // "vlo_writerename", choice, name
        VoteRename,     // "vlo_voterename", choice, title
        ConvertFile,    // "vlo_convertfile", folder
        RefreshVote,    // "vlo_cvwpt"
        DeleteTip,      // "vlo_deletetip", n
        StuList,        // "vlo_stulist", n
    };

    Kind kind = None;
    // Keyword first; a free-text part (subject, name, title, folder) is the last part and keeps
    // any "-" it holds.
    QStringList parts;
    bool partsOk = false;

    // Part i as a decimal number; 0 when it is missing or not a number.
    int number(int i) const;
    // Part i as a decimal number; -1, which no choice means, when it is missing or not a number.
    int choice(int i) const;

    // Cuts the text at every known command keyword and recognises each piece.
    static QList<VloChildCommand> parse(const QString& text);
    // Recognises one message.
    static VloChildCommand recognise(const QString& message);
};
