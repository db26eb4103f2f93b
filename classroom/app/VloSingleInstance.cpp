#include "VloSingleInstance.h"

#include "VloSharedSegment.h"

VloSingleInstance::VloSingleInstance(const QString& key) : m_segment(key) {}

bool VloSingleInstance::acquire()
{
    // Segments that no live process holds any more are removed on the way.
    return VloSharedSegment::create(m_segment, 1);
}
