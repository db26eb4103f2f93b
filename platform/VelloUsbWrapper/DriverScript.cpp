/*
 * Turns one line of a driver script into a ScriptCommand. The parser strips the comment, splits
 * the rest at white space and takes the first word as the verb. Verbs in the shape table share one
 * path for plain numbers, with a range check after it; the others have a branch each that fills
 * numbers, bytes, points or the call name. Bad input gives false and a text in error, and the
 * command may then be partly filled.
 */
#include "DriverScript.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {

constexpr int kNodes = 60;

// Decimal, or hexadecimal after "0x": a leading zero does not make a number octal.
bool toNumber(const std::string& word, long& out)
{
    if (word.empty())
        return false;
    // The prefix is looked for after a sign, so "-0x10" is -16, and "010" is ten. A bare "0x" is
    // too short to count as hexadecimal; read as decimal it stops at the x and is rejected.
    const size_t sign = word[0] == '-' || word[0] == '+' ? 1 : 0;
    const bool hex =
        word.size() > sign + 2 && word[sign] == '0' && (word[sign + 1] == 'x' || word[sign + 1] == 'X');
    char* end = nullptr;
    errno = 0;
    out = std::strtol(word.c_str(), &end, hex ? 16 : 10);
    // The whole word has to be used up, so "12a" fails, and errno rejects numbers that do not fit
    // a long.
    return errno == 0 && end && *end == '\0';
}

bool inRange(long value, long low, long high)
{
    return value >= low && value <= high;
}

// A single character stands for its own code ("A" is 65); anything else must be a number.
bool toAnswer(const std::string& word, long& out)
{
    // A lone digit goes on to the number path: "5" is 5, not its character code 53.
    if (word.size() == 1 && !std::isdigit(static_cast<unsigned char>(word[0]))) {
        out = static_cast<unsigned char>(word[0]);
        return true;
    }
    return toNumber(word, out) && inRange(out, 0, 255);
}

// "3", "10-19" or "none" into the node bytes.
bool markNodes(const std::vector<std::string>& words, std::vector<uint8_t>& bytes, std::string& error)
{
    // Words are applied from left to right to a cleared array: "3 10-12" marks 3, 10, 11 and 12.
    // The word none is skipped and does not clear nodes marked before it; no words at all leave
    // every node at 0.
    bytes.assign(kNodes, 0);
    for (const std::string& word : words) {
        if (word == "none")
            continue;
        if (word == "all") {
            bytes.assign(kNodes, 1);
            continue;
        }
        const auto dash = word.find('-');
        long first = 0;
        long last = 0;
        // A single node is a range of one: the comma expression copies first into last and yields
        // true. The split is at the first dash, so "-3" has an empty first part and fails.
        const bool ok = dash == std::string::npos
                            ? toNumber(word, first) && (last = first, true)
                            : toNumber(word.substr(0, dash), first) && toNumber(word.substr(dash + 1), last);
        // The lower limit for last is first, so a reversed range such as "19-10" is rejected.
        if (!ok || !inRange(first, 0, kNodes - 1) || !inRange(last, first, kNodes - 1)) {
            error = "bad node or node range '" + word + "'";
            return false;
        }
        for (long n = first; n <= last; ++n)
            bytes[n] = 1;
    }
    return true;
}

// Both limits are inclusive: plug, with 1 and 2, takes an optional second number.
struct Shape
{
    const char* verb;
    ScriptCommand::Kind kind;
    int minNumbers; // numeric arguments required
    int maxNumbers;
};

// Commands whose arguments are all plain numbers.
const Shape kNumericCommands[] = {
    {"plug", ScriptCommand::Plug, 1, 2},
    {"attach", ScriptCommand::Attach, 1, 2},
    {"unplug", ScriptCommand::Unplug, 0, 0},
    {"gateway", ScriptCommand::Gateway, 1, 1},
    {"gatewayerror", ScriptCommand::GatewayError, 1, 1},
    {"nodestatus", ScriptCommand::NodeStatus, 2, 2},
    {"sample", ScriptCommand::Sample, 4, 4},
    {"scribble", ScriptCommand::Scribble, 3, 3},
    {"page", ScriptCommand::Page, 3, 3},
    {"devnum", ScriptCommand::DevNum, 4, 4},
    {"keypress", ScriptCommand::KeyPress, 1, 1},
    {"sleep", ScriptCommand::Sleep, 1, 1},
};

// Runs after the argument count was checked, so the indexes below exist. The result is whether
// error is empty, so the caller of parse has to pass in an empty text.
bool checkNumeric(ScriptCommand& out, std::string& error)
{
    const auto& n = out.numbers;
    switch (out.kind) {
    case ScriptCommand::Sample:
        if (!inRange(n[1], 0, 0xFFFF) || !inRange(n[2], 0, 0xFFFF) || !inRange(n[3], 0, 0xFFFF))
            error = "x, y and state are 16-bit values";
        break;
    case ScriptCommand::Scribble:
        // The first number is a count of pens, so 60 is allowed, while node numbers elsewhere stop
        // at 59.
        if (!inRange(n[0], 1, kNodes) || !inRange(n[1], 1, 10000) || n[2] < 0)
            error = "scribble takes pens 1..60, 1..10000 samples per second and a duration in ms";
        break;
    case ScriptCommand::Page:
        if (!inRange(n[1], 0, 255) || !inRange(n[2], 0, 255))
            error = "page bytes are 0..255";
        break;
    case ScriptCommand::Sleep:
        if (n[0] < 0)
            error = "sleep takes milliseconds";
        break;
    default:
        break;
    }
    return error.empty();
}

} // namespace

// An ID that is not listed gives 0, which no listed one does, so callers can tell the two apart.
int DriverScript::openTypeOf(long productId)
{
    switch (productId) {
    case 0x5001:
        return 10;
    case 0x6001:
        return 9;
    case 0x6002:
        return 6;
    case 0x6003:
        return 12;
    case 0x7806:
        return 4;
    default:
        return 0;
    }
}

bool DriverScript::parse(const std::string& line, ScriptCommand& out, std::string& error)
{
    out = ScriptCommand();
    // Without a '#', find returns npos and substr keeps the whole line.
    std::istringstream in(line.substr(0, line.find('#')));
    std::string verb;
    // A blank or comment-only line is a success and leaves the default-constructed command.
    if (!(in >> verb))
        return true;
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);

    for (const Shape& shape : kNumericCommands) {
        if (verb != shape.verb)
            continue;
        out.kind = shape.kind;
        if (int(words.size()) < shape.minNumbers || int(words.size()) > shape.maxNumbers) {
            error = verb + ": wrong number of arguments";
            return false;
        }
        for (const std::string& word : words) {
            long value = 0;
            if (!toNumber(word, value)) {
                error = verb + ": '" + word + "' is not a number";
                return false;
            }
            out.numbers.push_back(value);
        }
        return checkNumeric(out, error);
    }

    if (verb == "online") {
        out.kind = ScriptCommand::Online;
        return markNodes(words, out.bytes, error);
    }
    if (verb == "answer") {
        out.kind = ScriptCommand::Answer;
        long node = 0;
        long answer = 0;
        if (words.size() != 2 || !toNumber(words[0], node) || !toAnswer(words[1], answer)) {
            error = "answer takes a node and a letter or number";
            return false;
        }
        out.numbers = {node, answer};
        return true;
    }
    if (verb == "exitvote") {
        out.kind = ScriptCommand::ExitVote;
        // Nodes that are not named keep 0. For "3=B 4=2", byte 3 becomes 66 and byte 4 becomes 2.
        out.bytes.assign(kNodes, 0);
        for (const std::string& word : words) {
            const auto eq = word.find('=');
            long node = 0;
            long answer = 0;
            if (eq == std::string::npos || !toNumber(word.substr(0, eq), node) ||
                !inRange(node, 0, kNodes - 1) || !toAnswer(word.substr(eq + 1), answer)) {
                error = "exitvote takes <node>=<letter> pairs, '" + word + "' is not one";
                return false;
            }
            out.bytes[node] = static_cast<uint8_t>(answer);
        }
        return true;
    }
    if (verb == "multivote") {
        out.kind = ScriptCommand::MultiVote;
        long node = 0;
        if (words.size() != 2 || !toNumber(words[0], node) || !inRange(node, 0, 255) || words[1].size() > 6) {
            error = "multivote takes a node byte and up to six letters (or -)";
            return false;
        }
        out.numbers = {node};
        // Six bytes whatever the length of the word, padded with 0: "AC" gives 65, 67, 0, 0, 0, 0,
        // and "-" gives six zeros.
        out.bytes.assign(6, 0);
        if (words[1] != "-") {
            for (size_t i = 0; i < words[1].size(); ++i)
                out.bytes[i] = static_cast<uint8_t>(words[1][i]);
        }
        return true;
    }
    if (verb == "stroke") {
        out.kind = ScriptCommand::Stroke;
        long node = 0;
        if (words.size() < 2 || !toNumber(words[0], node)) {
            error = "stroke takes a node and at least one x,y point";
            return false;
        }
        out.numbers = {node};
        // Each point has to be one word. A blank after the comma, as in "10, 20", leaves an empty
        // y in the first word and is rejected.
        for (size_t i = 1; i < words.size(); ++i) {
            const auto comma = words[i].find(',');
            long x = 0;
            long y = 0;
            if (comma == std::string::npos || !toNumber(words[i].substr(0, comma), x) ||
                !toNumber(words[i].substr(comma + 1), y) || !inRange(x, 0, 0xFFFF) ||
                !inRange(y, 0, 0xFFFF)) {
                error = "stroke point '" + words[i] + "' is not x,y";
                return false;
            }
            out.points.emplace_back(static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        }
        return true;
    }
    if (verb == "devinfo") {
        out.kind = ScriptCommand::DevInfo;
        // devinfo <a>.<b>.<c>.<d> <customid> <classid> <deviceid>
        if (words.size() != 4) {
            error = "devinfo takes a version a.b.c.d, customid, classid and deviceid";
            return false;
        }
        std::string version = words[0];
        for (char& c : version)
            c = c == '.' ? ' ' : c;
        std::istringstream parts(version);
        std::vector<std::string> fields{std::istream_iterator<std::string>(parts), {}};
        fields.insert(fields.end(), words.begin() + 1, words.end());
        for (const std::string& field : fields) {
            long value = 0;
            if (!toNumber(field, value) || !inRange(value, 0, 255)) {
                error = "devinfo: '" + field + "' is not a byte";
                return false;
            }
            out.numbers.push_back(value);
        }
        // The three IDs are certain to be there, as four words were required, so any other total
        // comes from the version: "1.2.3" makes it six.
        if (out.numbers.size() != 7) {
            error = "devinfo: the version has four parts";
            return false;
        }
        return true;
    }
    if (verb == "wait") {
        out.kind = ScriptCommand::Wait;
        // Stays 1 when the line gives no count.
        long count = 1;
        if (words.empty() || words.size() > 2 ||
            (words.size() == 2 && (!toNumber(words[1], count) || count < 1))) {
            error = "wait takes a call name and an optional count";
            return false;
        }
        out.call = words[0];
        out.numbers = {count};
        return true;
    }
    error = "unknown command '" + verb + "'";
    return false;
}
