#pragma once

#include "VloSysHandleGlobal.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Students' handwriting files under the application folder's "storage" tree, and the plain file
// helpers that read them. Paths are 8-bit (UTF-8) texts. No state: every operation is static and
// runs on its caller's thread.
class VLO_SYSHANDLE_EXPORT IVloFileOperation
{
public:
    // Result codes of readStudentHandwriteData.
    enum ReadResult
    {
        ReadOk = 0,
        ReadNoFile = -1,
        ReadNoRoot = -1002,
        ReadNoFirstFolder = -1008,
        ReadNoSecondFolder = -1009,
        ReadFailed = -1019,
    };

    static bool isDirExist(const char* path);
    static bool isFileExist(const char* path);
    // The root of the storage tree into root; creates the folder when it is missing.
    // 0 when it exists or was made, -1 when making it failed.
    static int getKnowledgeRootDir(std::string& root);
    static bool isStuHandWriteExist(int knowledgeId, int deviceId);
    // The file's JSON text (from byte 4 up to the end or a first zero byte) into json; one of the
    // ReadResult codes.
    static int readStudentHandwriteData(const int& knowledgeId, const int& deviceId, std::string& json);
    // Reads from offset: at most length bytes, or to the end of the file when length is 0 (then
    // length becomes the file's size). out becomes the bytes read up to a first zero byte and is
    // left alone when nothing was read. Returns the number of bytes read.
    // codec names the encoding of path and mode ("UTF-8" or the system's); both are UTF-8 here.
    static unsigned readFile(const char* path, std::string& out, uint64_t offset, uint64_t& length,
                             const char* codec, bool byteMode);
    // 0: handwriting files are stored plain, after their four-byte flag "0000".
    static int GetEncryptMode();

private:
    // -1 for a null path, 0 when the folder exists or was made, -1 when making it failed.
    static int createDir(const char* path);
    static FILE* openFile(const char* name, const char* mode, const char* codec);
    // The largest value for a null file.
    static uint64_t getFileSize(FILE* file);
};
