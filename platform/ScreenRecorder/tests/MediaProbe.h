/*
 * Runs ffprobe and ffmpeg as child processes and turns what they print into values a test can
 * compare. read() fills a probe from ffprobe's JSON and first() then picks a stream out of it,
 * while meanVolume() works on the file directly and needs no probe. A tool that is missing or
 * overruns its time shows as `ok` being false or as NaN.
 */
#pragma once

#include "VloWait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// What ffprobe reads from a media file: its streams and its length.
struct MediaProbe
{
    struct Stream
    {
        QString type; // "video" or "audio"
        QString codec;
        int width = 0;
        int height = 0;
    };

    bool ok = false;
    QList<Stream> streams;
    double seconds = 0;

    // The result points into `streams`, so the probe must outlive it; null when no stream has the
    // type.
    const Stream* first(const QString& type) const
    {
        for (const Stream& stream : streams) {
            if (stream.type == type)
                return &stream;
        }
        return nullptr;
    }

    static MediaProbe read(const QString& path)
    {
        MediaProbe probe;
        const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (ffprobe.isEmpty())
            return probe;
        QProcess process;
        process.start(ffprobe,
                      {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", path});
        if (!process.waitForFinished(2 * VloWait::kChildWaitMs) || process.exitCode() != 0)
            return probe;
        const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject object = value.toObject();
            // An audio stream has no width or height in the JSON, and toInt() makes 0 of a missing
            // value.
            probe.streams.append({object.value(QStringLiteral("codec_type")).toString(),
                                  object.value(QStringLiteral("codec_name")).toString(),
                                  object.value(QStringLiteral("width")).toInt(),
                                  object.value(QStringLiteral("height")).toInt()});
        }
        probe.seconds = root.value(QStringLiteral("format"))
                            .toObject()
                            .value(QStringLiteral("duration"))
                            .toString()
                            .toDouble();
        probe.ok = !probe.streams.isEmpty();
        return probe;
    }

    // Mean loudness of the sound in dB (about -91 for digital silence), through ffmpeg's
    // volumedetect filter; NaN when it cannot be measured.
    static double meanVolume(const QString& path)
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QProcess process;
        // volumedetect reports on stderr at ffmpeg's info level, so "-v error" would silence the
        // very line that is searched for below.
        process.start(ffmpeg, {"-hide_banner", "-nostats", "-i", path, "-vn", "-af", "volumedetect", "-f",
                               "null", "-"});
        if (ffmpeg.isEmpty() || !process.waitForFinished(2 * VloWait::kChildWaitMs))
            return qQNaN();
        const QString log = QString::fromUtf8(process.readAllStandardError());
        const int at = log.indexOf(QStringLiteral("mean_volume:"));
        if (at < 0)
            return qQNaN();
        // 12 is the length of "mean_volume:". From " -91.0 dB" the part before " dB" is kept and
        // trimmed, which gives -91.
        return log.mid(at + 12).section(QStringLiteral(" dB"), 0, 0).trimmed().toDouble();
    }
};
