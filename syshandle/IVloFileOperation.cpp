/*
 * Builds a handwriting file's path level by level with VloHandwritingPath and reads the text
 * stored there. readStudentHandwriteData tests each level before adding the next, so its result
 * code tells which one was missing, while isStuHandWriteExist builds the same path and tests only
 * its end. Both start at getKnowledgeRootDir, which creates the root folder when needed. The
 * reading itself goes through readFile, which relies on openFile to admit regular files only and
 * on getFileSize to limit its buffer.
 */
#include "IVloFileOperation.h"

#include "VloAppDir.h"
#include "VloHandwritingPath.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Handwriting files start with a four-character flag that the reader skips unread.
constexpr uint64_t kFlagSize = 4;

// Lets FilePtr close the stream on each early return of readFile.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Adds the separator itself, so the path passed in must not end with a slash. The file name is
// appended the same way as a folder.
void appendFolder(std::string& path, const QString& name)
{
    path += '/';
    path += name.toStdString();
}
} // namespace

bool IVloFileOperation::isDirExist(const char* path)
{
    return path && ::access(path, F_OK) == 0;
}

bool IVloFileOperation::isFileExist(const char* path)
{
    // A FIFO, socket or device is no file to read: opening a FIFO would wait for a writer.
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts as a file.
    return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

int IVloFileOperation::createDir(const char* path)
{
    if (!path)
        return -1;
    if (isDirExist(path))
        return 0;
    // mkdir makes a single level, so the parent folder must already exist.
    return ::mkdir(path, 0777) == 0 ? 0 : -1;
}

int IVloFileOperation::getKnowledgeRootDir(std::string& root)
{
    root = VloHandwritingPath::rootDir(VloAppDir::path()).toStdString();
    return createDir(root.c_str()) == 0 ? 0 : -1;
}

bool IVloFileOperation::isStuHandWriteExist(int knowledgeId, int deviceId)
{
    std::string path;
    // The result can be ignored here: path is filled in before the folder is made, and without a
    // root the final test gives false.
    getKnowledgeRootDir(path);
    appendFolder(path, VloHandwritingPath::firstFolder(knowledgeId));
    appendFolder(path, VloHandwritingPath::secondFolder(knowledgeId));
    appendFolder(path, VloHandwritingPath::fileName(knowledgeId, deviceId));
    return isFileExist(path.c_str());
}

int IVloFileOperation::readStudentHandwriteData(const int& knowledgeId, const int& deviceId,
                                                std::string& json)
{
    // An exception, such as a failed allocation, ends as ReadFailed and does not reach the caller.
    try {
        std::string path;
        if (getKnowledgeRootDir(path) == -1)
            return ReadNoRoot;
        appendFolder(path, VloHandwritingPath::firstFolder(knowledgeId));
        if (!isDirExist(path.c_str()))
            return ReadNoFirstFolder;
        appendFolder(path, VloHandwritingPath::secondFolder(knowledgeId));
        if (!isDirExist(path.c_str()))
            return ReadNoSecondFolder;
        appendFolder(path, VloHandwritingPath::fileName(knowledgeId, deviceId));
        if (!isFileExist(path.c_str()))
            return ReadNoFile;
        if (GetEncryptMode() == 0) {
            uint64_t length = 0;
            readFile(path.c_str(), json, kFlagSize, length, nullptr, true);
        }
        return ReadOk;
    } catch (...) {
        return ReadFailed;
    }
}

unsigned IVloFileOperation::readFile(const char* path, std::string& out, uint64_t offset, uint64_t& length,
                                     const char* codec, bool byteMode)
{
    if (!path || !*path)
        return 0;
    FilePtr file(openFile(path, byteMode ? "rb" : "r", codec));
    if (!file)
        return 0;
    const uint64_t size = getFileSize(file.get());
    if (length == 0)
        length = size;
    // Never allocates more than the file holds past the offset, whatever length asks for.
    const uint64_t available = size > offset ? size - offset : 0;
    // For a 10-byte file read from offset 4 with length 0, length becomes 10, available is 6, and
    // 6 bytes are read.
    const uint64_t wanted = std::min(length, available);
    // The count is returned as unsigned, so a larger read is refused and not cut short.
    if (wanted == 0 || wanted > std::numeric_limits<unsigned>::max())
        return 0;
    if (::fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return 0;

    std::vector<char> buffer(static_cast<size_t>(wanted));
    const size_t count = std::fread(buffer.data(), 1, buffer.size(), file.get());
    if (count > 0) {
        size_t text = 0;
        while (text < count && buffer[text] != '\0')
            ++text;
        out.assign(buffer.data(), text);
    }
    // Counts the bytes read, not the text kept: six bytes with a zero in third place give a
    // two-character out and return 6.
    return static_cast<unsigned>(count);
}

int IVloFileOperation::GetEncryptMode()
{
    return 0;
}

FILE* IVloFileOperation::openFile(const char* name, const char* mode, const char* codec)
{
    if (!name || !mode)
        return nullptr;
    // Opened without waiting, so a FIFO in a file's place cannot block the caller; only a regular
    // file is read (a folder or a device has no meaningful size).
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    FILE* file = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        file = ::fdopen(fd, mode);
    // Until fdopen succeeds the descriptor is still owned here; afterwards fclose releases it
    // together with the stream.
    if (!file)
        ::close(fd);
    return file;
}

uint64_t IVloFileOperation::getFileSize(FILE* file)
{
    if (!file)
        return std::numeric_limits<uint64_t>::max();
    const off_t here = ::ftello(file);
    ::fseeko(file, 0, SEEK_END);
    // ftello gives -1 on failure, which is turned into size 0 below, so readFile then reads
    // nothing.
    const off_t end = ::ftello(file);
    ::fseeko(file, here, SEEK_SET);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}
