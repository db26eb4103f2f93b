#include "ExcelBase.h"

#include "VloLog.h"
#include "VloOfficeConverter.h"
#include "VloXlsxBook.h"

#include <QFileInfo>
#include <QTemporaryDir>

class ExcelBasePrivate
{
public:
    VloXlsxBook book;
    // Holds the ".xlsx" that LibreOffice made from another format; removed on close.
    std::unique_ptr<QTemporaryDir> conversion;
    // The used range of the current sheet, read when it was selected.
    bool hasSheet = false;
    QList<QList<QVariant>> sheetRows;
};

ExcelBase::ExcelBase(QObject* parent) : QObject(parent), d(new ExcelBasePrivate) {}

ExcelBase::~ExcelBase()
{
    close();
}

bool ExcelBase::open(const QString& path)
{
    close();
    VloLog* log = VloLog::instance();

    QString workbook = path;
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0) {
        const VloOfficeConverter converter;
        if (!converter.isAvailable()) {
            log->logError("cannot open spreadsheet %s: only .xlsx is read without LibreOffice, and "
                          "LibreOffice (soffice) is not installed",
                          path.toUtf8().constData());
            return false;
        }
        d->conversion.reset(new QTemporaryDir);
        if (!d->conversion->isValid()) {
            log->logError("cannot open spreadsheet %s: no temporary folder", path.toUtf8().constData());
            close();
            return false;
        }
        workbook = converter.convert(path, QStringLiteral("xlsx"), d->conversion->path());
        if (workbook.isEmpty()) {
            close();
            return false;
        }
    }

    if (!d->book.open(workbook)) {
        log->logError("cannot open spreadsheet %s", path.toUtf8().constData());
        close();
        return false;
    }
    return true;
}

bool ExcelBase::selectSheet(int index)
{
    d->hasSheet = false;
    d->sheetRows.clear();
    // A sheet that cannot be read (damaged, or a used range too large) counts as missing, so an
    // import fails instead of storing a class without students.
    if (!d->book.isOpen() || index < 1 || index > d->book.sheetCount() ||
        !d->book.readUsedRange(index - 1, d->sheetRows)) {
        d->sheetRows.clear();
        return false;
    }
    d->hasSheet = true;
    return true;
}

void ExcelBase::readUsedRange(QList<QList<QVariant>>& rows)
{
    if (d->hasSheet)
        rows.append(d->sheetRows);
}

void ExcelBase::close()
{
    d->hasSheet = false;
    d->sheetRows.clear();
    d->book.close();
    d->conversion.reset();
}
