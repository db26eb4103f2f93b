#include "VloSingleInstance.h"

VloSingleInstance::VloSingleInstance(const QString& key) : m_segment(key) {}

bool VloSingleInstance::acquire()
{
    // Attaching and detaching once removes a segment that no live process holds any more.
    {
        QSharedMemory probe(m_segment.key());
        if (probe.attach())
            probe.detach();
    }
    return m_segment.create(1, QSharedMemory::ReadWrite);
}
