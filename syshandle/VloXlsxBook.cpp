#include "VloXlsxBook.h"

#include "VloLog.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QVector>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <cmath>
#include <map>

namespace {

const int kMaxColumn = 16384;
const int kMaxRow = 1048576;

// The folder of a part ("xl/workbook.xml" -> "xl"), empty at the root.
QString partFolder(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

// The relationships part that belongs to a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
QString relationshipsOf(const QString& part)
{
    const QString folder = partFolder(part);
    const QString name = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + name +
           QStringLiteral(".rels");
}

// A relationship target resolved against the folder of its source part.
QString resolveTarget(const QString& sourceFolder, const QString& target)
{
    QString resolved = target.startsWith(QLatin1Char('/'))
                           ? target.mid(1)
                           : (sourceFolder.isEmpty() ? target : sourceFolder + QLatin1Char('/') + target);
    resolved = QDir::cleanPath(resolved);
    return resolved.startsWith(QLatin1String("../")) ? QString() : resolved;
}

struct Relationship
{
    QString id;
    QString type;
    QString target;
};

// The relationships in the order the part lists them.
QVector<Relationship> parseRelationships(const QByteArray& xml, const QString& sourceFolder)
{
    QVector<Relationship> result;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Relationship"))
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        result.append({attributes.value(QLatin1String("Id")).toString(),
                       attributes.value(QLatin1String("Type")).toString(),
                       resolveTarget(sourceFolder, attributes.value(QLatin1String("Target")).toString())});
    }
    return result;
}

// The target of the first relationship of a type (its name after the last "/"), empty when none.
QString firstTargetOfType(const QVector<Relationship>& rels, QLatin1String type)
{
    for (const Relationship& rel : rels) {
        if (rel.type.endsWith(QLatin1Char('/') + type) && !rel.target.isEmpty())
            return rel.target;
    }
    return QString();
}

// The text of the current element with that of every element inside it, up to its end. Read in
// a loop: Qt's readElementText with child elements recurses once per nested element, so a
// crafted cell nested a few hundred thousand deep would overflow the stack.
QString readNestedText(QXmlStreamReader& reader)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            ++depth;
        else if (reader.isEndElement())
            --depth;
        else if (reader.isCharacters())
            text += reader.text();
    }
    return text;
}

// The text of a string item (<si> or <is>): plain <t>, or the <t> of each rich-text run;
// phonetic runs (<rPh>) are readings shown above the text, not part of it.
QString readStringItem(QXmlStreamReader& reader)
{
    const QString end = reader.name().toString();
    QString text;
    int phoneticDepth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("rPh"))
                ++phoneticDepth;
            else if (reader.name() == QLatin1String("t") && phoneticDepth == 0)
                text += readNestedText(reader);
        } else if (reader.isEndElement()) {
            if (reader.name() == QLatin1String("rPh"))
                --phoneticDepth;
            else if (reader.name() == end)
                break;
        }
    }
    return text;
}

// A number as the general format shows it: whole values without a fraction, others in their
// shortest form.
QString numberText(const QString& raw)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(raw.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return raw;
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// "AB12" -> column 28, row 12 (both from 1); false for anything else.
bool parseCellReference(const QStringRef& ref, int& column, int& row)
{
    int i = 0;
    int col = 0;
    while (i < ref.size() && ref.at(i).isUpper() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).unicode() - 'A' + 1);
        if (col > kMaxColumn)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok, 10);
    if (!ok || r < 1 || r > kMaxRow)
        return false;
    column = col;
    row = r;
    return true;
}

// Reads a zip entry up to a number of bytes; past them it reports the end of the data and
// remembers that there was more.
class BoundedReader : public QIODevice
{
public:
    BoundedReader(QIODevice& source, qint64 limit) : m_source(source), m_left(limit)
    {
        open(QIODevice::ReadOnly);
    }

    bool exceeded() const { return m_exceeded; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_left == 0) {
            char probe = 0;
            m_exceeded = m_exceeded || m_source.read(&probe, 1) > 0;
            return -1;
        }
        const qint64 got = m_source.read(data, qMin(maxSize, m_left));
        if (got > 0)
            m_left -= got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& m_source;
    qint64 m_left;
    bool m_exceeded = false;
};

} // namespace

bool VloXlsxBook::readPart(const QString& name, QByteArray& data) const
{
    QuaZipFile file(m_path, name, QuaZip::csInsensitive);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.usize() > kMaxPartSize) {
        VloLog::instance()->logError("spreadsheet part %s is too large (%lld bytes)",
                                     name.toUtf8().constData(), static_cast<long long>(file.usize()));
        return false;
    }
    // The declared size may lie: the bound holds for what is actually inflated.
    data.clear();
    char chunk[64 * 1024];
    qint64 got = 0;
    while ((got = file.read(chunk, sizeof chunk)) > 0 && data.size() <= kMaxPartSize)
        data.append(chunk, static_cast<int>(got));
    const bool whole = got == 0 && data.size() <= kMaxPartSize;
    file.close();
    if (!whole || file.getZipError() != UNZ_OK) {
        VloLog::instance()->logError("spreadsheet part %s cannot be read", name.toUtf8().constData());
        return false;
    }
    return true;
}

QString VloXlsxBook::findOfficeDocument() const
{
    QByteArray xml;
    if (readPart(QStringLiteral("_rels/.rels"), xml)) {
        const QString target =
            firstTargetOfType(parseRelationships(xml, QString()), QLatin1String("officeDocument"));
        if (!target.isEmpty())
            return target;
    }
    return QStringLiteral("xl/workbook.xml");
}

bool VloXlsxBook::open(const QString& path)
{
    close();
    m_path = path;

    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        VloLog::instance()->logError("spreadsheet %s is no zip archive", path.toUtf8().constData());
        close();
        return false;
    }
    zip.close();

    const QString workbook = findOfficeDocument();
    QByteArray workbookXml;
    QByteArray relsXml;
    if (!readPart(workbook, workbookXml) || !readPart(relationshipsOf(workbook), relsXml)) {
        VloLog::instance()->logError("spreadsheet %s has no workbook", path.toUtf8().constData());
        close();
        return false;
    }
    const QVector<Relationship> relList = parseRelationships(relsXml, partFolder(workbook));
    // A repeated id names the last relationship listed with it.
    QHash<QString, QString> targetById;
    for (const Relationship& rel : relList)
        targetById.insert(rel.id, rel.target);

    QXmlStreamReader reader(workbookXml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("sheet")) {
            // The relationship id is an attribute in the relationships namespace, whatever its prefix.
            QString id;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (attribute.name() == QLatin1String("id"))
                    id = attribute.value().toString();
            }
            m_sheetParts.append(targetById.value(id));
        }
    }
    if (reader.hasError()) {
        VloLog::instance()->logError("spreadsheet %s: workbook unreadable: %s", path.toUtf8().constData(),
                                     reader.errorString().toUtf8().constData());
        close();
        return false;
    }

    // A workbook has one shared-strings part; further relationships of that type, whatever they
    // name, are not read again.
    const QString stringsPart = firstTargetOfType(relList, QLatin1String("sharedStrings"));
    if (!stringsPart.isEmpty() && !readSharedStrings(stringsPart)) {
        close();
        return false;
    }
    return true;
}

bool VloXlsxBook::readSharedStrings(const QString& part)
{
    // Read while it is inflated, so a part of millions of empty strings ends at the bound instead
    // of being inflated whole first.
    QuaZipFile file(m_path, part, QuaZip::csInsensitive);
    if (!file.open(QIODevice::ReadOnly)) {
        VloLog::instance()->logError("spreadsheet part %s cannot be read", part.toUtf8().constData());
        return false;
    }
    if (file.usize() > kMaxPartSize) {
        VloLog::instance()->logError("spreadsheet part %s is too large (%lld bytes)",
                                     part.toUtf8().constData(), static_cast<long long>(file.usize()));
        return false;
    }
    BoundedReader bounded(file, kMaxPartSize);
    QXmlStreamReader strings(&bounded);
    bool withinBound = true;
    while (withinBound && !strings.atEnd()) {
        strings.readNext();
        if (!strings.isStartElement() || strings.name() != QLatin1String("si"))
            continue;
        if (m_sharedStrings.size() >= kMaxSharedStrings) {
            VloLog::instance()->logError("spreadsheet %s holds more than %lld shared strings",
                                         m_path.toUtf8().constData(),
                                         static_cast<long long>(kMaxSharedStrings));
            withinBound = false;
        } else {
            m_sharedStrings.append(readStringItem(strings));
        }
    }
    file.close();
    if (bounded.exceeded()) {
        VloLog::instance()->logError("spreadsheet part %s is too large", part.toUtf8().constData());
        return false;
    }
    if (withinBound && file.getZipError() != UNZ_OK) {
        VloLog::instance()->logError("spreadsheet part %s cannot be read", part.toUtf8().constData());
        return false;
    }
    return withinBound;
}

void VloXlsxBook::close()
{
    m_path.clear();
    m_sheetParts.clear();
    m_sharedStrings.clear();
}

bool VloXlsxBook::readUsedRange(int sheet, QList<QList<QVariant>>& rows) const
{
    if (sheet < 0 || sheet >= m_sheetParts.size() || m_sheetParts.at(sheet).isEmpty())
        return false;
    QByteArray xml;
    if (!readPart(m_sheetParts.at(sheet), xml))
        return false;

    // Cells with a value by (row, column); references may be left out, then the cell follows the
    // previous one.
    std::map<std::pair<int, int>, QString> cells;
    int row = 0;
    int column = 0;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = reader.attributes().value(QLatin1String("r")).toInt(&ok);
            // A row without a number follows the previous one.
            const qint64 next = ok ? r : qint64(row) + 1;
            if (next < 1 || next > kMaxRow) {
                VloLog::instance()->logError("spreadsheet sheet %d: row %lld is outside the sheet", sheet + 1,
                                             static_cast<long long>(next));
                return false;
            }
            row = static_cast<int>(next);
            column = 0;
            continue;
        }
        if (reader.name() != QLatin1String("c"))
            continue;

        const QXmlStreamAttributes attributes = reader.attributes();
        int refColumn = 0;
        int refRow = 0;
        if (parseCellReference(attributes.value(QLatin1String("r")), refColumn, refRow)) {
            column = refColumn;
            row = refRow;
        } else {
            ++column;
        }
        const QString type = attributes.value(QLatin1String("t")).toString();
        QString value;
        bool inlineString = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isEndElement() && reader.name() == QLatin1String("c"))
                break;
            if (!reader.isStartElement())
                continue;
            if (reader.name() == QLatin1String("v")) {
                value = reader.readElementText();
            } else if (reader.name() == QLatin1String("is")) {
                value = readStringItem(reader);
                inlineString = true;
            }
        }

        QString text;
        if (inlineString) {
            text = value;
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (ok && index >= 0 && index < m_sharedStrings.size())
                text = m_sharedStrings.at(index);
        } else if (type == QLatin1String("b")) {
            if (!value.isEmpty())
                text =
                    value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d")) {
            text = value;
        } else if (!value.isEmpty()) {
            text = numberText(value);
        }
        if (!text.isEmpty() && row >= 1 && row <= kMaxRow && column >= 1 && column <= kMaxColumn)
            cells[{row, column}] = text;
    }
    if (reader.hasError()) {
        VloLog::instance()->logError("spreadsheet sheet %d unreadable: %s", sheet + 1,
                                     reader.errorString().toUtf8().constData());
        return false;
    }
    if (cells.empty())
        return true;

    int firstColumn = kMaxColumn;
    int lastColumn = 1;
    for (const auto& cell : cells) {
        firstColumn = qMin(firstColumn, cell.first.second);
        lastColumn = qMax(lastColumn, cell.first.second);
    }
    const int firstRow = cells.begin()->first.first;
    const int lastRow = cells.rbegin()->first.first;
    const qint64 width = lastColumn - firstColumn + 1;
    const qint64 height = lastRow - firstRow + 1;
    if (width * height > kMaxUsedCells) {
        VloLog::instance()->logError("spreadsheet sheet %d: used range of %lld x %lld cells is too large",
                                     sheet + 1, static_cast<long long>(height),
                                     static_cast<long long>(width));
        return false;
    }

    auto next = cells.begin();
    for (int r = firstRow; r <= lastRow; ++r) {
        QList<QVariant> line;
        line.reserve(static_cast<int>(width));
        for (int c = firstColumn; c <= lastColumn; ++c) {
            if (next != cells.end() && next->first == std::make_pair(r, c)) {
                line.append(next->second);
                ++next;
            } else {
                line.append(QString());
            }
        }
        rows.append(line);
    }
    return true;
}
