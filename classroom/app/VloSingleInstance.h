#pragma once

#include <QSharedMemory>

// Keeps one copy of a program running: the first copy creates and holds a one-byte named
// shared-memory segment for its whole life; a later copy fails to create it and knows another
// copy runs.
class VloSingleInstance
{
public:
    explicit VloSingleInstance(const QString& key);

    // True when this process now holds the segment. A segment left behind by a copy that
    // crashed is cleared first, so it never blocks a start.
    bool acquire();

private:
    QSharedMemory m_segment;
};
