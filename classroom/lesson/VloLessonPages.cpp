#include "VloLessonPages.h"

#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VloDirMgr.h"
#include "VloFileChooser.h"
#include "VloLog.h"
#include "VloPageThumbnail.h"
#include "VloSysTipWidget.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <vector>

VloLessonPages::VloLessonPages(VelloCanvasWidget* canvas, CVelloToolBar* toolBar, QWidget* window)
    : QObject(window), m_pCanvas(canvas), m_pToolBar(toolBar), m_pWindow(window)
{
    m_holdBound.setSingleShot(true);
    connect(&m_holdBound, &QTimer::timeout, this, &VloLessonPages::releaseBoard);
    connect(m_pCanvas, &VelloCanvasWidget::sigPicturesSettled, this, &VloLessonPages::releaseBoard);
    connect(m_pCanvas, &VelloCanvasWidget::sigAddFailed, this, &VloLessonPages::tellPictureFailed);
    connect(m_pCanvas, &VelloCanvasWidget::sigFailedFrame, this, [this] { m_lookChanged = true; });
    m_pCanvas->installEventFilter(this);
    for (QWidget* layer : m_pCanvas->findChildren<QWidget*>())
        layer->installEventFilter(this);
}

void VloLessonPages::tellPictureFailed(const QString& path)
{
    // A tip may come late, after the next picture showed: the name says which one it means.
    VloSysTipWidget::showTip(tr("open image fail") + QChar(0xff1a) + QFileInfo(path).fileName(), 1,
                             m_pWindow);
}

QString VloLessonPages::thumbnailPath(int page)
{
    return QDir(VloDirMgr::instance()->getNoteThumbnailPath()).filePath(QString::number(page) + ".jpg");
}

void VloLessonPages::growTotalTo(int page)
{
    if (m_nTotalPages >= page)
        return;
    m_nTotalPages = page;
    showPageInfo();
}

void VloLessonPages::showPageInfo()
{
    if (m_pToolBar)
        m_pToolBar->setPageInfo(m_nCurrentPage, m_nTotalPages);
}

void VloLessonPages::waitForTrailQueue()
{
    QElapsedTimer waited;
    waited.start();
    while (ISyncSaveTrails::instance()->getTrailsSize() > 0 && waited.elapsed() < kTrailQueueWaitMs)
        QThread::msleep(2);
}

void VloLessonPages::savePageThumbnail(int page)
{
    // A thumbnail still waiting for its pictures would replace this newer one.
    delete m_pendingThumbnails.take(page);
    keepThumbnail(page, VloPageThumbnail::write(m_pCanvas, page), m_pCanvas->shownImages());
}

void VloLessonPages::forgetThumbnails()
{
    for (const QPointer<VloPageThumbnail>& pending : qAsConst(m_pendingThumbnails))
        delete pending.data();
    m_pendingThumbnails.clear();
    m_thumbnails.clear();
    for (int page = 1; page <= m_nTotalPages; ++page)
        m_thumbnails.insert(page, Thumbnail{{}, {}, true});
}

void VloLessonPages::keepThumbnail(int page, const QImage& thumbnail, const VloImagePlaces& shown)
{
    if (thumbnail.isNull()) {
        m_thumbnails.remove(page);
        VloSysTipWidget::showTip(tr("cut image fail"), 1, m_pWindow);
        return;
    }
    m_thumbnails.insert(page, Thumbnail{thumbnail, shown});
}

bool VloLessonPages::showsMoreThanItsEntry() const
{
    const auto kept = m_thumbnails.constFind(m_nCurrentPage);
    if (kept == m_thumbnails.cend())
        return false;
    const VloImagePlaces now = m_pCanvas->shownImages();
    return std::any_of(now.cbegin(), now.cend(), [&kept](const VloImagePlace& place) {
        return std::none_of(kept->shown.cbegin(), kept->shown.cend(),
                            [&place](const VloImagePlace& one) { return one.sameAs(place); });
    });
}

void VloLessonPages::leavePage()
{
    if (!m_pCanvas->bIsModify() && !m_lookChanged && !m_thumbnails.value(m_nCurrentPage).outdated &&
        !showsMoreThanItsEntry())
        return;
    if (!m_pCanvas->picturesPending()) {
        savePageThumbnail(m_nCurrentPage);
        return;
    }
    // A grab now would lack the pictures still coming, and replace a thumbnail that has them.
    delete m_pendingThumbnails.take(m_nCurrentPage);
    auto* thumbnail = new VloPageThumbnail(m_pCanvas, m_nCurrentPage, this);
    connect(thumbnail, &VloPageThumbnail::sigDone, this,
            [this](int page, const QImage& written, const VloImagePlaces& shown) {
                m_pendingThumbnails.remove(page);
                keepThumbnail(page, written, shown);
            });
    m_pendingThumbnails.insert(m_nCurrentPage, thumbnail);
}

void VloLessonPages::holdBoard()
{
    // Turns closer together than the bound are one series, and the bound counts from its first:
    // the turns that follow never push the board's showing back. Once it has passed, a page of
    // the series shows at once, its pictures still coming drawn from its thumbnail.
    if (!m_lastTurn.isValid() || m_lastTurn.elapsed() >= kPageHoldMs)
        m_seriesStart.start();
    m_lastTurn.start();
    const qint64 left = kPageHoldMs - m_seriesStart.elapsed();
    if (left <= 0)
        return;
    // While updates are off the window keeps what the board showed last.
    m_pCanvas->setUpdatesEnabled(false);
    if (!m_holdBound.isActive())
        m_holdBound.start(int(left));
}

bool VloLessonPages::eventFilter(QObject* watched, QEvent* event)
{
    // The teacher's input goes to the page the board holds: it is shown first.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        if (m_holdBound.isActive())
            releaseBoard();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void VloLessonPages::releaseBoard()
{
    m_holdBound.stop();
    if (!m_pCanvas->updatesEnabled())
        m_pCanvas->setUpdatesEnabled(true);
}

void VloLessonPages::loadCurrentPage()
{
    holdBoard();
    m_pCanvas->clear();
    m_lookChanged = false;
    int page = m_nCurrentPage;
    m_pCanvas->setNotePageIndex(page);
    // The last strokes handed over may still be on their way into storage.
    waitForTrailQueue();
    std::vector<tagTrails> trails;
    if (!IVloStorage::instance()->getNoteTrails(trails, m_nCurrentPage)) {
        releaseBoard();
        CVloMessagebox::warning(tr("title"), tr("load trails error!"), QMessageBox::Ok, QMessageBox::Ok,
                                m_pWindow);
        return;
    }
    void* records = &trails;
    m_pCanvas->setCanvasItem(&records, true);
    const Thumbnail thumbnail = m_thumbnails.value(m_nCurrentPage);
    m_pCanvas->setPageThumbnail(thumbnail.picture, thumbnail.shown);
    showPageInfo();
    if (!m_pCanvas->picturesPending())
        releaseBoard();
}

void VloLessonPages::previousPage()
{
    if (m_nCurrentPage <= 1) {
        VloSysTipWidget::showTip(tr("current page is first page"), 0, m_pWindow);
        return;
    }
    leavePage();
    --m_nCurrentPage;
    loadCurrentPage();
}

void VloLessonPages::nextPage()
{
    leavePage();
    if (m_nCurrentPage >= m_nTotalPages) {
        const auto answer =
            CVloMessagebox::question(tr("title"), tr("current is last , can you new page?"),
                                     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, m_pWindow);
        if (answer != QMessageBox::Ok)
            return;
        if (!IVloStorage::instance()->addNotePage()) {
            CVloMessagebox::warning(tr("title"), tr("new page fail!"), QMessageBox::Ok, QMessageBox::Ok,
                                    m_pWindow);
            return;
        }
        ++m_nTotalPages;
    }
    ++m_nCurrentPage;
    loadCurrentPage();
}

void VloLessonPages::newPage()
{
    leavePage();
    waitForTrailQueue();
    if (!IVloStorage::instance()->insertNotePage(m_nCurrentPage)) {
        CVloMessagebox::warning(tr("title"), tr("new page fail!"), QMessageBox::Ok, QMessageBox::Ok,
                                m_pWindow);
        return;
    }
    // The thumbnails above the new page move up with their pages, from the top down.
    for (int page = m_nTotalPages; page > m_nCurrentPage; --page) {
        const QString from = thumbnailPath(page);
        if (!QFile::exists(from))
            continue;
        const QString to = thumbnailPath(page + 1);
        QFile::remove(to);
        if (!QFile::rename(from, to))
            VloLog::instance()->logError("lesson: thumbnail of page %d could not move up", page);
    }
    QFile::remove(thumbnailPath(m_nCurrentPage + 1));
    QHash<int, Thumbnail> kept;
    for (auto it = m_thumbnails.cbegin(); it != m_thumbnails.cend(); ++it)
        kept.insert(it.key() > m_nCurrentPage ? it.key() + 1 : it.key(), it.value());
    m_thumbnails = kept;
    // Thumbnails still waiting for their pictures move up with their pages too.
    QHash<int, QPointer<VloPageThumbnail>> moved;
    for (auto it = m_pendingThumbnails.cbegin(); it != m_pendingThumbnails.cend(); ++it) {
        if (!*it)
            continue;
        const int page = it.key() > m_nCurrentPage ? it.key() + 1 : it.key();
        (*it)->setPage(page);
        moved.insert(page, *it);
    }
    m_pendingThumbnails = moved;
    ++m_nTotalPages;
    ++m_nCurrentPage;
    loadCurrentPage();
}

void VloLessonPages::goToPage(int page)
{
    if (page == m_nCurrentPage || page < 1 || page > m_nTotalPages)
        return;
    leavePage();
    m_nCurrentPage = page;
    loadCurrentPage();
}

void VloLessonPages::showPageList()
{
    leavePage();
    QList<QString> thumbnails;
    for (int page = 1; page <= m_nTotalPages; ++page)
        thumbnails.append(thumbnailPath(page));
    qDebug() << "lesson: page list opened on page" << m_nCurrentPage;
    if (m_pToolBar)
        m_pToolBar->showPageMenu(thumbnails, m_nCurrentPage - 1);
}

void VloLessonPages::clearPage()
{
    // A stroke still queued would come back after the clear.
    waitForTrailQueue();
    // Only the drawn strokes go: pictures stay on the board and in storage alike.
    if (IVloStorage::instance()->deleteNotePageContent(0, m_nCurrentPage, CANVAS_ITEM_PEN))
        m_pCanvas->clearPalette();
}

void VloLessonPages::insertImage()
{
    const QString path =
        VloFileChooser::openPicture(m_pWindow, tr("Open Image"), tr("Image Files (*.png *.jpg *.bmp)"));
    if (path.isEmpty())
        return;
    // A picture that fails later, once read, says so through the canvas (sigAddFailed).
    if (m_pCanvas->addImage(path, false, 0, 0) != 0) {
        tellPictureFailed(path);
        return;
    }
    if (m_pToolBar)
        m_pToolBar->setIsExportTeach(true);
}

void VloLessonPages::saveAsImage()
{
    QString path = VloFileChooser::saveFile(m_pWindow, tr("Save Image"), tr("Image Files (*.jpg)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += ".jpg";
    if (!m_pCanvas->getCanvasPixmap(0, 0).save(path))
        VloSysTipWidget::showTip(tr("save image fail"), 1, m_pWindow);
}
