/*
 * Measures how far this process's peak resident size rises above a starting size; without a
 * successful start(), peakGrowthKb() gives -1.
 */
#include "VloResidentMemory.h"
#include "VloProcStat.h"

#include <QByteArray>
#include <QFile>

bool VloResidentMemory::start()
{
    // "5" resets the peak resident size (VmHWM) to the present one.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        return false;
    // The write is buffered, so closing carries out the reset before the size is read.
    refs.close();
    m_startKb = statusKb("VmRSS");
    return m_startKb >= 0;
}

long VloResidentMemory::peakGrowthKb() const
{
    const long peak = statusKb("VmHWM");
    return peak < 0 || m_startKb < 0 ? -1 : peak - m_startKb;
}

long VloResidentMemory::statusKb(const char* field)
{
    return long(VloProcStat::statusKb(QStringLiteral("/proc/self/status"), field));
}
