#pragma once

#include <QString>
#include <QStringList>

// Splitting of the texts that travel between the classroom program and the interaction program.
// Messages carry no framing: one read may hold several messages back to back, so a reader cuts
// the text at each start of a keyword it knows. Arguments follow the keyword, each after "-";
// free-text arguments (names, subjects, paths) may themselves hold "-", so they take the rest of
// the message, or the middle when numbers follow them.
class VloLineProtocol
{
public:
    // Keywords of the commands the child understands.
    static const QStringList& commandWords();
    // Keywords of the events the parent understands.
    static const QStringList& eventWords();

    // Cuts `text` before every occurrence of one of `keywords` (compared ignoring case, the
    // longest keyword winning where several start at one place). Text before the first keyword
    // is a message of its own; no message is empty.
    static QStringList splitMessages(const QString& text, const QStringList& keywords);

    // Splits `message` at "-" into at most `maxParts` parts (the keyword is part 0); the last part
    // takes the rest of the text, "-" included. Empty parts are kept.
    static QStringList splitParts(const QString& message, int maxParts);

    // Splits `message` into `leading` parts (the keyword included), one free text, and
    // `trailing` parts taken from the right: keyword-a-free-text-with-dashes-2-3. Returns an empty
    // list when there are too few "-" for that shape.
    static QStringList splitPartsTextInMiddle(const QString& message, int leading, int trailing);

    // Reads a decimal argument; `ok` is false for an empty or malformed part.
    static int toInt(const QString& part, bool* ok = nullptr);

    // A name or subject as it may be stored, sent or echoed: without control characters (C0, C1,
    // format characters such as direction overrides, line and paragraph separators) and without
    // any word that begins with "vlo_" in any case (the prefix and the letters, digits and "_"
    // that follow it). A reader cuts messages at such words, so a name holding one would split
    // the message around it; control characters are removed first, so that no word hides
    // behind one. Half a surrogate pair becomes U+FFFD.
    static QString cleanText(const QString& text);
};
