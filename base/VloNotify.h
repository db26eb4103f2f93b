#pragma once

#include "VloSysBaseGlobal.h"

// Channels of the process-wide notify registry.
enum NotifyType {
    NOTIFY_TYPE_COMMON = 0,    // general events: the code names the event
    NOTIFY_TYPE_MASS_DATA = 1, // pen samples: the code is the pen node
};

// A listener: (event code, event data valid during the call only, listener's own pointer).
typedef void (*NotifyCallback)(int code, void* data, void* user);

// Appends (callback, user) to the channel's list; duplicates are kept and called twice.
VLO_SYSBASE_EXPORT void AddNotify(NotifyType type, NotifyCallback callback, void* user);
// Removes every (callback, user) pair from every channel. When it returns, no call of a removed
// pair is running any more.
VLO_SYSBASE_EXPORT void DeleteNotify(NotifyCallback callback, void* user);
VLO_SYSBASE_EXPORT void DeleteAllNotify();
// Calls the channel's listeners on this thread, in registration order. Listeners must not
// register or remove listeners; firing again from inside a listener is allowed.
VLO_SYSBASE_EXPORT void ExecNotify(NotifyType type, int code, void* data);
VLO_SYSBASE_EXPORT void ExecNotifyMassData(int node, void* sample);
