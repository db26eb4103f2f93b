// Stores the demo class in an application folder through the class-list import, unless a class
// of that name is stored there already. Usage: vlo_demo_class <application folder> <class list>
// <class name>. Exit code 0 when the class is there afterwards.
#include "VloAppDir.h"
#include "VloClass.h"
#include "VloHandle.h"
#include "VloImport.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: vlo_demo_class <application folder> <class list> <class name>\n");
        return 2;
    }
    VloAppDir::setOverride(QDir(arguments[1]).absolutePath());
    const QString list = QDir(arguments[2]).absolutePath();
    const QString name = arguments[3];

    initVloHandle();
    VloClass* classes = VloClass::instance();
    bool stored = false;
    for (int i = 0; i < classes->classCount() && !stored; ++i)
        stored = !classes->isTempClass(i) && classes->className(i) == name;
    if (!stored) {
        stored = VloImport::instance()->import(list, name);
        if (!stored)
            std::fprintf(stderr, "vlo_demo_class: %s could not be imported\n", qPrintable(list));
    }
    uninitVloHandle();
    return stored ? 0 : 1;
}
