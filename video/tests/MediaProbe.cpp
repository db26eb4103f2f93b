/*
 * Runs ffprobe once in the constructor and keeps its JSON, which the format and stream getters
 * read without starting another program. The decoding methods start ffmpeg on each call and take
 * raw samples or pixels from its standard output. A tool that fails yields empty bytes, so their
 * results turn out empty.
 */
#include "MediaProbe.h"

#include "VloWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace {

// ffmpeg reads a whole recording: a stated multiple of a started program's bound.
constexpr int kToolTimeoutMs = 4 * VloWait::kChildWaitMs;

QByteArray runTool(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start also ends here, as waitForFinished returns false. One still
    // running after the bound is killed when process is destroyed.
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = program + " failed: " + QString::fromLocal8Bit(process.readAllStandardError());
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

} // namespace

MediaProbe::MediaProbe(const QString& file) : m_file(file)
{
    const QByteArray json = runTool(
        "ffprobe", {"-v", "error", "-count_frames", "-show_format", "-show_streams", "-of", "json", file},
        &m_error);
    m_probe = QJsonDocument::fromJson(json).object();
    // Empty output parses to a null document and so to an empty object.
    m_ok = !m_probe.isEmpty();
}

QString MediaProbe::formatName() const
{
    return m_probe.value("format").toObject().value("format_name").toString();
}

int MediaProbe::streamCount() const
{
    return m_probe.value("streams").toArray().size();
}

QJsonObject MediaProbe::stream(const QString& type) const
{
    for (const QJsonValue& value : m_probe.value("streams").toArray()) {
        if (value.toObject().value("codec_type").toString() == type)
            return value.toObject();
    }
    return QJsonObject();
}

double MediaProbe::duration(const QString& type) const
{
    // ffprobe writes the duration as a JSON string, hence the detour; a missing stream gives 0.
    return stream(type).value("duration").toString().toDouble();
}

QByteArray MediaProbe::runFfmpeg(const QStringList& arguments) const
{
    QString error;
    // The arguments follow the input, so they apply to the output, which "-" sends to standard
    // output. The error text is dropped here.
    return runTool("ffmpeg", QStringList{"-v", "error", "-i", m_file} + arguments + QStringList{"-"}, &error);
}

QVector<qint16> MediaProbe::decodedSound() const
{
    const QByteArray pcm = runFfmpeg({"-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar", "44100"});
    // Counts both channels: one second gives 88200 entries.
    QVector<qint16> samples(pcm.size() / 2);
    memcpy(samples.data(), pcm.constData(), static_cast<size_t>(samples.size()) * 2);
    return samples;
}

QVector<int> MediaProbe::frameLumas() const
{
    // Each frame shrunk to 16 x 16 grey pixels, averaged here.
    constexpr int kPixels = 16 * 16;
    const QByteArray grey =
        runFfmpeg({"-map", "0:v:0", "-vf", "scale=16:16", "-f", "rawvideo", "-pix_fmt", "gray"});
    QVector<int> result;
    // An incomplete last frame is left out: 600 bytes give two results.
    for (int frame = 0; frame + kPixels <= grey.size(); frame += kPixels) {
        int sum = 0;
        for (int i = 0; i < kPixels; ++i)
            sum += static_cast<unsigned char>(grey[frame + i]);
        result.append(sum / kPixels);
    }
    return result;
}
