#include "VloChildCommand.h"

#include "VloLineProtocol.h"

#include <climits>

namespace {

struct Rule
{
    const char* keyword;
    VloChildCommand::Kind kind;
    Qt::CaseSensitivity cs;
    // Parts with the keyword; the last takes the rest of the text when `textLast`.
    int parts;
    bool atLeast;
    bool textLast;
};

// The order of the tests decides between keywords that one text may hold.
const Rule kRules[] = {
    {"vlo_cilf", VloChildCommand::ClassInfo, Qt::CaseInsensitive, 3, false, true},
    {"vlo_sgwwm", VloChildCommand::EnterWriteMode, Qt::CaseSensitive, 0, true, false},
    {"vlo_sgvm", VloChildCommand::EnterVoteMode, Qt::CaseSensitive, 0, true, false},
    {"vlo_devcfg", VloChildCommand::DeviceConfig, Qt::CaseSensitive, 4, false, false},
    {"vlo_writerename", VloChildCommand::WriteRename, Qt::CaseSensitive, 3, false, true},
    {"vlo_voterename", VloChildCommand::VoteRename, Qt::CaseSensitive, 3, false, true},
    {"vlo_convertfile", VloChildCommand::ConvertFile, Qt::CaseSensitive, 2, false, true},
    {"vlo_cvwpt", VloChildCommand::RefreshVote, Qt::CaseSensitive, 0, true, false},
    {"vlo_deletetip", VloChildCommand::DeleteTip, Qt::CaseSensitive, 2, false, false},
    {"vlo_stulist", VloChildCommand::StuList, Qt::CaseSensitive, 2, false, false},
};

} // namespace

int VloChildCommand::number(int i) const
{
    return i < parts.size() ? VloLineProtocol::toInt(parts.at(i)) : 0;
}

int VloChildCommand::choice(int i) const
{
    bool ok = false;
    const int value = i < parts.size() ? VloLineProtocol::toInt(parts.at(i), &ok) : 0;
    return ok ? value : -1;
}

QList<VloChildCommand> VloChildCommand::parse(const QString& text)
{
    QList<VloChildCommand> commands;
    for (const QString& message : VloLineProtocol::splitMessages(text, VloLineProtocol::commandWords())) {
        VloChildCommand command = recognise(message);
        if (command.kind != None)
            commands << command;
    }
    return commands;
}

VloChildCommand VloChildCommand::recognise(const QString& message)
{
    VloChildCommand command;
    // Only these two carry a line feed: without it they change nothing (the parent's bare
    // "vlo_ecpvm" would otherwise hide the canvases for the rest of the lesson).
    if (message == QLatin1String("vlo_ecpvm\n")) {
        command.kind = HideCanvasArea;
    } else if (message == QLatin1String("vlo_ocpvm\n")) {
        command.kind = ShowCanvasArea;
    } else {
        for (const Rule& rule : kRules) {
            if (!message.contains(QLatin1String(rule.keyword), rule.cs))
                continue;
            command.kind = rule.kind;
            command.parts = VloLineProtocol::splitParts(message, rule.textLast ? rule.parts : INT_MAX);
            command.partsOk =
                rule.atLeast ? command.parts.size() >= rule.parts : command.parts.size() == rule.parts;
            return command;
        }
        return command;
    }
    command.parts = QStringList{message};
    command.partsOk = true;
    return command;
}
