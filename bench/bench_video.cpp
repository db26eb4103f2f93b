// Encodes 600 pictures of handwriting at 530 x 720 through RecordImage and prints frames per
// second and the ratio against the ffmpeg command line encoding the same raw frames with the
// same settings in the same run.
#include "RecordImage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Draws one set of raw pictures to disk, then encodes it three times, one run after the other:
// through RecordImage, through ffmpeg with one thread, and through ffmpeg with its default
// threads. The runs read the same frame file, so the size, pixel layout and rate fixed here must
// match what the writer and the ffmpeg arguments are told. Each encoder function returns elapsed
// seconds, or -1 on failure, and main prints no ratio unless all three succeed. ffprobe then
// counts the frames in the first two videos, so dropped pictures show beside the speed.
constexpr int kWidth = 530;
constexpr int kHeight = 720;
constexpr int kRate = 20;
constexpr int kPictures = 600;
// Four bytes per RGB32 pixel, 1,526,400 per picture. Rows of 32-bit pixels need no padding, so a
// picture can be written and read as one block.
constexpr int kFrameBytes = kWidth * kHeight * 4;
// 600 pictures at 20 per second last 30 seconds.
constexpr double kSeconds = double(kPictures) / kRate;

// A page filling with cursive-like lines: each picture adds a few segments to the last one,
// as a handwriting replay does.
bool writeFrames(const QString& file)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QImage page(kWidth, kHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPointF last(30, 50);
    int step = 0;
    for (int i = 0; i < kPictures; ++i) {
        for (int k = 0; k < 4; ++k, ++step) {
            const double t = step * 0.35;
            const int line = step / 110;
            QPointF next(30 + (step % 110) * 4.3 + 6 * std::sin(t * 1.7),
                         50 + (line % 16) * 42 + 12 * std::sin(t) * std::cos(t * 0.45));
            // At the start of a line the previous point moves along too; otherwise a stroke would
            // run from the end of the last line back across the page.
            if (step % 110 == 0)
                last = next;
            painter.drawLine(last, next);
            last = next;
        }
        if (out.write(reinterpret_cast<const char*>(page.constBits()), kFrameBytes) != kFrameBytes)
            return false;
    }
    return true;
}

bool writeSilence(const QString& file)
{
    QFile out(file);
    // Two channels of 16-bit samples take 4 bytes per sample frame: 30 s x 44,100 x 4 = 5,292,000
    // bytes.
    const qint64 bytes = qint64(kSeconds * 44100) * 4;
    return out.open(QIODevice::WriteOnly) && out.write(QByteArray(int(bytes), 0)) == bytes;
}

// Feeds the frames as a caller that drops nothing would. The whole sound (a second more than the
// pictures last) comes up front: the writer stops once the sound runs out, and pictures still
// queued then would be dropped. Returns seconds.
double encodeWithWriter(const QString& frames, const QString& output)
{
    QFile in(frames);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    RecordImage* writer = RecordImage::instance();
    // The encoder reports on standard output; keep it out of the figures.
    std::fflush(stdout);
    // Keeps a duplicate of the real standard output, since dup2 below replaces the descriptor for
    // the whole process. The flush before it sends text already buffered to the real output.
    const int savedStdout = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);

    QElapsedTimer timer;
    timer.start();
    double seconds = -1;
    if (writer->startRecordVideo(output.toStdString(), kWidth, kHeight, true, kRate) == 0) {
        // 31 seconds of silence, 5,468,400 bytes, against 30 seconds of pictures.
        writer->appendVideoAudio(QByteArray(int((kSeconds + 1) * 44100) * 4, 0));
        for (int i = 0; i < kPictures; ++i) {
            // A new image for each picture, because the pointer is handed to the writer and is not
            // deleted here.
            auto* picture = new QImage(kWidth, kHeight, QImage::Format_RGB32);
            in.read(reinterpret_cast<char*>(picture->bits()), kFrameBytes);
            // Polls until the writer's cache takes another picture. This waiting is part of the
            // measured time, so the result reflects the encoder's pace and not just the queueing.
            while (!writer->isAddImageToCache())
                QThread::usleep(200);
            writer->addpendVideoImage(picture);
        }
        writer->endRecordVideo();
        // Read after endRecordVideo returns, so the time spent finishing the recording counts. If
        // the start fails, seconds stays -1.
        seconds = timer.nsecsElapsed() / 1e9;
    }

    // Flushes while standard output still points to /dev/null; encoder text left in the buffer
    // would otherwise appear after the restore.
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(devNull);
    return seconds;
}

double encodeWithFfmpeg(const QString& frames, const QString& silence, const QString& output,
                        const QStringList& threads)
{
    const QString size = QString("%1x%2").arg(kWidth).arg(kHeight);
    // Raw files carry no header, so the format, size and rate must stand before the input they
    // describe. In memory, RGB32 on a little-endian machine is laid out as bgra.
    QStringList arguments{"-v",
                          "error",
                          "-y",
                          "-f",
                          "rawvideo",
                          "-pix_fmt",
                          "bgra",
                          "-s",
                          size,
                          "-r",
                          QString::number(kRate),
                          "-i",
                          frames,
                          "-f",
                          "s16le",
                          "-ar",
                          "44100",
                          "-ac",
                          "2",
                          "-i",
                          silence,
                          "-vf",
                          "scale=flags=neighbor,format=yuv420p",
                          "-c:v",
                          "libx264",
                          "-b:v",
                          "400k",
                          "-g",
                          "10",
                          "-bf",
                          "1",
                          "-preset",
                          "ultrafast",
                          "-tune",
                          "zerolatency",
                          "-c:a",
                          "aac",
                          "-b:a",
                          "64k",
                          "-ar",
                          "44100",
                          "-ac",
                          "2"};
    // The thread options come just before the output name, so they apply to the encoder; an empty
    // list leaves the choice to ffmpeg.
    arguments << threads << output;
    QElapsedTimer timer;
    timer.start();
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start("ffmpeg", arguments);
    // Waits without a time limit. A program that cannot be started also makes waitForFinished
    // return false, and so gives -1.
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

// Has ffprobe decode the whole video stream and count its frames instead of trusting the
// container's figure. The result is empty if ffprobe gives no output.
QString frameCount(const QString& file)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                            "stream=nb_read_frames", "-of", "csv=p=0", file});
    probe.waitForFinished(-1);
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
}

// The writer's per-picture debug line would bury the figures.
void dropDebugLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropDebugLines);
    QTemporaryDir dir;
    const QString frames = dir.filePath("frames.bgra");
    const QString silence = dir.filePath("silence.s16le");
    if (!dir.isValid() || !writeFrames(frames) || !writeSilence(silence)) {
        std::fprintf(stderr, "cannot write the raw frames\n");
        return 1;
    }

    // The runs follow each other, so they do not compete for the processor.
    const double ours = encodeWithWriter(frames, dir.filePath("vlovideo.mp4"));
    const double same = encodeWithFfmpeg(frames, silence, dir.filePath("ffmpeg1.mp4"), {"-threads", "1"});
    const double multi = encodeWithFfmpeg(frames, silence, dir.filePath("ffmpegN.mp4"), {});
    if (ours <= 0 || same <= 0 || multi <= 0) {
        std::fprintf(stderr, "an encoder failed\n");
        return 1;
    }

    std::printf("%d pictures %dx%d of handwriting, H.264 400 kb/s GOP 10, 1 B-frame, ultrafast/zerolatency, "
                "AAC 64 kb/s\n",
                kPictures, kWidth, kHeight);
    std::printf("vlovideo RecordImage:         %6.2f s  %7.1f frames/s  (%s frames written)\n", ours,
                kPictures / ours, qPrintable(frameCount(dir.filePath("vlovideo.mp4"))));
    std::printf("ffmpeg, same settings:        %6.2f s  %7.1f frames/s  (%s frames written)\n", same,
                kPictures / same, qPrintable(frameCount(dir.filePath("ffmpeg1.mp4"))));
    std::printf("ffmpeg, default threads:      %6.2f s  %7.1f frames/s\n", multi, kPictures / multi);
    // Ffmpeg's time divided by the writer's: 4 s against 2 s prints 2.00, so above 1 RecordImage
    // is faster.
    std::printf("ratio vlovideo / ffmpeg (same settings):   %.2f\n", same / ours);
    std::printf("ratio vlovideo / ffmpeg (default threads): %.2f\n", multi / ours);
    return 0;
}
