#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

// What ffprobe and ffmpeg read back from a written file.
class MediaProbe
{
public:
    explicit MediaProbe(const QString& file);

    // False when ffprobe could not read the file; error() says why.
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString formatName() const;
    int streamCount() const;
    // The first stream of that type ("video" or "audio"), empty when there is none. Frame counts
    // are in "nb_read_frames".
    QJsonObject stream(const QString& type) const;
    double duration(const QString& type) const;

    // The sound decoded to interleaved signed 16-bit stereo at 44100 Hz.
    QVector<qint16> decodedSound() const;
    // The mean grey level (0..255, full range) of every decoded video frame, in order.
    QVector<int> frameLumas() const;

private:
    QByteArray runFfmpeg(const QStringList& arguments) const;

    QString m_file;
    QJsonObject m_probe;
    bool m_ok = false;
    QString m_error;
};
