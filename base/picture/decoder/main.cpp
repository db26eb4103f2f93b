// vloPictureDecoder <format> <width> <height> <parent pid>
//
// Decodes one picture (JPEG, PNG or BMP, as `format` names it) read from standard input and
// writes it, scaled to width x height, on standard output (VloPictureReply). Started by
// VloDecoderProcess under limits of address space and CPU time; whatever a hostile file makes
// the image readers allocate stays in this process. The bytes are checked again here, whole:
// the caller checked only their start.
#include "VloPagePictureCheck.h"
#include "VloPictureFile.h"
#include "VloPictureReply.h"

#include <QBuffer>
#include <QImageReader>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

bool writeAll(const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The reply for the picture in `input`, read as the check found it and scaled to `size`.
QByteArray decode(QBuffer& input, const VloPagePictureCheck::Verdict& verdict, const QSize& size)
{
    input.seek(0);
    QImageReader reader(&input, verdict.format);
    reader.setAutoDetectImageFormat(false);
    reader.setScaledSize(size);
    const QImage image = reader.read();
    if (image.isNull())
        return VloPictureReply::failure(QStringLiteral("not readable: ") + reader.errorString());
    if (image.size() != size)
        return VloPictureReply::failure(
            QStringLiteral("not readable: read as %1 x %2").arg(image.width()).arg(image.height()));
    return VloPictureReply::picture(image, verdict.size);
}

int answer(const QString& reason)
{
    return writeAll(VloPictureReply::failure(reason)) ? 0 : 1;
}

// Standard input to its end, at most one byte more than a picture file may hold.
QByteArray readInput()
{
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, int(n));
        if (bytes.size() > VloPictureFile::kMaxBytes)
            return bytes;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with its caller (the thread that started it), which may die while this one decodes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 5 || ::getppid() != QByteArray(argv[4]).toLongLong())
        return 2;
    qInstallMessageHandler(quietMessages);
    const QByteArray format(argv[1]);
    const QSize size(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
    if (size.isEmpty())
        return 2;

    QByteArray bytes = readInput();
    if (bytes.size() > VloPictureFile::kMaxBytes)
        return answer(QStringLiteral("refused: a file of more than %1 MB")
                          .arg(VloPictureFile::kMaxBytes / (1024 * 1024)));
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    const VloPagePictureCheck::Verdict verdict = VloPagePictureCheck::check(&input);
    if (!verdict.accepted())
        return answer(QStringLiteral("refused: ") + verdict.refusal);
    if (verdict.format != format)
        return answer(QStringLiteral("refused: a %1 picture, not %2")
                          .arg(QString::fromLatin1(verdict.format), QString::fromLatin1(format)));

    // Qt scales and converts a large picture in pieces on its global thread pool, unless the work
    // runs on one of that pool's threads already; in this process that hand-over was seen to
    // stall for good on a busy machine, and it buys nothing in a process of one picture. So the
    // decode runs on a thread of that pool, and all of it stays there.
    QByteArray reply;
    QThreadPool::globalInstance()->start([&] { reply = decode(input, verdict, size); });
    QThreadPool::globalInstance()->waitForDone();
    return writeAll(reply) ? 0 : 1;
}
