/*
 * Cuts received text into messages and messages into arguments, and cleans names so that they
 * survive the trip. A reader first calls splitMessages with the word list for its direction, then
 * one of the two part splitters, then toInt on numeric parts. cleanText works on the sending side
 * of the same rule: it strips whatever begins with the prefix that the words in both lists share.
 * No function keeps state between calls, so a message spread over two reads is not joined here.
 */
#include "VloLineProtocol.h"

#include <QRegularExpression>

// A keyword missing from the list stays glued to the message before it. New words need the "vlo_"
// prefix, or cleanText will not keep them out of names.
const QStringList& VloLineProtocol::commandWords()
{
    static const QStringList words{QStringLiteral("vlo_ecpvm"),       QStringLiteral("vlo_ocpvm"),
                                   QStringLiteral("vlo_cilf"),        QStringLiteral("vlo_sgwwm"),
                                   QStringLiteral("vlo_sgvm"),        QStringLiteral("vlo_devcfg"),
                                   QStringLiteral("vlo_writerename"), QStringLiteral("vlo_voterename"),
                                   QStringLiteral("vlo_convertfile"), QStringLiteral("vlo_cvwpt"),
                                   QStringLiteral("vlo_deletetip"),   QStringLiteral("vlo_stulist")};
    return words;
}

const QStringList& VloLineProtocol::eventWords()
{
    static const QStringList words{QStringLiteral("vlo_scm"),         QStringLiteral("vlo_devinfo"),
                                   QStringLiteral("vlo_cnsw"),        QStringLiteral("vlo_deviceout"),
                                   QStringLiteral("vlo_writerename"), QStringLiteral("vlo_voterename"),
                                   QStringLiteral("vlo_convertfile"), QStringLiteral("vlo_gatewaystatus"),
                                   QStringLiteral("vlo_ocrw"),        QStringLiteral("vlo_voteresult"),
                                   QStringLiteral("vlo_writeresult"), QStringLiteral("vlo_deletetip")};
    return words;
}

QStringList VloLineProtocol::splitMessages(const QString& text, const QStringList& keywords)
{
    QStringList messages;
    int start = 0;
    int i = 0;
    while (i < text.size()) {
        int matched = 0;
        for (const QString& word : keywords) {
            // No listed word begins another, so the longest-match rule matters only once such a
            // word is added. Near the end of the text midRef yields fewer characters than the
            // word, which then cannot match.
            if (word.size() > matched && text.midRef(i, word.size()).compare(word, Qt::CaseInsensitive) == 0)
                matched = word.size();
        }
        if (matched == 0) {
            ++i;
            continue;
        }
        // In "xx-vlo_cvwpt" the keyword is found at i = 3 with start = 0, so "xx-" is cut off. A
        // keyword at the very beginning has i equal to start and adds no empty message.
        if (i > start)
            messages << text.mid(start, i - start);
        start = i;
        i += matched;
    }
    if (start < text.size())
        messages << text.mid(start);
    return messages;
}

QStringList VloLineProtocol::splitParts(const QString& message, int maxParts)
{
    QStringList parts;
    int start = 0;
    // One place is reserved for the rest: with maxParts 3, "vlo_cilf-3-Unit-1" is cut twice and
    // leaves "Unit-1". A maxParts of 1 or less returns the whole message as one part.
    while (parts.size() + 1 < maxParts) {
        const int dash = message.indexOf(QLatin1Char('-'), start);
        if (dash < 0)
            break;
        parts << message.mid(start, dash - start);
        start = dash + 1;
    }
    parts << message.mid(start);
    return parts;
}

QStringList VloLineProtocol::splitPartsTextInMiddle(const QString& message, int leading, int trailing)
{
    QStringList head = splitParts(message, leading + 1);
    if (head.size() < leading + 1)
        return {};
    QString rest = head.takeLast();
    QStringList tail;
    // Cuts from the right, so dashes in the free text survive: "Unit-1-a-3-12" with two trailing
    // parts gives "12", then "3", and leaves "Unit-1-a". Prepending restores the original order.
    for (int n = 0; n < trailing; ++n) {
        const int dash = rest.lastIndexOf(QLatin1Char('-'));
        if (dash < 0)
            return {};
        tail.prepend(rest.mid(dash + 1));
        rest.truncate(dash);
    }
    return head + QStringList{rest} + tail;
}

int VloLineProtocol::toInt(const QString& part, bool* ok)
{
    bool good = false;
    const int value = part.toInt(&good, 10);
    if (ok)
        *ok = good;
    return good ? value : 0;
}

QString VloLineProtocol::cleanText(const QString& text)
{
    QString visible;
    visible.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Half a surrogate pair is no character; left in, it makes the whole text invalid
        // UTF-16, which the word search below would refuse to look at.
        uint codePoint = c.unicode();
        // The index moves on only when a low half really follows, so an unpaired high half does
        // not swallow the next character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(c, text.at(++i));
        else if (c.isSurrogate())
            codePoint = QChar::ReplacementCharacter;
        switch (QChar::category(codePoint)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            break;
        default:
            if (QChar::requiresSurrogates(codePoint)) {
                visible += QChar(QChar::highSurrogate(codePoint));
                visible += QChar(QChar::lowSurrogate(codePoint));
            } else {
                visible += QChar(codePoint);
            }
        }
    }
    // What follows a removed word is no word character, so no new "vlo_" forms across the gap.
    static const QRegularExpression word(QStringLiteral("vlo_[A-Za-z0-9_]*"),
                                         QRegularExpression::CaseInsensitiveOption);
    return visible.remove(word);
}
