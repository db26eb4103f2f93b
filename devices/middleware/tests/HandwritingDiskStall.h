#pragma once

// Makes the disk stall for one pen's handwriting files in a test program: while stalled, the call
// that puts such a file in place (a new file is linked from an unnamed one, an existing one
// replaced by a rename) waits until released, as on a disk that stopped answering. The test
// program defines linkat() and rename() for this and must export them
// (-Wl,--export-dynamic-symbol=linkat and =rename), so that they come first for Qt too.
namespace HandwritingDiskStall {

// Holds the files "<K>_<deviceId>.tmp" from now on.
void stall(int deviceId);
// Lets every held call go on and holds no more.
void release();
// Calls waiting now.
int held();

} // namespace HandwritingDiskStall
