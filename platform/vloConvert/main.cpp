// vloConvert <document> <output folder>
//
// Converts a document into page pictures 1.jpg, 2.jpg, ... in the output folder and reports on
// standard output, one "\r\n"-ended UTF-8 line each: "pages:<count>", "index:<page>" as each
// page is done, then "convert success" or an error text.

#include "DocumentConverter.h"
#include "ProgressReporter.h"

#include <QCoreApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ProgressReporter reporter;
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        reporter.error(QStringLiteral("expected two arguments: the document and the output folder"));
        return 1;
    }
    return DocumentConverter(reporter).run(arguments.at(1), QDir::fromNativeSeparators(arguments.at(2)));
}
