#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

// Pictures and sound that the video tests feed to the writer.
namespace TestPictures {

constexpr int kWidth = 530;
constexpr int kHeight = 720;

// A heap picture of one colour at the recording size, ready to hand over to the writer.
QImage* solid(const QColor& colour, QImage::Format format = QImage::Format_RGB32);
// A white page with the first `strokes` lines of a scribble, as a replay shows handwriting.
QImage handwriting(int strokes);
// Interleaved stereo signed 16-bit PCM at 44100 Hz: a sine of leftHz on the left channel and
// rightHz on the right, starting at sample frame `offset`.
QByteArray sine(double seconds, double leftHz, double rightHz, qint64 offset = 0);

// Sign changes of one channel of interleaved stereo samples in [from, to) sample frames.
int zeroCrossings(const QVector<qint16>& samples, int channel, int from, int to);

} // namespace TestPictures
