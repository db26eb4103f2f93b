#pragma once

#include "VloSysHandleGlobal.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <memory>

class ExcelBasePrivate;

// A spreadsheet file opened for reading its cells. ".xlsx" files are read directly; every other
// format is first converted to ".xlsx" by LibreOffice when it is installed (else open() fails
// and says so in the log). Cells come out as the text the spreadsheet shows.
class VLO_SYSHANDLE_EXPORT ExcelBase : public QObject
{
    Q_OBJECT

public:
    explicit ExcelBase(QObject* parent = nullptr);
    ~ExcelBase() override;

    bool open(const QString& path);
    // Makes the sheet with that index (counted from 1) current; false when there is none or it
    // cannot be read.
    bool selectSheet(int index);
    // Appends the rows of the current sheet's used range; nothing without a current sheet.
    void readUsedRange(QList<QList<QVariant>>& rows);
    void close();

private:
    std::unique_ptr<ExcelBasePrivate> d;
};
