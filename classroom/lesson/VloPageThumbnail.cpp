#include "VloPageThumbnail.h"

#include "VelloCanvasWidget.h"
#include "VloLessonPages.h"
#include "VloStorageDefine.h"

#include <QFile>
#include <QPixmap>

#include <vector>

VloPageThumbnail::VloPageThumbnail(VelloCanvasWidget* board, int page, QObject* parent)
    : QObject(parent), m_copy(new VelloCanvasWidget), m_page(page)
{
    m_copy->setAttribute(Qt::WA_DontShowOnScreen);
    m_copy->setStyleSheet(board->styleSheet());
    QSize size = board->size();
    m_copy->setCanvasSize(size);
    std::vector<tagTrails> records;
    void* address = &records;
    board->getLiveCanvasTrails(&records);
    connect(m_copy, &VelloCanvasWidget::sigPicturesSettled, this, &VloPageThumbnail::finish);
    // An inserted picture that fails is taken off its page: the copy must not show it as a
    // stored picture that cannot be shown.
    m_copy->takeOffOnFailure(board->insertsPending());
    m_copy->setCanvasItem(&address, true);
    if (!m_copy->picturesPending())
        QMetaObject::invokeMethod(this, &VloPageThumbnail::finish, Qt::QueuedConnection);
}

VloPageThumbnail::~VloPageThumbnail()
{
    delete m_copy;
}

bool VloPageThumbnail::write(QWidget* canvas, int page)
{
    QFile file(VloLessonPages::thumbnailPath(page));
    const QSize size = canvas->size();
    const QPixmap thumbnail =
        canvas->grab()
            .scaled(size.width() / 4, size.height() / 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && thumbnail.save(&file, "JPG");
}

void VloPageThumbnail::finish()
{
    if (!m_copy || m_copy->picturesPending())
        return;
    const bool ok = write(m_copy, m_page);
    delete m_copy;
    m_copy = nullptr;
    emit sigDone(m_page, ok);
    deleteLater();
}
