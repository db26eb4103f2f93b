#pragma once

#include <QDir>
#include <QSet>
#include <QStringList>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

// Samples, on a thread of its own, the descriptors of this process that are sockets of the server
// on `port` (its listening socket among them) and the sockets they are (a socket may have more than
// one descriptor); keeps the most of each seen at once.
class ServerSocketSampler
{
public:
    ServerSocketSampler(quint16 port, std::chrono::milliseconds interval)
    {
        m_thread = std::thread([this, port, interval] {
            while (!m_stop) {
                sample(port);
                std::this_thread::sleep_for(interval);
            }
        });
    }
    ~ServerSocketSampler() { stop(); }
    ServerSocketSampler(const ServerSocketSampler&) = delete;
    ServerSocketSampler& operator=(const ServerSocketSampler&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int peakDescriptors() const { return m_peakDescriptors.load(); }
    int peakSockets() const { return m_peakSockets.load(); }
    int samples() const { return m_samples.load(); }

private:
    void sample(quint16 port)
    {
        const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files);
        int descriptors = 0;
        QSet<quint64> sockets;
        for (const QString& name : fds) {
            const int fd = name.toInt();
            sockaddr_in local = {};
            socklen_t size = sizeof(local);
            struct stat status = {};
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
                local.sin_family != AF_INET || ntohs(local.sin_port) != port || ::fstat(fd, &status) != 0)
                continue;
            ++descriptors;
            sockets.insert(quint64(status.st_ino));
        }
        raise(m_peakDescriptors, descriptors);
        raise(m_peakSockets, sockets.size());
        ++m_samples;
    }
    static void raise(std::atomic<int>& peak, int value)
    {
        if (value > peak)
            peak = value;
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_peakDescriptors{0};
    std::atomic<int> m_peakSockets{0};
    std::atomic<int> m_samples{0};
    std::thread m_thread;
};
