#pragma once

#include "VloStorageDefine.h"
#include "VloStorageGlobal.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CHistoryStorageMgr;
class CSQLite3DB;

// The storage engine: notes and their trails page by page, classes and students in
// "storage.dat", and the history queries over "studata.dat", both opened with their keys in the
// application folder.
//
// Every method catches the database errors of its statements, keeps the error's text (see
// getErrorInfo) and returns false. One lock serialises the public operations, so the GUI thread
// and the trail-save thread may share one engine.
class VLO_STORAGE_EXPORT CStorageInterface
{
public:
    // Opens both files; a failure leaves that connection unusable and every later method on it
    // returns false.
    CStorageInterface();
    ~CStorageInterface();
    CStorageInterface(const CStorageInterface&) = delete;
    CStorageInterface& operator=(const CStorageInterface&) = delete;

    // The text of the last database error a method caught; empty until one was caught.
    std::string getErrorInfo();
    // Owned by the engine; bound to the "studata.dat" connection.
    CHistoryStorageMgr* getHistoryMgr();

    // Notes, pages and trails.
    bool saveSinglenTrail(const tagTrails* trail);
    // Applies the records in their order as one transaction: all of them, or none when any one
    // fails (an unknown operation, a database error, a null record). The records stay the
    // caller's. An empty batch succeeds at once.
    bool saveTrailBatch(const std::vector<const tagTrails*>& trails);
    bool getNoteTrails(std::vector<tagTrails>& trails, int page);
    bool insertNotePage(int page);
    bool deleteNotePage(const int& noteId, const int& page);
    bool deleteNotePageContent(const int& noteId, const int& page);
    bool deleteNotePageTrails(const int& noteId, const int& page);
    bool deleteNotePageImage(const int& noteId, const int& page);
    bool deleteTrails();
    bool getTeachData(std::map<int, std::vector<std::string>>& pages);
    bool deleteTeachTrails();
    bool getNotePageCount(int& count);
    bool saveNoteTrails(const int& noteId, const std::vector<tagTrails>& trails, int page, bool replace);
    bool createNote(tagNote& note);
    bool updateNote(const tagNote& note);
    bool getNoteList(std::vector<tagNote>& notes);
    bool deleteNote(const int& noteId);

    // Classes, students and the installation key.
    bool getAllClassInfo(std::vector<sClassInfo>& classes);
    bool getClassStudentInfo(int classId, std::set<sStudentInfo>& students);
    // rows: the caller's row number -> (device number, group number, student name) texts.
    bool importClassInfo(int& classId, const std::string& className,
                         const std::map<int, std::vector<std::string>>& rows);
    bool deleteClass(int classId);
    bool getAppUniqueKey(std::string& key);

private:
    bool openDataBase();
    bool openSubDataBase();
    bool createTable();
    bool checkVersion();
    void closeDataBase();
    void closeSubDataBase();

    template <class Body> bool guarded(bool transaction, Body&& body);

    std::mutex m_mutex;
    bool m_newFile = false;
    std::unique_ptr<CSQLite3DB> m_db;
    std::unique_ptr<CSQLite3DB> m_subDb;
    std::string m_lastError;
    // Why the tables of a new "storage.dat" could not be made; empty when they were.
    std::string m_schemaError;
    std::unique_ptr<CHistoryStorageMgr> m_historyMgr;
};
