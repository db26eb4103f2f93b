#pragma once

// Records and enumerations that cross the pen receiver driver's boundary. Little-endian,
// byte-packed; the classroom-side libraries and the device middleware share these definitions.

#include <cstddef>
#include <cstdint>

enum eDeviceType : int32_t {
    Unknow = 0,
    Kestrel_A = 1,
    Marlin = 2,
    Marlin_Max = 3,
    Kestrel_B = 4,
    Marlin_Max_Two = 5,
    Heron_S1 = 6,
    Marlin_Duo = 7,
    Wren_Half = 8,
    Gateway = 9,
    Dongle = 10,
    Wren_Full = 11,
    Heron_S2 = 12,
    Osprey = 13,
    // Further receiver models without a display name.
    DeviceType20 = 20,
    DeviceType30 = 30,
    DeviceType35 = 35,
};

// The receiver model behind a USB product id; Unknow for one the driver does not know.
inline eDeviceType deviceTypeOfProduct(int productId)
{
    switch (productId) {
    case 0x5001:
        return Dongle;
    case 0x6001:
        return Gateway;
    case 0x6002:
        return Heron_S1;
    case 0x6003:
        return Heron_S2;
    case 0x7806:
        return Kestrel_B;
    default:
        return Unknow;
    }
}

// 0: a receiver was plugged in; any other value: a receiver was removed.
enum eDeviceStatus : int32_t {
    DeviceIn = 0,
    DeviceOut = 1,
};

// The receiver's state, passed through as a number. Values the classroom side reads:
enum eGatewayStatus : int32_t {
    GatewayIdle = 1,         // no activity running
    GatewayVote = 2,         // a vote running
    GatewayWrite = 3,        // a write round running
    GatewaySelect = 6,       // a multiple-choice round running
    GatewayAnswer = 7,       // an answer round running
};

// Numbers passed through unread.
enum eQuaselError : int32_t {};
enum eDongleStatus : int32_t {};
enum eNodeMode : int32_t {};
enum eSlaveError : int32_t {};

#pragma pack(push, 1)

// One pen sample: x along the page's 22600 side, y along its 16650 side; state non-zero while
// the pen writes.
typedef struct pen_info {
    uint16_t reserved;
    uint16_t x;
    uint16_t y;
    uint16_t state;
} PEN_INFO;

// The page shown on a pen: current page, and the page count in bits 0-5 of the second byte.
typedef struct page_info {
    uint8_t current;
    uint8_t count;
} PAGE_INFO;

// Receiver information: firmware version bytes, then the device-number triple.
typedef struct st_device_info {
    uint8_t version[4];
    uint8_t customid;
    uint8_t classid;
    uint8_t deviceid;
    uint8_t reserved[8];
} ST_DEVICE_INFO;

// One node's multiple-choice answer: node index 0..59, up to six option characters (0 = none).
typedef struct st_option_packet {
    uint8_t node;
    uint8_t options[6];
} ST_OPTION_PACKET;

constexpr int kVoteTitleSize = 260;
constexpr int kVoteNodeCount = 60;
constexpr int kVoteAnswerSize = 6;

// The 621-byte vote block: title (zero-terminated, empty for the current untitled vote), a flag
// (1: the block only reports that results exist), then six answer bytes per pen, pen n (1..60)
// in row n - 1.
typedef struct vote_multi {
    char title[kVoteTitleSize];
    uint8_t flag;
    uint8_t answers[kVoteNodeCount][kVoteAnswerSize];
} VOTE_MULTI;

#pragma pack(pop)

static_assert(sizeof(pen_info) == 8, "pen_info is 8 bytes");
static_assert(offsetof(pen_info, x) == 2 && offsetof(pen_info, y) == 4 && offsetof(pen_info, state) == 6,
              "pen_info field offsets");
static_assert(sizeof(page_info) == 2, "page_info is 2 bytes");
static_assert(sizeof(st_device_info) == 15, "st_device_info is 15 bytes");
static_assert(offsetof(st_device_info, customid) == 4 && offsetof(st_device_info, classid) == 5 &&
                  offsetof(st_device_info, deviceid) == 6,
              "st_device_info field offsets");
static_assert(sizeof(st_option_packet) == 7 && offsetof(st_option_packet, options) == 1,
              "st_option_packet layout");
static_assert(sizeof(vote_multi) == 621, "vote_multi is 621 bytes");
static_assert(offsetof(vote_multi, flag) == 260 && offsetof(vote_multi, answers) == 261,
              "vote_multi field offsets");
static_assert(sizeof(eDeviceType) == 4 && sizeof(eGatewayStatus) == 4, "enums are 32-bit");
