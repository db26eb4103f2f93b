#include "VloLessonPages.h"

#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VloDirMgr.h"
#include "VloFileChooser.h"
#include "VloLog.h"
#include "VloSysTipWidget.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <vector>

VloLessonPages::VloLessonPages(VelloCanvasWidget* canvas, CVelloToolBar* toolBar, QWidget* window)
    : QObject(window), m_pCanvas(canvas), m_pToolBar(toolBar), m_pWindow(window)
{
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
    QFile file(thumbnailPath(page));
    const QSize size = m_pCanvas->size();
    const QPixmap thumbnail =
        m_pCanvas->grab()
            .scaled(size.width() / 4, size.height() / 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .scaled(kThumbnailWidth, kThumbnailHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !thumbnail.save(&file, "JPG"))
        VloSysTipWidget::showTip(tr("cut image fail"), 1, m_pWindow);
}

void VloLessonPages::leavePage()
{
    if (m_pCanvas->bIsModify())
        savePageThumbnail(m_nCurrentPage);
}

void VloLessonPages::loadCurrentPage()
{
    m_pCanvas->clear();
    int page = m_nCurrentPage;
    m_pCanvas->setNotePageIndex(page);
    // The last strokes handed over may still be on their way into storage.
    waitForTrailQueue();
    std::vector<tagTrails> trails;
    if (!IVloStorage::instance()->getNoteTrails(trails, m_nCurrentPage)) {
        CVloMessagebox::warning(tr("title"), tr("load trails error!"), QMessageBox::Ok, QMessageBox::Ok,
                                m_pWindow);
        return;
    }
    void* records = &trails;
    m_pCanvas->setCanvasItem(&records, true);
    showPageInfo();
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
        VloFileChooser::openFile(m_pWindow, tr("Open Image"), tr("Image Files (*.png *.jpg *.bmp)"));
    if (path.isEmpty())
        return;
    if (m_pCanvas->addImage(path, false, 0, 0) != 0) {
        VloSysTipWidget::showTip(tr("open image fail"), 1, m_pWindow);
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
