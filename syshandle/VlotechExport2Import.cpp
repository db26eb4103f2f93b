#include "VlotechExport2Import.h"

#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VloDirMgr.h"
#include "VloItemJson.h"
#include "VloLog.h"
#include "VloSafeUnzip.h"
#include "VloStorageDefine.h"
#include "VloUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QTextCodec>
#include <QThread>

#include <quazip/JlCompress.h>

#include <algorithm>
#include <cerrno>

namespace {

const char kIndexName[] = "teach.index";

// Teaching files carry UTF-8; from the first one on, local 8-bit text is UTF-8 in this process.
void useUtf8Locale()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

// Every trail record handed over so far is stored once this returns.
void waitForTrailSaves()
{
    while (ISyncSaveTrails::instance()->getTrailsSize() != 0)
        QThread::msleep(10);
}

// The file name part of a path written on either platform.
QString fileNamePart(const QString& path)
{
    const int separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(separator + 1);
}

QByteArray withoutLineEnd(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

class VlotechExport2ImportPrivate
{
public:
    // The copied pictures, then the index: what is packed.
    QStringList filesToPack;
    // The picture item read last by the importer; path holds the picture's file name. Members a
    // line leaves out keep the values of an earlier line.
    VloItemJson::ImageFields image;
};

QSharedPointer<VlotechExport2Import> VlotechExport2Import::createObject()
{
    return QSharedPointer<VlotechExport2Import>(new VlotechExport2Import);
}

VlotechExport2Import::VlotechExport2Import() : d(new VlotechExport2ImportPrivate) {}

VlotechExport2Import::~VlotechExport2Import() = default;

int VlotechExport2Import::exportTeachFile(const QString& path)
{
    waitForTrailSaves();
    QHash<int, QVector<QString>> pages;
    if (!IVloStorage::instance()->getTeachData(pages) || pages.isEmpty())
        return 0;
    return createIndexFile(pages, path);
}

int VlotechExport2Import::createIndexFile(const QHash<int, QVector<QString>>& pages, const QString& archive)
{
    VloLog* log = VloLog::instance();
    VloDirMgr* dirs = VloDirMgr::instance();
    useUtf8Locale();

    const QString teachRes = dirs->getTeachResPath();
    if (teachRes.isEmpty()) {
        log->logError("create teachrespath fail");
        return 6;
    }
    // The index lives in the working folder, a folder of our own, so no file of the user's is
    // ever overwritten or deleted.
    const QString workName = QString::fromStdString(newUuid());
    const QString workFolder = QDir(teachRes).filePath(workName);
    if (!QDir(teachRes).mkdir(workName)) {
        const int error = errno;
        log->logError("export create %s folder faile error code = %d", teachRes.toUtf8().constData(), error);
        return 4;
    }
    QFile index(QDir(workFolder).filePath(QLatin1String(kIndexName)));
    if (!index.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        dirs->clearTmpDir(workFolder, true);
        return 3;
    }

    // Pages in ascending order, so the pictures are numbered the same way on every run.
    QList<int> pageOrder = pages.keys();
    std::sort(pageOrder.begin(), pageOrder.end());
    int number = 1;
    for (const int page : pageOrder) {
        for (QString json : pages.value(page)) {
            if (!exprotTeachParseJson(json, workFolder, number)) {
                index.close();
                dirs->clearTmpDir(workFolder, true);
                d->filesToPack.clear();
                return 5;
            }
            ++number;
            index.write(QByteArray::number(page) + '-' + json.toUtf8() + "\r\n");
        }
    }
    index.close();
    // A short write would pack an index that silently lacks pictures.
    if (index.error() != QFileDevice::NoError) {
        log->logError("teaching index %s cannot be written", index.fileName().toUtf8().constData());
        dirs->clearTmpDir(workFolder, true);
        d->filesToPack.clear();
        return 3;
    }
    d->filesToPack.append(index.fileName());

    const bool packed = JlCompress::compressFiles(archive, d->filesToPack);
    dirs->clearTmpDir(workFolder, true);
    log->logError("delete tmpDir = %s", workFolder.toUtf8().constData());
    d->filesToPack.clear();
    return packed ? 0 : 1;
}

bool VlotechExport2Import::exprotTeachParseJson(QString& json, const QString& workFolder, int number)
{
    rapidjson::Document document;
    if (!VloItemJson::parse(json.toUtf8().toStdString(), document) || !VloItemJson::hasImage(document))
        return false;

    rapidjson::Value& images = document["Image"];
    if (images.IsArray() && !images.Empty()) {
        rapidjson::Value& first = images[0];
        QString source;
        if (first.IsObject() && first.HasMember("n") && first["n"].IsString())
            source =
                QString::fromUtf8(first["n"].GetString(), static_cast<int>(first["n"].GetStringLength()));
        // The suffix of the picture's own file name; a name without one gives a bare number.
        const QString suffix = QFileInfo(fileNamePart(source)).suffix();
        const QString name =
            suffix.isEmpty() ? QString::number(number) : QString::number(number) + '.' + suffix;
        const QString destination = QDir(workFolder).filePath(name);

        // Only a regular file is copied: reading a pipe or a device named by a stored item would
        // hang the lesson.
        QFile file(source);
        const bool regular = !source.isEmpty() && QFileInfo(source).isFile();
        if (!regular || !file.copy(destination)) {
            VloLog* log = VloLog::instance();
            log->logError("copy file source:%s dest: %s", source.toUtf8().constData(),
                          destination.toUtf8().constData());
            log->logError("copy file failed %d", regular ? static_cast<int>(file.error())
                                                         : static_cast<int>(QFileDevice::OpenError));
            return false;
        }
        const QByteArray bareName = name.toUtf8();
        first["n"].SetString(bareName.constData(), static_cast<rapidjson::SizeType>(bareName.size()),
                             document.GetAllocator());
        d->filesToPack.append(destination);
    }
    json = QString::fromStdString(VloItemJson::write(document));
    return true;
}

bool VlotechExport2Import::improtTeachFile(const QString& path, int& highestPage)
{
    VloDirMgr* dirs = VloDirMgr::instance();
    const QString teachRes = dirs->getTeachResPath();
    if (teachRes.isEmpty()) {
        VloLog::instance()->logError("create teachrespath fail");
        return false;
    }
    const QString folderName = QString::fromStdString(newUuid());
    const QString folder = QDir(teachRes).filePath(folderName);
    if (!QDir(teachRes).mkdir(folderName))
        return false;
    if (!VloSafeUnzip::extract(path, folder)) {
        dirs->clearTmpDir(folder, true);
        return false;
    }

    useUtf8Locale();
    QFile index(QDir(folder).filePath(QLatin1String(kIndexName)));
    const QByteArray archive = path.toUtf8();
    VloLog* log = VloLog::instance();
    const auto refuse = [&] {
        index.close();
        dirs->clearTmpDir(folder, true);
        return false;
    };
    if (!index.open(QIODevice::ReadOnly)) {
        log->logError("teaching file %s holds no readable \"%s\"", archive.constData(), kIndexName);
        return refuse();
    }
    if (index.size() > kMaxIndexSize) {
        log->logError("teaching file %s: its index of %lld bytes is larger than %lld bytes",
                      archive.constData(), static_cast<long long>(index.size()),
                      static_cast<long long>(kMaxIndexSize));
        return refuse();
    }
    // The whole index is read before anything is stored: a file that names a page beyond the
    // lesson's reach is refused as a whole.
    QVector<QPair<int, QString>> lines;
    while (!index.atEnd()) {
        const QString line = QString::fromUtf8(withoutLineEnd(index.readLine()));
        const int dash = line.indexOf(QLatin1Char('-'));
        if (dash < 0)
            continue;
        const int page = line.left(dash).toInt();
        if (page > kMaxImportPage) {
            log->logError("teaching file %s names page %d, beyond the last page %d", archive.constData(),
                          page, kMaxImportPage);
            return refuse();
        }
        if (lines.size() == kMaxImportLines) {
            log->logError("teaching file %s: its index holds more than %d lines", archive.constData(),
                          kMaxImportLines);
            return refuse();
        }
        lines.append({page, line.mid(dash + 1)});
    }
    index.close();

    // The folder stays: the board loads the pictures from it until the services stop.
    highestPage = 1;
    for (const QPair<int, QString>& line : qAsConst(lines)) {
        const int page = line.first;
        highestPage = std::max(highestPage, page);
        if (!parseJson(line.second))
            continue;

        // A line whose picture was not unpacked (left out of the archive or refused) would put a
        // trail on the board that no later export could copy.
        const QString image = QDir(folder).filePath(d->image.path);
        if (d->image.path.isEmpty() || !QFileInfo(image).isFile()) {
            VloLog::instance()->logError("teaching file %s: page %d names the missing picture \"%s\"",
                                         path.toUtf8().constData(), page, d->image.path.toUtf8().constData());
            continue;
        }
        tagTrails* trail = new tagTrails;
        trail->Trail_Type = TRAIL_TYPE_IMAGE;
        trail->Page_Index = page;
        trail->Trail_Data = createJson(image);
        ISyncSaveTrails::instance()->saveNoteTrail(trail);
    }
    waitForTrailSaves();
    return true;
}

bool VlotechExport2Import::parseJson(const QString& json)
{
    rapidjson::Document document;
    if (!VloItemJson::parse(json.toUtf8().toStdString(), document) || !VloItemJson::hasImage(document))
        return false;
    if (const rapidjson::Value* element = VloItemJson::firstImageElement(document)) {
        VloItemJson::ImageFields read = d->image;
        const unsigned found =
            VloItemJson::readImageElement(*element, read, VloItemJson::CoordinateRule::AnyNumber);
        if (found & VloItemJson::IMAGE_MEMBER_N)
            read.path = fileNamePart(read.path);
        d->image = read;
    }
    return true;
}

std::string VlotechExport2Import::createJson(const QString& imagePath) const
{
    VloItemJson::ImageFields image = d->image;
    image.path = imagePath;
    return VloItemJson::writeImage(image);
}
