#pragma once

#include "VloSysHandleGlobal.h"

// Starts the services of the classroom program: creates the storage engine (which opens both
// database files), hands it to the storage facade and the class model, loads the classes and
// empties the thumbnail folder. Returns 0.
VLO_SYSHANDLE_EXPORT int initVloHandle();

// Stops them: lets the trail-save thread store what is queued (waiting at most ten seconds, and
// not at all when a finish of it was asked for already; then what is still queued is dropped)
// and stops it, waiting at most a second (not at all after such a finish); deletes the storage
// engine (unless the thread is still inside it: ISyncSaveTrails::isWorkerRunning() then, and the
// process must end without its exit handlers, which would tear the engine's libraries down under
// the thread), removes the teaching-resource folder and empties the thumbnail and conversion
// folders. Returns 0.
VLO_SYSHANDLE_EXPORT int uninitVloHandle();
