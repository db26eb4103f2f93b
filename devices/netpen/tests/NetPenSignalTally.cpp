#include "NetPenSignalTally.h"
#include "RClientHandle.h"
#include "RTcpServer.h"

#include <QMetaMethod>
#include <QMutex>
#include <QSet>

#include <atomic>

// QtCore's hook for watching every signal emitted, on whichever thread; the test library's signal
// dump uses it too.
struct QSignalSpyCallbackSet
{
    typedef void (*BeginCallback)(QObject* caller, int signal_or_method_index, void** argv);
    typedef void (*EndCallback)(QObject* caller, int signal_or_method_index);
    BeginCallback signal_begin_callback, slot_begin_callback;
    EndCallback signal_end_callback, slot_end_callback;
};
void Q_DECL_IMPORT qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callback_set);

namespace {

std::atomic<int> emitted{0};
std::atomic<int> passedOn{0};
std::atomic<int> peakWaiting{0};
std::atomic<int> peakAlive{0};
QMutex aliveMutex;
QSet<QObject*> aliveConnections;

void raise(std::atomic<int>& peak, int value)
{
    for (int seen = peak.load(); value > seen && !peak.compare_exchange_weak(seen, value);) {
    }
}

// The hook numbers signals among the signals of the class and its bases, not among all methods.
int signalIndex(const QMetaObject& type, int methodIndex)
{
    int index = 0;
    for (int method = 0; method < methodIndex; ++method)
        index += type.method(method).methodType() == QMetaMethod::Signal ? 1 : 0;
    return index;
}

bool isPenSignal(const QObject* caller, const QMetaObject& type, int index)
{
    static const int handleSignals =
        signalIndex(RClientHandle::staticMetaObject, RClientHandle::staticMetaObject.methodOffset());
    static const int serverSignals =
        signalIndex(RTcpServer::staticMetaObject, RTcpServer::staticMetaObject.methodOffset());
    return caller->metaObject() == &type &&
           index >= (&type == &RClientHandle::staticMetaObject ? handleSignals : serverSignals);
}

int offLineSignal(const QMetaObject& type)
{
    return signalIndex(type, type.indexOfSignal("sigDeviceOffLine(QString)"));
}

void signalBegins(QObject* caller, int index, void**)
{
    // Going off line is a connection's, not a frame's: one a connection, which the server's queue
    // leaves out (it bounds what frames give the host), and which a host that is behind may hold
    // by the hundred while connections come and go.
    static const int serverOffLine = offLineSignal(RTcpServer::staticMetaObject);
    static const int handleOffLine = offLineSignal(RClientHandle::staticMetaObject);
    if (isPenSignal(caller, RTcpServer::staticMetaObject, index)) {
        if (index != serverOffLine)
            ++passedOn;
        return;
    }
    if (!isPenSignal(caller, RClientHandle::staticMetaObject, index))
        return;
    if (index != handleOffLine)
        raise(peakWaiting, ++emitted - passedOn.load());
    QMutexLocker locker(&aliveMutex);
    if (index == handleOffLine)
        aliveConnections.remove(caller);
    else
        aliveConnections.insert(caller);
    raise(peakAlive, aliveConnections.size());
}

QSignalSpyCallbackSet callbacks = {signalBegins, nullptr, nullptr, nullptr};

} // namespace

NetPenSignalTally::NetPenSignalTally()
{
    emitted = 0;
    passedOn = 0;
    ::peakWaiting = 0;
    ::peakAlive = 0;
    {
        QMutexLocker locker(&aliveMutex);
        aliveConnections.clear();
    }
    qt_register_signal_spy_callbacks(&callbacks);
}

NetPenSignalTally::~NetPenSignalTally()
{
    qt_register_signal_spy_callbacks(nullptr);
}

int NetPenSignalTally::waiting() const
{
    return emitted.load() - passedOn.load();
}

int NetPenSignalTally::peakWaiting() const
{
    return ::peakWaiting.load();
}

int NetPenSignalTally::alive() const
{
    QMutexLocker locker(&aliveMutex);
    return aliveConnections.size();
}

int NetPenSignalTally::peakAlive() const
{
    return ::peakAlive.load();
}
