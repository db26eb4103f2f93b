#pragma once

#include "Singleton.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

// Page pictures behind the students' canvases, shared by all 60 canvases: one source picture per
// pen page (1 to 10) and its copy scaled to the size last asked for. Lives on the GUI thread;
// the pictures are read on a reader thread of its own, so a large or hostile file never holds
// the window up.
class VloPageBackgroundCache : public QObject, public Singleton<VloPageBackgroundCache>
{
    Q_OBJECT
    friend class Singleton<VloPageBackgroundCache>;

public:
    static constexpr int kPages = 10;
    // Larger pictures are refused before any pixel is decoded.
    static constexpr qint64 kMaxPixels = 64000000;

    // Blanks every picture, then reads files[i] as the picture of page i + 1 in the background,
    // scaled to pageSize (the largest page a canvas shows); files past the tenth are ignored.
    // Each page takes its picture when it has been read (sigPageLoaded); a file that cannot be
    // read or is larger than kMaxPixels leaves a null picture (drawn white) and a log line.
    void load(const QStringList& files, const QSize& pageSize);
    // Fills each source picture white; a null picture stays null. Pictures of an earlier load
    // still being read are dropped.
    void fillWhite();
    // Rebuilds the scaled copy of page index i (0-based) at w x h: first scaled fast to 4w x 4h
    // (no larger than the source), then down smoothly, which keeps thin lines of a document page
    // readable.
    void scaleTo(int i, int w, int h);

    const QPixmap& source(int i) const { return m_source[i]; }
    const QPixmap& scaled(int i) const { return m_scaled[i]; }

signals:
    // Page index i has taken the picture read for it (or a null one).
    void sigPageLoaded(int i);
    // From the reader thread: the picture of page index i of load number `generation`.
    void sigPictureRead(int generation, int i, const QImage& picture);

protected:
    VloPageBackgroundCache();
    ~VloPageBackgroundCache() override = default;

private slots:
    void takePicture(int generation, int i, const QImage& picture);

private:
    static QImage readPicture(const QString& file, const QSize& pageSize);

    QPixmap m_source[kPages];
    QPixmap m_scaled[kPages];
    // One reader: pictures are read one after the other, so at most one is in memory unscaled.
    QThreadPool m_reader;
    // Counts loads and blankings; a picture read for an older one is dropped.
    std::atomic<int> m_generation{0};
};

VLO_SINGLETON_EXTERN(VloPageBackgroundCache)
