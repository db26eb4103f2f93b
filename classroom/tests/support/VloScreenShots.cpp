#include "VloScreenShots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

VloScreenShots::VloScreenShots(const QString& folder, const QString& prefix)
    : m_folder(folder), m_prefix(prefix)
{
    QDir().mkpath(m_folder);
}

QImage VloScreenShots::shot(const QString& name) const
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!name.isEmpty())
        shot.save(QStringLiteral("%1/%2%3.png").arg(m_folder, m_prefix, name));
    return shot;
}

bool VloScreenShots::waitForPicture(const QImage& picture, const QPoint& at, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    do {
        const QImage screen = shot();
        bool same = true;
        for (int y = 0; y < picture.height() && same; ++y) {
            for (int x = 0; x < picture.width() && same; ++x) {
                const QColor want = picture.pixelColor(x, y);
                if (want.alpha() == 255)
                    same = screen.pixelColor(at + QPoint(x, y)).rgb() == want.rgb();
            }
        }
        if (same)
            return true;
        QTest::qWait(200);
    } while (waited.elapsed() < timeoutMs);
    return false;
}

bool VloScreenShots::waitForColour(const QPoint& at, const QColor& colour, bool same, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    do {
        if ((shot().pixelColor(at) == colour) == same)
            return true;
        QTest::qWait(200);
    } while (waited.elapsed() < timeoutMs);
    return false;
}
