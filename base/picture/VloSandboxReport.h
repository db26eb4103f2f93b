#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cerrno>

// The decoder's first message: a magic, then one word saying which parts of its sandbox hold
// and, for each part that does not, the errno that stopped it. The caller warns from it once;
// it must not blame the kernel for a part the kernel has but that failed for another reason.
namespace VloSandboxReport {

enum Part : quint32
{
    kNoNewPrivileges = 1,
    kLandlock = 2,
    kSeccomp = 4,
    kCapabilities = 8,
    kWhole = 15,
};

// The steps of the capability drop that did not hold, in the bits above kCapabilities: a
// capability left in the bounding set by a process that could have taken it out, one left in the
// ambient set, and the process's own sets (permitted, effective, inheritable) not emptied.
enum CapabilityStep : quint32
{
    kBoundingSetKept = 16,
    kAmbientSetKept = 32,
    kOwnSetsKept = 64,
};

// The errno a part's code reports when the kernel lacks it (not built in, or switched off).
constexpr int kLacking = ENOSYS;

constexpr int kBytes = 12;

// The word of a part that did not hold for `error` (kLacking where the kernel lacks the part); a
// part that holds is its own bit.
quint32 failed(Part part, int error);

QByteArray message(quint32 word);
// The word of a whole message (into `word` when given); false when `bytes` is not one.
bool read(const QByteArray& bytes, quint32* word = nullptr);

// The one line a program logs for a sandbox that does not hold whole; empty when it does.
QString warning(quint32 word);

} // namespace VloSandboxReport
