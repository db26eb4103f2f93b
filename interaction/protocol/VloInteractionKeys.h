#pragma once

#include <QString>

// Constants both the classroom program and the interaction program must agree on.
namespace VloInteractionKeys {

// Shipped value of the `LaunchToken` setting of "vellopen.ini" (36 characters, GUID form).
inline constexpr char kLaunchTokenDefault[] = "936EA93B-1D64-4D68-88A2-A730D7C856AC";

// Key of the shared-memory block through which vote results travel to the classroom program.
inline constexpr char kVoteBlockKey[] = "3D619A5A-5E01-4772-9522-5713D3F99464";

// One packed vote_multi record: 260-byte title, flag byte, 60 slots of 6 answer bytes.
inline constexpr int kVoteBlockSize = 621;

// Window title by which the parent finds the child's top-level window.
inline constexpr char kChildWindowTitle[] = "Interaction";

// The launch token in use: the `LaunchToken` setting, or the shipped value when it is empty.
// It is a secret shared by the two programs: never log it.
QString launchToken();

} // namespace VloInteractionKeys
