/*
 * Builds pictures and sound from fixed formulas, with no clock or random values, and counts sign
 * changes in sound. A sine changes sign twice a period, so the count over a known span tells its
 * frequency. The picture from solid belongs to the caller.
 */
#include "TestPictures.h"

#include <QPainter>
#include <QVector>

#include <cmath>

namespace TestPictures {

QImage* solid(const QColor& colour, QImage::Format format)
{
    auto* picture = new QImage(kWidth, kHeight, format);
    picture->fill(colour);
    return picture;
}

QImage handwriting(int strokes)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    // A fixed scribble of short strokes running line by line down the page.
    for (int i = 0; i < strokes; ++i) {
        // Stroke 14 falls in row 1, column 2, and so is centred on y = 82 from x = 102. After 192
        // strokes the rows start again at the top.
        const int row = i / 12;
        const int col = i % 12;
        const double x = 20 + col * 41.0;
        const double y = 40 + (row % 16) * 42.0;
        const double wobble = std::sin(i * 0.7) * 12.0;
        painter.drawLine(QPointF(x, y + wobble), QPointF(x + 30, y - wobble));
    }
    return picture;
}

QByteArray sine(double seconds, double leftHz, double rightHz, qint64 offset)
{
    const int frames = static_cast<int>(seconds * 44100);
    QByteArray pcm(frames * 4, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        // Counting from offset keeps the phase across blocks: 2205 frames at 0 and the next at
        // 2205 join without a jump.
        const double t = static_cast<double>(offset + i) / 44100.0;
        out[2 * i] = static_cast<qint16>(8000 * std::sin(2 * M_PI * leftHz * t));
        out[2 * i + 1] = static_cast<qint16>(8000 * std::sin(2 * M_PI * rightHz * t));
    }
    return pcm;
}

int zeroCrossings(const QVector<qint16>& samples, int channel, int from, int to)
{
    int crossings = 0;
    // Starts one frame late because each sample is compared with its predecessor; zero counts as
    // positive.
    for (int i = from + 1; i < to && 2 * i + channel < samples.size(); ++i) {
        if ((samples[2 * (i - 1) + channel] < 0) != (samples[2 * i + channel] < 0))
            ++crossings;
    }
    return crossings;
}

} // namespace TestPictures
