#include "VloCsvReader.h"

#include "VloClassListLimits.h"
#include "VloLog.h"

#include <QFile>

namespace {

// One physical line without its line feed and a carriage return before it.
QByteArray readPhysicalLine(QFile& file)
{
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Local 8-bit text is UTF-8 on this platform; decoding and encoding again turns bytes that are
// not UTF-8 into replacement characters, so every cell leaves as valid UTF-8.
std::string toUtf8Cell(const QByteArray& field, bool& cut)
{
    return VloClassListLimits::cellText(QString::fromUtf8(field), cut);
}

} // namespace

bool VloCsvReader::read(const QString& path, Rows& rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    VloLog* log = VloLog::instance();
    if (file.size() > VloClassListLimits::kMaxFileSize) {
        log->logError("class list %s is too large (%lld bytes)", path.toUtf8().constData(),
                      static_cast<long long>(file.size()));
        return false;
    }

    int counter = 0;
    bool cut = false;
    while (!file.atEnd()) {
        QByteArray line = readPhysicalLine(file);
        if (line.isEmpty())
            continue;
        ++counter;
        if (counter == 1)
            continue;
        if (counter - 1 > VloClassListLimits::kMaxRows) {
            log->logError("class list %s: only the first %d rows are read", path.toUtf8().constData(),
                          VloClassListLimits::kMaxRows);
            break;
        }

        int pos = 0;
        while (pos < line.size()) {
            QByteArray field;
            const bool quoted = line.at(pos) == '"';
            if (quoted)
                ++pos;

            bool continueField = true;
            while (continueField) {
                // Scan until the field ends.
                while (pos < line.size()) {
                    const char c = line.at(pos);
                    if (!quoted && c == ',')
                        break;
                    if (quoted && c == '"') {
                        const int length = line.size();
                        if (pos + 1 >= length - 1)
                            break;
                        if (line.at(pos + 1) == ',' && line.at(pos - 1) != '"')
                            break;
                    }
                    field.append(c);
                    ++pos;
                }
                continueField = false;
                // A quoted field that reached the end of a line not closed by a quote goes on in
                // the next physical line.
                if (quoted && pos >= line.size() && !line.endsWith('"') && !file.atEnd()) {
                    line.append('\n');
                    line.append(readPhysicalLine(file));
                    continueField = true;
                }
            }

            if (quoted && pos < line.size() && line.at(pos) == '"')
                ++pos;
            if (pos < line.size() && line.at(pos) == ',')
                ++pos;
            rows[counter].push_back(toUtf8Cell(field, cut));
        }
    }
    if (cut)
        log->logError("class list %s: cells longer than %d characters were cut", path.toUtf8().constData(),
                      VloClassListLimits::kMaxCellLength);
    return true;
}
