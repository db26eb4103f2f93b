#pragma once

#include <QList>

class QCoreApplication;
class QTranslator;

// The interface language, setting `Language` of "vellopen.ini": 0, missing or not a number is
// Chinese, any other number keeps the English texts of the code.
namespace VloLanguage {

bool chineseWanted();

// For Chinese installs the program's translation ":/zh_CN.qm", every library's
// ":/translations/<Library>_zh_CN.qm" and Qt's own "qtbase_zh_CN.qm" from Qt's translations
// folder on the application, which owns them. Returns them.
QList<QTranslator*> install(QCoreApplication* app);

} // namespace VloLanguage
