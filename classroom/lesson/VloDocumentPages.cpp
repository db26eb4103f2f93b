/*
 * Turns documents into lesson pages, with the converter working in between. A conversion first
 * fixes the insertion base, then each progress event places one picture relative to it, and the
 * final event ends the tip and either enables the export or hands a test paper's folder on as a
 * command. The base is shared by the whole process, so the entry points for new conversions refuse
 * while another one runs. Pictures of an earlier conversion skip the converter and count from the
 * current page instead.
 */
#include "VloDocumentPages.h"

#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "VelloCanvasWidget.h"
#include "VloCloseGate.h"
#include "VloDirMgr.h"
#include "VloFileChooser.h"
#include "VloImageConvert.h"
#include "VloLessonPages.h"
#include "VloLog.h"
#include "VloNotify.h"
#include "VloSysTipWidget.h"

#include <QDir>
#include <QFileInfo>

namespace {
// One per process: the lesson page that receives document page 1.
int g_insertionBase = 1;
} // namespace

// The pages, the canvas and the gate are used without a null check and must outlive this object;
// only toolBar may be null.
VloDocumentPages::VloDocumentPages(VloLessonPages* pages, VelloCanvasWidget* canvas, CVelloToolBar* toolBar,
                                   QWidget* window, const VloCloseGate* closeGate)
    : QObject(window), m_pPages(pages), m_pCanvas(canvas), m_pToolBar(toolBar), m_pWindow(window),
      m_closeGate(closeGate)
{
    // The object itself goes along as the user pointer, which is how the static callback gets back
    // to handleNotify; the destructor passes the same pair to unregister.
    AddNotify(NOTIFY_TYPE_COMMON, &VloDocumentPages::onConvertNotify, this);
}

VloDocumentPages::~VloDocumentPages()
{
    DeleteNotify(&VloDocumentPages::onConvertNotify, this);
}

int VloDocumentPages::insertionBase() const
{
    return g_insertionBase;
}

bool VloDocumentPages::refuseWhileConverting()
{
    if (!VloImageConvert::instance()->getNowIsConvert())
        return false;
    VloSysTipWidget::showTip(tr("The current document is being converted, please wait for the conversion of "
                                "the document after the conversion"),
                             0, m_pWindow);
    return true;
}

void VloDocumentPages::openDocument()
{
    if (refuseWhileConverting())
        return;
    const QString path = VloFileChooser::openFile(m_pWindow, tr("Open Documents"),
                                                  tr("teach Files (*.doc *.docx *.ppt *.pptx *.pdf)"));
    if (path.isEmpty())
        return;
    // The copy goes in as the document's path and is used below as the folder of its pictures,
    // while path stays the file to convert again.
    QString folder = path;
    if (!VloImageConvert::instance()->fileIsConvert(folder)) {
        startConversion(path);
        return;
    }
    // RestoreDefaults stands for reusing the pictures and Ok for converting again; Cancel, the
    // default, leaves the lesson as it is.
    const auto answer = CVloMessagebox::convertask(
        tr("title"), tr("The file has been converted and re-converted!"),
        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::RestoreDefaults, QMessageBox::Cancel, m_pWindow);
    if (answer == QMessageBox::RestoreDefaults) {
        reloadConvertedDocument(folder);
        VloSysTipWidget::showTip(tr("reload finished"), 0, m_pWindow);
        if (m_pToolBar)
            m_pToolBar->setIsExportTeach(true);
    } else if (answer == QMessageBox::Ok) {
        startConversion(path);
    }
}

void VloDocumentPages::startConversion(QString path)
{
    // The base must be set before the converter starts: the teacher may turn pages while it runs,
    // and the pictures still have to follow the page the conversion began on.
    insertConvertedPage(QString(), 0, true);
    VloImageConvert::instance()->converterFile(path);
    VloSysTipWidget::showTip(tr("waiting convert"), 0, m_pWindow, true);
}

void VloDocumentPages::convertTestPaper(const QString& path)
{
    // The gate comes first, so that a closing window does not show the tip about a running
    // conversion either.
    if (m_closeGate->drops("the test paper %s is not converted", qUtf8Printable(path)))
        return;
    if (refuseWhileConverting())
        return;
    VloImageConvert::instance()->converterTestPaperFile(path);
    VloSysTipWidget::showTip(tr("waiting convert"), 0, m_pWindow, true);
}

void VloDocumentPages::onConvertNotify(int code, void* data, void* user)
{
    if (!data || !user)
        return;
    static_cast<VloDocumentPages*>(user)->handleNotify(code, data);
}

void VloDocumentPages::handleNotify(int code, void* data)
{
    // The code decides what data points to: a ConvertResult for 0, a ConvertProgress for 1. Other
    // codes are ignored, so their data is never cast.
    if (code == 0) {
        const auto* result = static_cast<const ConvertResult*>(data);
        if (result->kind == 0) {
            if (result->verdict != 0) {
                VloSysTipWidget::finishConvertTip(tr("convert error"), 1);
                emit sigConvertTeachFailCode(result->verdict);
            } else {
                VloSysTipWidget::finishConvertTip(tr("convert success"), 0);
                if (m_pToolBar)
                    m_pToolBar->setIsExportTeach(true);
            }
        } else if (result->kind == 1) {
            if (result->verdict != 0) {
                VloSysTipWidget::finishConvertTip(tr("convert error"), 1);
            } else {
                const QString folder = VloDirMgr::instance()->getTestPaperConvertPath() + result->folderName;
                // Both values go in through one arg call, so a percent sign followed by a digit in
                // the folder name is not taken for a place marker.
                emit sigSendCommand(QStringLiteral("%1-%2").arg(QStringLiteral("vlo_convertfile"), folder));
                VloSysTipWidget::finishConvertTip(tr("convert success"), 0);
            }
        }
    } else if (code == 1) {
        const auto* progress = static_cast<const ConvertProgress*>(data);
        // Document pages count from 1, so an event with index 0 has no picture to place.
        if (progress->pageIndex == 0)
            return;
        if (m_closeGate->drops("page %d of the conversion is not placed on the board", progress->pageIndex))
            return;
        insertConvertedPage(VloDirMgr::instance()->getConvertPath() + progress->folderName,
                            progress->pageIndex, false);
        VloSysTipWidget::updateConvertProgress(progress->pageIndex, progress->pageCount);
    }
}

void VloDocumentPages::insertConvertedPage(const QString& folder, int page, bool begin)
{
    if (begin) {
        g_insertionBase = m_pPages->currentPage();
        return;
    }
    const QString picture = folder + "/" + QString::number(page) + ".jpg";
    // With base 3, document page 1 lands on lesson page 3 and document page 4 on 3 + 4 - 1 = 6.
    const int target = g_insertionBase + page - 1;
    int result = 0;
    // A document page is the lesson's as soon as it is placed: one that cannot be shown stays as
    // a frame that says so (and the canvas tells the teacher).
    if (target == m_pPages->currentPage()) {
        result = m_pCanvas->addImage(picture, false, 0, 0, ImageFailure::KeepFrame);
    } else {
        result = m_pCanvas->addImage(picture, 0, target);
    }
    if (result != 0)
        VloLog::instance()->logError("onInsertSingleConvertImageToCanvas error index = %d errorCode = %d",
                                     page, result);
    // This runs after a failed addImage too, so later document pages keep their numbers; the total
    // is never lowered.
    m_pPages->growTotalTo(target);
}

void VloDocumentPages::reloadConvertedDocument(const QString& folder)
{
    const int current = m_pPages->currentPage();
    int highest = 0;
    // The entries come sorted by name, 10.jpg before 2.jpg, so the last one need not be the
    // highest page and the maximum is tracked instead.
    const QFileInfoList pictures = QDir(folder).entryInfoList({"*.jpg"}, QDir::Files);
    for (const QFileInfo& picture : pictures) {
        bool number = false;
        const int page = picture.completeBaseName().toInt(&number, 10);
        // Only pictures named by a page number are document pages.
        if (!number || page < 1)
            continue;
        highest = qMax(highest, page);
        const int result = page == 1
                               ? m_pCanvas->addImage(picture.filePath(), false, 0, 0, ImageFailure::KeepFrame)
                               : m_pCanvas->addImage(picture.filePath(), 0, current + page - 1);
        if (result != 0)
            VloLog::instance()->logError("reloading converted page %d failed: %d", page, result);
    }
    // With the lesson on page 5 and 10 as the highest picture, the total becomes at least 5 + 10 -
    // 1 = 14. A number missing in between leaves its lesson page without a picture.
    if (highest > 0)
        m_pPages->growTotalTo(current + highest - 1);
    VloSysTipWidget::showTip(tr("convert fininshed"), 0, m_pWindow);
}

void VloDocumentPages::onConvertTeachFailCode(int code)
{
    const QString text =
        code >= 1 && code <= 4 ? tr("Please install LibreOffice to convert documents") : tr("unknown error");
    // The box runs its own event loop; the queued connection keeps that out of the notify
    // callback.
    CVloMessagebox::warning(tr("title"), text, QMessageBox::Ok, QMessageBox::Ok, m_pWindow);
}
