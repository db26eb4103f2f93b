#pragma once

// Events the receiver device fires on NOTIFY_TYPE_COMMON, and the records it builds for them.
// Pen samples go out on NOTIFY_TYPE_MASS_DATA with the node as the code and the driver's 8-byte
// pen_info as data. Data pointers are valid only during the firing call.

#include "VelloDeviceDefine.h"

#include <cstddef>
#include <cstdint>

enum eDeviceNotifyCode : int
{
    NOTIFY_DEVICE_CHANGED = 0,  // device_changed_info
    NOTIFY_GATEWAY_STATUS = 1,  // the 32-bit status value
    NOTIFY_ONLINE_STATUS = 2,   // the driver's 60 online bytes (may be null)
    NOTIFY_VOTE_ANSWER = 3,     // vote_answer_info
    NOTIFY_DEVICE_INFO = 4,     // the driver's st_device_info
    NOTIFY_EXIT_VOTE = 5,       // the driver's 60 answer bytes (may be null)
    NOTIFY_EXIT_VOTE_MULTI = 6, // the driver's st_option_packet
    NOTIFY_SET_DEVICE_NUM = 7,  // st_device_info: zeros but customid, classid and deviceid
    NOTIFY_MASS_SHOW_PAGE = 8,  // show_page_info
};

#pragma pack(push, 1)

// A receiver plugged in (plugged 1) or removed (0), with its USB product id.
struct device_changed_info
{
    uint8_t plugged;
    int32_t productId;
};

// One pen's single-choice answer.
struct vote_answer_info
{
    int32_t node;
    int32_t answer;
};

// The page a pen shows: the node's low byte, then the pen's two page bytes (current page; page
// count in bits 0-5).
struct show_page_info
{
    uint8_t node;
    page_info page;
};

#pragma pack(pop)

static_assert(sizeof(device_changed_info) == 5 && offsetof(device_changed_info, productId) == 1,
              "device_changed_info layout");
static_assert(sizeof(vote_answer_info) == 8, "vote_answer_info layout");
static_assert(sizeof(show_page_info) == 3, "show_page_info layout");
