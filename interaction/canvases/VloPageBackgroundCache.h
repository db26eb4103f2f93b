#pragma once

#include "Singleton.h"
#include "VloDecoderLimits.h"
#include "VloDecoderPool.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

// Page pictures behind the students' canvases, shared by all 60 canvases: one source picture per
// pen page (1 to 10) and its copy scaled to the size last asked for. Lives on the GUI thread;
// the pictures are read on reader threads of its own, side by side, each with a decoder process
// of its own that lasts from picture to picture (VloDecoderPool), sandboxed and under hard
// limits (VloPictureDecoder), so a large or hostile file neither holds the window up nor takes
// this program's memory.
class VloPageBackgroundCache : public QObject, public Singleton<VloPageBackgroundCache>
{
    Q_OBJECT
    friend class Singleton<VloPageBackgroundCache>;

public:
    static constexpr int kPages = 10;

    // Blanks every picture, then reads files[i] as the picture of page i + 1 in the background,
    // scaled to pageSize (the largest page a canvas shows); files past the tenth are ignored.
    // The decoders' limits are the defaults (VloDecoderLimits::fromEnvironment) as they are now.
    // Each page takes its picture when it has been read (sigPageLoaded), in whatever order they
    // come; a file that cannot be read, is no JPEG, PNG or BMP, is too large, or whose decoder
    // fails or is killed at its limits leaves a null picture (drawn white) and one log line. The
    // pictures of an earlier load stop being read, and their decoders are killed.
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
    // Reads page index i of load `generation` and hands it over, unless superseded meanwhile.
    void readPage(const QString& file, int i, const QSize& pageSize, int generation,
                  const VloDecoderLimits& limits);

    QPixmap m_source[kPages];
    QPixmap m_scaled[kPages];
    // One decoder for each reader thread; declared before them, so that it outlasts them.
    VloDecoderPool m_decoders;
    // Pages are read side by side, one decoder each. A newer load does not wait for an older
    // one: the older one's pages still queued are dropped, and its running decoders are killed
    // at their next look at the generation.
    QThreadPool m_reader;
    // Counts loads and blankings; reading for an older one stops, and its pictures are dropped.
    std::atomic<int> m_generation{0};
};

VLO_SINGLETON_EXTERN(VloPageBackgroundCache)
