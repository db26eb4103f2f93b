#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One line of a receiver script, parsed and checked. The language is described in the
// README's section on the receiver driver stand-in.
struct ScriptCommand
{
    enum Kind
    {
        None, // blank line or comment
        Plug,
        Attach,
        Unplug,
        Gateway,
        GatewayError,
        Online,
        NodeStatus,
        Sample,
        Stroke,
        Scribble,
        Page,
        Answer,
        ExitVote,
        MultiVote,
        DevInfo,
        DevNum,
        KeyPress,
        Sleep,
        Wait,
    };

    Kind kind = None;
    // Numeric arguments in the order they are written.
    std::vector<long> numbers;
    // Stroke points (x, y).
    std::vector<std::pair<uint16_t, uint16_t>> points;
    // 60 node bytes of online and exitvote; six option bytes of multivote.
    std::vector<uint8_t> bytes;
    // The call a wait names: "send" or "send=2".
    std::string call;
};

class DriverScript
{
public:
    // False with a message for a line that is not part of the language.
    static bool parse(const std::string& line, ScriptCommand& out, std::string& error);

    // The device type a receiver with this USB product id opens as; 0 opens with any type.
    static int openTypeOf(long productId);
};
