/*
 * Carries SIGTERM from the handler to the event loop through a pipe kept file-wide, since a signal
 * handler is passed no object.
 */
#include "VloTermNotifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};

void onTerm(int)
{
    // write() may change errno under the code that the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t rc = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

VloTermNotifier::VloTermNotifier(QObject* parent) : QObject(parent)
{
    // Non-blocking, so that a full pipe cannot hang the handler and the drain in onReadable ends
    // once the pipe is empty.
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &VloTermNotifier::onReadable);

    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

VloTermNotifier::~VloTermNotifier()
{
    if (s_pipe[0] < 0)
        return;
    // Before the pipe closes, so that a later SIGTERM does not write to a closed descriptor.
    signal(SIGTERM, SIG_DFL);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

int VloTermNotifier::pendingDescriptor()
{
    return s_pipe[0];
}

void VloTermNotifier::onReadable()
{
    char bytes[16];
    // Drains everything: three SIGTERMs waiting here become one sigTerminate.
    while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
    }
    emit sigTerminate();
}
