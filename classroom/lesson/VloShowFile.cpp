/*
 * Tries three ways in order: an installed handler, whose answer is final, then the file manager
 * over the session bus, then opening the containing folder.
 */
#include "VloShowFile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {
// A file manager that is started on demand needs a moment; a missing one answers at once.
constexpr int kFileManagerTimeoutMs = 5000;
} // namespace

VloShowFile::Handler& VloShowFile::handler()
{
    // Built on first use, so a handler can be set at any point of program start.
    static Handler current;
    return current;
}

void VloShowFile::setHandler(Handler handler)
{
    VloShowFile::handler() = std::move(handler);
}

bool VloShowFile::show(const QString& path)
{
    if (handler())
        return handler()(path);
    if (showItemOverDBus(path))
        return true;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    return false;
}

bool VloShowFile::showItemOverDBus(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, left empty here. Full encoding turns a
    // space in the path into %20.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Blocks the calling thread until the answer or the timeout; an error or a timeout is not a
    // ReplyMessage and gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kFileManagerTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}
