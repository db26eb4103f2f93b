#pragma once

#include "Singleton.h"

#include <QPixmap>
#include <QStringList>

// Page pictures behind the students' canvases, shared by all 60 canvases: one source picture per
// pen page (1 to 10) and its copy scaled to the size last asked for.
class VloPageBackgroundCache : public Singleton<VloPageBackgroundCache>
{
    friend class Singleton<VloPageBackgroundCache>;

public:
    static constexpr int kPages = 10;

    // Blanks every picture, then reads files[i] as the picture of page i + 1; files past the
    // tenth are ignored, an unreadable file leaves a null picture (drawn white).
    void load(const QStringList& files);
    // Fills each source picture white; a null picture stays null.
    void fillWhite();
    // Rebuilds the scaled copy of page index i (0-based) at w x h: first scaled to 4w x 4h fast,
    // then down smoothly, which keeps thin lines of a document page readable.
    void scaleTo(int i, int w, int h);

    const QPixmap& source(int i) const { return m_source[i]; }
    const QPixmap& scaled(int i) const { return m_scaled[i]; }

protected:
    VloPageBackgroundCache() = default;
    ~VloPageBackgroundCache() = default;

private:
    QPixmap m_source[kPages];
    QPixmap m_scaled[kPages];
};

VLO_SINGLETON_EXTERN(VloPageBackgroundCache)
