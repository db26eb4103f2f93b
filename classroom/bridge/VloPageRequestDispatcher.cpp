/*
 * Turns one text request from a page, "word:argument:argument", into a call of a native function
 * and its result into a VloPageAnswer. The request is split at its first colon; the word selects a
 * branch, which reads its arguments, looks its function up in the view's table and casts the
 * untyped address back to the type listed here. Rows come back as JSON of the form
 * {"value":[...]}, while some words answer with a plain number, an empty object or stored JSON. A
 * missing function, a malformed argument or a failing call becomes a failure answer. No state is
 * kept between requests.
 */
#include "VloPageRequestDispatcher.h"

#include "VelloDeviceDefine.h"
#include "VloStorageDefine.h"
#include "VloSysData.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <list>
#include <map>
#include <string>
#include <utility>

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The native functions' signatures, by table name.
using StuInfoRequest = bool (*)(int, std::map<int, std::string>&);
using HistoryStuInfoRequest = int (*)(int, int, std::map<int, std::string>&);
using RequestSubjectInfo = bool (*)(const std::string&, std::list<sSubjectInfo>&);
using RequestKnowledgeInfo = bool (*)(unsigned, std::map<unsigned, std::pair<std::string, std::string>>&);
using SearchKnowledgeInfo = bool (*)(const std::string&, std::list<sKnowledgeInfo>&);
using PlayHandWrite = bool (*)();
using VoteResult = void (*)(vote_multi*);
using GetSltHwList = void* (*)();
using GetSltVoteList = void (*)(int, std::list<std::string>&);
using GetVoteTable = void (*)(std::list<std::pair<std::string, std::string>>&);
using RefreshVoteResult = void (*)();
using GetClassIdBySubjectId = int (*)(unsigned, unsigned&);
using GetPlayContent = int (*)(int, int, std::string&);
using ExportVideo = int (*)(int, int);
using StopExportVideo = int (*)();
using PlayerGetPlayContent = int (*)(std::string&);
using PlayerExportVideo = int (*)();

// The request text after its word, split into arguments.
class Arguments
{
public:
    // A cursor over the text: each read moves it forward, so arguments must be read in the order
    // the page sends them.
    explicit Arguments(const QString& rest) : m_rest(rest) {}

    // The next argument as a decimal integer; false when it is missing or malformed.
    bool nextInt(int* value)
    {
        // A missing argument reads as empty text, which toInt rejects just as it rejects letters
        // or a number out of range; the value is then 0.
        bool ok = false;
        *value = nextPart().toInt(&ok, 10);
        return ok;
    }
    bool nextUnsigned(unsigned* value)
    {
        // Unlike nextInt this also refuses negative numbers, so "-1" is malformed for a subject
        // id.
        bool ok = false;
        *value = nextPart().toUInt(&ok, 10);
        return ok;
    }
    // The next argument, empty when there is none.
    QString nextPart()
    {
        // A position equal to the size still counts as an empty last argument; only one beyond it
        // means that nothing is left. For "5:" the first call gives "5" and moves to 2, the second
        // gives an empty text and moves to 3, and the third stops here.
        if (m_position > m_rest.size())
            return QString();
        int end = m_rest.indexOf(QLatin1Char(':'), m_position);
        if (end < 0)
            end = m_rest.size();
        const QString part = m_rest.mid(m_position, end - m_position);
        // Steps over the colon. After the last part this gives size + 1, the mark for "used up"
        // that the check at the top relies on.
        m_position = end + 1;
        return part;
    }
    // Everything that is left, ":" included.
    QString rest()
    {
        const QString text = m_position <= m_rest.size() ? m_rest.mid(m_position) : QString();
        // Sets the same end mark, so a later read gives an empty text.
        m_position = m_rest.size() + 1;
        return text;
    }

private:
    QString m_rest;
    int m_position = 0;
};

// Bytes that may not be UTF-8 (pens' answers, stored texts) become valid UTF-8 first.
void writeText(JsonWriter& writer, const std::string& text)
{
    // Bytes that do not decode become replacement characters. Without this round trip they would
    // go into the JSON as they are, since the writer does not validate its input by default.
    const QByteArray utf8 = QString::fromUtf8(text.data(), int(text.size())).toUtf8();
    writer.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

template <class WriteRows> QString valueArray(WriteRows writeRows)
{
    // The callback writes only the array's elements and must close each array it opens, otherwise
    // the two closing calls below would end the wrong level.
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("value");
    writer.StartArray();
    writeRows(writer);
    writer.EndArray();
    writer.EndObject();
    return QString::fromUtf8(buffer.GetString(), int(buffer.GetSize()));
}

QString studentRows(const std::map<int, std::string>& students)
{
    return valueArray([&](JsonWriter& writer) {
        // The map is sorted, so rows come in ascending device order, for example
        // {"value":[[3,"name"],[8,"name"]]}.
        for (const auto& [device, name] : students) {
            writer.StartArray();
            writer.Int(device);
            writeText(writer, name);
            writer.EndArray();
        }
    });
}

// One row per option "A" to "F" that any pen chose: [letter, pens]; a pen counts once per letter.
QString choiceRows(const vote_multi& block)
{
    return valueArray([&](JsonWriter& writer) {
        // The letters run in a fixed order, so rows are alphabetical whatever the order of the
        // answers. Pens answering "AC" and "A" give [["A",2],["C",1]].
        for (char letter = 'A'; letter <= 'F'; ++letter) {
            int pens = 0;
            for (const auto& answer : block.answers) {
                // Searches the full fixed width of an answer, so no terminating zero is needed;
                // memchr stops at the first match, which is why a repeated letter counts once.
                if (std::memchr(answer, letter, kVoteAnswerSize))
                    ++pens;
            }
            if (pens == 0)
                continue;
            writer.StartArray();
            // The length is passed because a single char has no terminator for the writer to find.
            writer.String(&letter, 1);
            writer.Int(pens);
            writer.EndArray();
        }
    });
}

// Answer for requests that succeed without data, so the page still receives text it can parse as
// JSON.
const QString kEmptyAnswer = QStringLiteral("{}");

VloPageAnswer badArgument(const QString& word)
{
    // The word is put into the message so that the page can tell which request was refused; the
    // native function has not been called at this point.
    return VloPageAnswer::failure(-1, QStringLiteral("bad argument for %1").arg(word));
}

// A native function's own code is passed on when there is one; -1 covers a missing function and
// calls that only report true or false.
VloPageAnswer failed(const QString& word, int code = -1)
{
    return VloPageAnswer::failure(code, QStringLiteral("%1 failed").arg(word));
}

// A handwriting text goes to the page only when it is JSON the page can read.
bool isJson(const std::string& text)
{
    rapidjson::Document document;
    // Iterative parsing keeps deeply nested text from using up the call stack. An empty text is a
    // parse error, so it counts as not JSON.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    return !document.HasParseError();
}

// Finds the branch for a word by exact, case-sensitive comparison. Each branch that calls a
// function must cast to the type the table's entry really has, because a call through another
// function type is undefined behaviour and nothing at run time detects it. Signatures matters for
// just two words, requestplaycontent and exportvideo.
VloPageAnswer dispatchWord(const QMap<QString, void*>& table, VloPageRequestDispatcher::Signatures signatures,
                           const QString& word, Arguments& args)
{
    const bool player = signatures == VloPageRequestDispatcher::Signatures::Player;
    // Gives null for a name the view's table lacks, so a small table turns the other words into
    // failure answers instead of calls.
    auto function = [&](const char* name) { return table.value(QLatin1String(name), nullptr); };

    if (word == QLatin1String("getsubjectinfo")) {
        auto fn = reinterpret_cast<RequestSubjectInfo>(function("requestSubjectInfo"));
        if (!fn)
            return failed(word);
        std::list<sSubjectInfo> subjects;
        // Takes the whole remainder as one text, so a colon inside it does not cut it short.
        if (!fn(args.rest().toStdString(), subjects))
            return failed(word);
        return VloPageAnswer::success(valueArray([&](JsonWriter& writer) {
            for (const sSubjectInfo& subject : subjects) {
                writer.StartArray();
                writer.Int(subject.ID);
                writer.Int(subject.ClassID);
                writeText(writer, subject.SubjectName);
                writeText(writer, subject.SubjectDate);
                writer.EndArray();
            }
        }));
    }
    if (word == QLatin1String("getknowledgeinfo")) {
        auto fn = reinterpret_cast<RequestKnowledgeInfo>(function("requestKnowlegeInfo"));
        unsigned subjectId = 0;
        // Arguments are checked before the function, so a malformed id is reported as a bad
        // argument even in a view whose table has no such entry.
        if (!args.nextUnsigned(&subjectId))
            return badArgument(word);
        std::map<unsigned, std::pair<std::string, std::string>> knowledge;
        if (!fn || !fn(subjectId, knowledge))
            return failed(word);
        return VloPageAnswer::success(valueArray([&](JsonWriter& writer) {
            // The rows follow the map's order, ascending by id, each with the id and the two texts
            // of its pair.
            for (const auto& [id, entry] : knowledge) {
                writer.StartArray();
                writer.Uint(id);
                writeText(writer, entry.first);
                writeText(writer, entry.second);
                writer.EndArray();
            }
        }));
    }
    if (word == QLatin1String("searchknowledgeinfo")) {
        auto fn = reinterpret_cast<SearchKnowledgeInfo>(function("searchKnowledgeInfo"));
        std::list<sKnowledgeInfo> hits;
        // The search text is also taken whole: "searchknowledgeinfo:a:b" searches for "a:b". No
        // hits with a true result give an empty array, not a failure.
        if (!fn || !fn(args.rest().toStdString(), hits))
            return failed(word);
        return VloPageAnswer::success(valueArray([&](JsonWriter& writer) {
            for (const sKnowledgeInfo& hit : hits) {
                writer.StartArray();
                writer.Int(hit.ID);
                writer.Int(hit.SubjectID);
                writeText(writer, hit.KnowledgeName);
                writeText(writer, hit.KnowledgeDate);
                writer.EndArray();
            }
        }));
    }
    if (word == QLatin1String("requestClassBySubjectId")) {
        auto fn = reinterpret_cast<GetClassIdBySubjectId>(function("getclassidbysubjectid"));
        unsigned subjectId = 0;
        if (!args.nextUnsigned(&subjectId))
            return badArgument(word);
        unsigned classId = 0;
        // A missing function is treated like a call that returned -1, so one check below covers
        // both cases.
        const int code = fn ? fn(subjectId, classId) : -1;
        if (code != 0)
            return failed(word, code);
        // The answer is the bare decimal number, without the "value" wrapper of the row answers.
        return VloPageAnswer::success(QString::number(classId));
    }
    if (word == QLatin1String("requestspecifystuinfo")) {
        int classId = 0;
        if (!args.nextInt(&classId))
            return badArgument(word);
        // Read as text first, since an absent id has a meaning of its own. "3" and "3:" both ask
        // for class 3 itself, "3:7" for the students of knowledge 7 in class 3, and "3:x" is a bad
        // argument.
        const QString knowledgeText = args.nextPart();
        std::map<int, std::string> students;
        if (knowledgeText.isEmpty()) {
            // No knowledge id: the students of the class itself (the current class's page).
            auto fn = reinterpret_cast<StuInfoRequest>(function("stuinforequest"));
            if (!fn || !fn(classId, students))
                return failed(word);
            return VloPageAnswer::success(studentRows(students));
        }
        bool ok = false;
        const int knowledgeId = knowledgeText.toInt(&ok, 10);
        if (!ok)
            return badArgument(word);
        auto fn = reinterpret_cast<HistoryStuInfoRequest>(function("historyhandwritestuinforequest"));
        // Here success is code 0, whereas the class branch above gets a bool; mixing up the two
        // tests would turn success into failure.
        const int code = fn ? fn(classId, knowledgeId, students) : -1;
        if (code != 0)
            return failed(word, code);
        return VloPageAnswer::success(studentRows(students));
    }
    if (word == QLatin1String("requestcurrentstuinfo")) {
        auto fn = reinterpret_cast<StuInfoRequest>(function("stuinforequest"));
        int classId = 0;
        if (!args.nextInt(&classId))
            return badArgument(word);
        std::map<int, std::string> students;
        if (!fn || !fn(classId, students))
            return failed(word);
        return VloPageAnswer::success(studentRows(students));
    }
    if (word == QLatin1String("requestslthwlist")) {
        auto fn = reinterpret_cast<GetSltHwList>(function("getslthwlist"));
        // The cast from void* is unchecked, so the function must return the address of exactly
        // this list type. The list is read in place while the rows are written, so it must stay
        // unchanged until then.
        const auto* results = fn ? static_cast<const std::list<HandWriteData>*>(fn()) : nullptr;
        if (!results)
            return failed(word);
        return VloPageAnswer::success(valueArray([&](JsonWriter& writer) {
            for (const HandWriteData& result : *results) {
                writer.StartArray();
                writeText(writer, result.minutes);
                writer.Uint(result.knowledgeId);
                writer.EndArray();
            }
        }));
    }
    if (word == QLatin1String("requestsltvotelist")) {
        auto fn = reinterpret_cast<GetSltVoteList>(function("getsltvotelist"));
        int device = 0;
        if (!args.nextInt(&device))
            return badArgument(word);
        if (!fn)
            return failed(word);
        std::list<std::string> answers;
        // A device outside 1 to kVoteNodeCount never reaches the native function; the page gets an
        // empty array as a success.
        if (device >= 1 && device <= kVoteNodeCount)
            fn(device, answers);
        return VloPageAnswer::success(valueArray([&](JsonWriter& writer) {
            // Unlike the other lists, this one is flat: one string per answer, not an array per
            // row.
            for (const std::string& answer : answers)
                writeText(writer, answer);
        }));
    }
    if (word == QLatin1String("requestVoteTable")) {
        auto fn = reinterpret_cast<GetVoteTable>(function("getvotetable"));
        if (!fn)
            return failed(word);
        std::list<std::pair<std::string, std::string>> rows;
        // The function has no result to test, so an empty table is answered as a success with no
        // rows.
        fn(rows);
        return VloPageAnswer::success(valueArray([&](JsonWriter& writer) {
            for (const auto& [name, answer] : rows) {
                writer.StartArray();
                writeText(writer, name);
                writeText(writer, answer);
                writer.EndArray();
            }
        }));
    }
    if (word == QLatin1String("requestchoiseresult")) {
        auto fn = reinterpret_cast<VoteResult>(function("voteResult"));
        if (!fn)
            return failed(word);
        // Zeroed first because the function may leave the block untouched when there is no vote;
        // no letter is then found and the answer has no rows.
        vote_multi block{};
        fn(&block);
        return VloPageAnswer::success(choiceRows(block));
    }
    if (word == QLatin1String("requestRefreshVoteResult")) {
        auto fn = reinterpret_cast<RefreshVoteResult>(function("refreshvoteresult"));
        if (!fn)
            return failed(word);
        // Nothing comes back from the refresh, so the answer confirms only that it was called.
        fn();
        return VloPageAnswer::success(kEmptyAnswer);
    }
    if (word == QLatin1String("requestPlay")) {
        auto fn = reinterpret_cast<PlayHandWrite>(function("playHandWrite"));
        int knowledgeId = 0, device = 0;
        // Both ids must be present and well formed, but they are not passed on: the function takes
        // no arguments.
        if (!args.nextInt(&knowledgeId) || !args.nextInt(&device))
            return badArgument(word);
        if (!fn || !fn())
            return failed(word);
        return VloPageAnswer::success(kEmptyAnswer);
    }
    if (word == QLatin1String("requestplaycontent")) {
        std::string json;
        int code = -1;
        // A player's function already knows what it plays and takes no ids, so ids in the request
        // are ignored here. The same table name stands for two function types, and signatures
        // alone decides which cast applies.
        if (player) {
            auto fn = reinterpret_cast<PlayerGetPlayContent>(function("getplayconntent"));
            code = fn ? fn(json) : -1;
        } else {
            auto fn = reinterpret_cast<GetPlayContent>(function("getplayconntent"));
            int knowledgeId = 0, device = 0;
            if (!args.nextInt(&knowledgeId) || !args.nextInt(&device))
                return badArgument(word);
            code = fn ? fn(knowledgeId, device, json) : -1;
        }
        if (code != 0)
            return failed(word, code);
        // Code 0 does not prove that the text is usable: a stored text that does not parse is
        // reported as a failure with code -1.
        if (!isJson(json))
            return failed(word);
        // The stored JSON goes out as it is, without the "value" wrapper.
        return VloPageAnswer::success(QString::fromUtf8(json.data(), int(json.size())));
    }
    if (word == QLatin1String("exportvideo")) {
        int code = -1;
        // Same split as for the play content: a player exports what it shows, other views name the
        // knowledge and the device. Code 0 says that the request was accepted, not that an export
        // has finished.
        if (player) {
            auto fn = reinterpret_cast<PlayerExportVideo>(function("exportvideo"));
            code = fn ? fn() : -1;
        } else {
            auto fn = reinterpret_cast<ExportVideo>(function("exportvideo"));
            int knowledgeId = 0, device = 0;
            if (!args.nextInt(&knowledgeId) || !args.nextInt(&device))
                return badArgument(word);
            code = fn ? fn(knowledgeId, device) : -1;
        }
        if (code != 0)
            return failed(word, code);
        return VloPageAnswer::success(kEmptyAnswer);
    }
    if (word == QLatin1String("stopexportvideo")) {
        auto fn = reinterpret_cast<StopExportVideo>(function("stopexportvideo"));
        // Takes no arguments in either signature set, so no distinction is needed here.
        const int code = fn ? fn() : -1;
        if (code != 0)
            return failed(word, code);
        return VloPageAnswer::success(kEmptyAnswer);
    }
    // Reached only when no branch matched; an empty request also ends here, with an empty word in
    // the message.
    return VloPageAnswer::failure(-1, QStringLiteral("unknown request %1").arg(word));
}

} // namespace

VloPageAnswer VloPageRequestDispatcher::dispatch(const QMap<QString, void*>& table, Signatures signatures,
                                                 const QString& request)
{
    // Only the first colon separates the word; later ones belong to the arguments.
    // "requestspecifystuinfo:3:7" gives that word and "3:7". Without a colon the argument text is
    // empty, so a word that needs a number answers with a bad argument.
    const int colon = request.indexOf(QLatin1Char(':'));
    const QString word = colon < 0 ? request : request.left(colon);
    Arguments args(colon < 0 ? QString() : request.mid(colon + 1));
    return dispatchWord(table, signatures, word, args);
}
