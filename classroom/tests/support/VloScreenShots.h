#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

// The test's X server's screen: pictures of it, kept as "<folder>/<prefix><name>.png" when
// named, and waits for what a program draws there.
class VloScreenShots
{
public:
    VloScreenShots(const QString& folder, const QString& prefix);

    // The whole screen now; saved when `name` is not empty.
    QImage shot(const QString& name = QString()) const;
    // Waits until the screen shows `picture`'s opaque pixels at `at`.
    bool waitForPicture(const QImage& picture, const QPoint& at, int timeoutMs) const;
    // Waits until the screen shows `colour` at `at` (or, with `same` false, another colour).
    bool waitForColour(const QPoint& at, const QColor& colour, bool same, int timeoutMs) const;
    // Looks at the screen until a look passes `ok`, and returns that look, or the last one when
    // `timeoutMs` ran out (the caller's checks on it then say what is missing); saved when `name`
    // is not empty.
    QImage waitForShot(const std::function<bool(const QImage&)>& ok, int timeoutMs,
                       const QString& name = QString()) const;
    // The bounding box of the pixels of `colour` in `shot` (each channel within `tolerance`, as a
    // JPEG's plain colour comes back), above its bottom `margin` rows, looked at every second
    // pixel each way.
    static QRect areaOf(const QImage& shot, const QColor& colour, int margin = 0, int tolerance = 0);
    // Waits until `area` is drawn (not of one colour) and the same in two looks a moment apart:
    // a window that has settled there takes input.
    static bool waitUntilSettled(const QRect& area, int timeoutMs);

private:
    QString m_folder;
    QString m_prefix;
};
