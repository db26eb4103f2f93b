// vloPictureDecoder <parent pid>
//
// Decodes pictures (JPEG, PNG or BMP) one after the other for as long as its caller keeps it:
// reads each request (VloPictureRequest) from standard input and writes its picture, scaled to
// the size asked for, or why there is none, on standard output (VloPictureReply). Started by
// VloDecoderProcess under limits of address space and CPU time; whatever a hostile file makes
// the image readers allocate stays in this process. The bytes are checked again here, whole:
// the caller checked only their start.
//
// Before it reads a byte of a picture it loads the image readers and confines itself
// (VloDecoderSandbox); its first message (VloSandboxReport) says which parts of the sandbox hold.
#include "VloDecoderHeapBound.h"
#include "VloDecoderSandbox.h"
#include "VloDecoderSignals.h"
#include "VloPagePictureCheck.h"
#include "VloPictureFile.h"
#include "VloPictureReply.h"
#include "VloPictureRequest.h"
#include "VloPictureTrim.h"
#include "VloSandboxReport.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Moves all `count` bytes of `data` with `transfer` (::read or ::write) on `fd`, again after an
// interrupted call; false when the other end has gone or the call failed.
template <typename Byte, typename Transfer>
bool transferAll(Transfer transfer, int fd, Byte* data, qint64 count)
{
    while (count > 0) {
        const ssize_t n = transfer(fd, data, size_t(count));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= n;
    }
    return true;
}

bool writeAll(const char* data, qint64 count)
{
    return transferAll(::write, STDOUT_FILENO, data, count);
}

bool writeAll(const QByteArray& bytes)
{
    return writeAll(bytes.constData(), bytes.size());
}

bool readAll(char* data, qint64 count)
{
    return transferAll(::read, STDIN_FILENO, data, count);
}

// The CPU seconds this process has used, rounded up.
rlim_t usedCpuSeconds()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return rlim_t(used.tv_sec) + 1;
}

// Moves the CPU limit on by the picture's share: the soft limit (SIGXCPU) is `seconds` from
// now; the hard limit, which the caller set for the whole life of the decoder, stays.
void allowCpu(int seconds)
{
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = std::min(usedCpuSeconds() + rlim_t(seconds), cpu.rlim_max);
    ::setrlimit(RLIMIT_CPU, &cpu);
}

// Once a picture's reply is out, only the limit for life holds until the next picture: freeing
// the picture and waiting are the decoder's own, and must not end one that replied within the
// picture's share.
bool replied(bool written)
{
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = cpu.rlim_max;
    ::setrlimit(RLIMIT_CPU, &cpu);
    return written;
}

// The reply for the picture in `input`, read as the check found it and scaled to `size`; the
// picture's rows go out as the reader left them (no copy unless their pixel format differs).
bool decodeAndReply(QBuffer& input, const VloPagePictureCheck::Verdict& verdict, const QSize& size)
{
    input.seek(0);
    QImageReader reader(&input, verdict.format);
    reader.setAutoDetectImageFormat(false);
    reader.setScaledSize(size);
    QImage image = reader.read();
    if (image.isNull())
        return replied(
            writeAll(VloPictureReply::failure(QStringLiteral("not readable: ") + reader.errorString())));
    if (image.size() != size)
        return replied(writeAll(VloPictureReply::failure(
            QStringLiteral("not readable: read as %1 x %2").arg(image.width()).arg(image.height()))));
    image = VloPictureReply::pixels(image);
    return replied(writeAll(VloPictureReply::pictureHeader(image, verdict.size)) &&
                   writeAll(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
}

// One request: false when the caller has gone or the request is malformed, which ends the
// decoder.
bool serveOne()
{
    char header[VloPictureRequest::kHeaderBytes];
    VloPictureRequest request;
    if (!readAll(header, sizeof header) || !request.readHeader(header))
        return false;
    allowCpu(request.cpuSeconds);
    QByteArray bytes;
    for (;;) {
        char length[VloPictureRequest::kChunkHeaderBytes];
        if (!readAll(length, sizeof length))
            return false;
        const quint32 count = VloPictureRequest::chunkBytes(length);
        if (count == 0)
            break;
        if (bytes.size() + qint64(count) > VloPictureFile::kMaxBytes) {
            writeAll(VloPictureReply::failure(QStringLiteral("refused: a file of more than %1 MB")
                                                  .arg(VloPictureFile::kMaxBytes / (1024 * 1024))));
            return false;
        }
        const int at = bytes.size();
        bytes.resize(at + int(count));
        if (!readAll(bytes.data() + at, count))
            return false;
    }
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    const VloPagePictureCheck::Verdict verdict = VloPagePictureCheck::check(&input);
    if (!verdict.accepted())
        return replied(writeAll(VloPictureReply::failure(QStringLiteral("refused: ") + verdict.refusal)));
    if (verdict.format != request.format)
        return replied(writeAll(VloPictureReply::failure(
            QStringLiteral("refused: a %1 picture, not %2")
                .arg(QString::fromLatin1(verdict.format), QString::fromLatin1(request.format)))));
    // Checked as the file is; read without the text and metadata the reader would spend work on.
    input.close();
    VloPictureTrim::trim(bytes, verdict.format);
    input.open(QIODevice::ReadOnly);
    return decodeAndReply(input, verdict, request.size);
}

// Loads the readers of the three formats, and the code each runs, while files may be opened;
// and Qt's logging rules, read from files at the first message (a reader warns about every
// damaged picture).
void loadReaders()
{
    qWarning("loading");
    QImage sample(16, 16, QImage::Format_ARGB32);
    sample.fill(Qt::transparent);
    for (const char* format : {"jpeg", "png", "bmp"}) {
        QByteArray bytes;
        QBuffer output(&bytes);
        output.open(QIODevice::WriteOnly);
        QImageWriter(&output, format).write(sample);
        QBuffer input(&bytes);
        input.open(QIODevice::ReadOnly);
        QImageReader reader(&input, format);
        reader.setScaledSize(QSize(5, 3));
        reader.read();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with the thread of its caller that started it (the program's decoder launcher, which
    // lives as long as the program), also when that is killed; the check closes the race with a
    // caller that died before the line above took effect.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // From its first moment, a signal another process sends it is told from its own end.
    VloDecoderSignals::install();
    if (argc != 2 || ::getppid() != QByteArray(argv[1]).toLongLong())
        return 2;
    VloDecoderHeapBound::installFromEnvironment();
    qInstallMessageHandler(quietMessages);
    loadReaders();

    // Qt scales and converts a large picture in pieces on its global thread pool, unless the work
    // runs on one of that pool's threads already. Under the address-space limit the pool cannot
    // always get the threads (or a thread's malloc arena) it hands the pieces to, and the decode
    // then waits for them for ever; in the sandbox no thread may be started at all. So all the
    // work runs on the one thread of that pool, started here before the sandbox closes, and
    // never fans out; this thread only waits for it.
    const quint32 held = VloDecoderSandbox::dropCapabilities() | VloDecoderSandbox::restrictFiles();
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    pool->start([held] {
        if (!writeAll(VloSandboxReport::message(held | VloDecoderSandbox::restrictCalls())))
            return;
        while (serveOne()) {
        }
    });
    pool->waitForDone();
    // No teardown: it would need calls the sandbox does not allow, and there is nothing to keep.
    ::_exit(0);
}
