/*
 * Draws a canvas into a small JPG, either at once through the static write or later from a hidden
 * copy of the board. The constructor fills the copy, finish runs from the event loop once no
 * picture is pending, and sigDone hands over the result before the object deletes itself.
 */
#include "VloPageThumbnail.h"

#include "VelloCanvasWidget.h"
#include "VloLessonPages.h"

#include <QFile>
#include <QPixmap>

VloPageThumbnail::VloPageThumbnail(VelloCanvasWidget* board, int page, QObject* parent)
    : QObject(parent), m_copy(new VelloCanvasWidget), m_page(page)
{
    m_copy->setAttribute(Qt::WA_DontShowOnScreen);
    m_copy->setStyleSheet(board->styleSheet());
    QSize size = board->size();
    m_copy->setCanvasSize(size);
    // Queued: the copy settles inside its own calls (an answer, an image of the page gone), which
    // must not see it deleted under them.
    connect(m_copy, &VelloCanvasWidget::sigPicturesSettled, this, &VloPageThumbnail::finish,
            Qt::QueuedConnection);
    board->copyPageTo(m_copy);
    // With nothing pending there may be no settling to wait for, so finish is queued by hand; the
    // creator can still connect to sigDone after the constructor returns.
    if (!m_copy->picturesPending())
        QMetaObject::invokeMethod(this, &VloPageThumbnail::finish, Qt::QueuedConnection);
}

VloPageThumbnail::~VloPageThumbnail()
{
    delete m_copy;
}

QImage VloPageThumbnail::write(QWidget* canvas, int page)
{
    QFile file(VloLessonPages::thumbnailPath(page));
    const QSize size = canvas->size();
    // The cheap quarter-size step leaves less work for the smooth one: 1920x1080 becomes 480x270,
    // then 140x100, without keeping the proportions.
    const QPixmap thumbnail =
        canvas->grab()
            .scaled(size.width() / 4, size.height() / 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !thumbnail.save(&file, "JPG"))
        return QImage();
    return thumbnail.toImage();
}

void VloPageThumbnail::finish()
{
    // Several queued calls may arrive; after the first has finished, the null m_copy stops the
    // rest.
    if (!m_copy || m_copy->picturesPending())
        return;
    const QImage thumbnail = write(m_copy, m_page);
    const VloImagePlaces shown = m_copy->shownImages();
    delete m_copy;
    m_copy = nullptr;
    emit sigDone(m_page, thumbnail, shown);
    deleteLater();
}
