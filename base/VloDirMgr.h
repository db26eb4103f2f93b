#pragma once

#include "Singleton.h"
#include "VloSysBaseGlobal.h"

#include <QString>

// Where the classroom side keeps its working files: a data root named by `fileSavePath` in
// "vellopen.ini", and below it the conversion, test-paper, thumbnail and teaching-resource
// folders, created on demand. Used from the GUI thread only.
class VLO_SYSBASE_EXPORT VloDirMgr : public Singleton<VloDirMgr>
{
    friend class Singleton<VloDirMgr>;

public:
    QString getConvertPath();
    QString getTestPaperConvertPath();
    QString getNoteThumbnailPath();
    // Empty when the folder cannot be created.
    QString getTeachResPath();
    QString getTeachConvertPath();

    // The document's conversion folder (named by its MD5, returned in md5), emptied of plain
    // files when it exists, created otherwise; ends with "/".
    QString createConvertDir(const QString& file, QString& md5);
    QString createTestPaperConvertDir(const QString& file, QString& md5);
    // Replaces path by the document's conversion folder; true when that folder exists.
    bool fileIsConvert(QString& path);

    bool copyFile(const QString& source, const QString& target);
    QString getFileNameSuffixUpper(const QString& fileName);
    // Empties a folder tree (removing sub-folders) and, with removeSelf, the folder itself.
    // An empty path does nothing, and symbolic links are removed, never followed.
    void clearTmpDir(const QString& folder, bool removeSelf);

protected:
    VloDirMgr() = default;
    ~VloDirMgr() = default;

private:
    QString getAppPath();
    QString cachedFolder(QString& cache, const QString& parent, const QString& name, bool* created);
    QString createDocumentDir(const QString& parent, const QString& file, QString& md5);

    QString m_convertPath;
    QString m_testPaperPath;
    QString m_thumbnailPath;
    QString m_teachResPath;
};

VLO_SINGLETON_EXTERN(VloDirMgr)
