#pragma once

// Records that travel between the storage engine and the rest of the classroom side. Plain
// structures, usable without linking the engine. Texts are byte strings (UTF-8).

#include <cstdint>
#include <string>

// One note (one lesson).
struct tagNote
{
    int32_t NoteID = 0;
    std::string NoteName;
    int16_t NoteReserved1 = 0;
    int16_t NoteReserved2 = 0;
    std::string NoteReservedText;
    int32_t NoteDeviceType = 4;
    int32_t NoteOrientation = 0;
    std::string NoteTime;
};

// What saveSinglenTrail does with a trail record.
enum TrailOperation : int32_t
{
    TRAIL_OPERATION_INSERT = 0,
    TRAIL_OPERATION_UPDATE = 1,
    TRAIL_OPERATION_DELETE = 2,
};

// Kinds of stored trails.
enum TrailType : int32_t
{
    TRAIL_TYPE_PEN = 0,
    TRAIL_TYPE_IMAGE = 1,
    TRAIL_TYPE_ERASER = 2,
};

// One trail: one canvas item of one page. A record handed to the trail-save thread belongs to
// it from then on and is freed there.
struct tagTrails
{
    int32_t Note_ID = 0;
    int32_t Trail_ID = 0;
    int32_t Trail_Type = 0;
    std::string Trail_Data; // canvas item JSON
    std::string Trail_StartTime;
    std::string Trail_EndTime;
    std::string Trail_Color;
    int32_t Page_Index = 1;
    int32_t Trail_Operation = 0;
    uint32_t Trail_Unique = 0; // the item's unique key
};

struct sClassInfo
{
    int32_t ClassID;
    std::string ClassName;
};

// A student; sets of students order by device number compared as unsigned numbers.
struct sStudentInfo
{
    int32_t DeviceId;
    int32_t GroupId;
    std::string StudentName;

    bool operator<(const sStudentInfo& other) const
    {
        return static_cast<uint32_t>(DeviceId) < static_cast<uint32_t>(other.DeviceId);
    }
};

struct sSubjectInfo
{
    int32_t ID;
    int32_t ClassID;
    std::string SubjectName;
    std::string SubjectDate;
};

struct sKnowledgeInfo
{
    int32_t ID;
    int32_t SubjectID;
    std::string KnowledgeName;
    std::string KnowledgeDate;
};

// What to delete from a page.
enum CanvasItemType : int32_t
{
    CANVAS_ITEM_PEN = 0,    // drawn strokes (trail kinds 0 and 2)
    CANVAS_ITEM_IMAGE = 1,  // images (kind 1)
    CANVAS_ITEM_ERASER = 2, // drawn strokes, as CANVAS_ITEM_PEN
    CANVAS_ITEM_ALL = 3,    // everything on the page
};
