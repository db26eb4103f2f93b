#pragma once

// A child program of the suite ends with the program that started it, however that one ends
// (killed, crashed, a session that logs out): the kernel sends the child a signal when its parent
// dies (PR_SET_PDEATHSIG). The parent names itself in the environment, because a parent that died
// before the child asked is no longer its parent by then: the child must know whom to expect.
namespace VloParentDeath {

// The environment variable that carries the parent's process id to its children.
inline constexpr char kParentVariable[] = "VLO_PARENT_PID";

// Names this process as the parent of every child it starts from now on.
void announce();

// Asks for `signal` when the parent dies, the parent being the one the environment names (else
// the parent at this call). False when that parent has died already: the caller ends at once.
// Call it first thing in main, before anything could depend on the parent.
bool follow(int signal);

} // namespace VloParentDeath
