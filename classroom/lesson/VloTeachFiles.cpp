/*
 * Runs the file dialogs for teaching files and reports the outcome as tips, while
 * VlotechExport2Import does the reading and writing. After an import, control passes from storage
 * to the page count, the thumbnails, the tool bar and finally the board. The tool bar may be null;
 * the pages and the canvas must exist.
 */
#include "VloTeachFiles.h"

#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VloFileChooser.h"
#include "VloLessonPages.h"
#include "VloStorageDefine.h"
#include "VloSysTipWidget.h"
#include "VlotechExport2Import.h"

#include <vector>

namespace {
// Export code of a picture that could not be written; worth one more attempt.
constexpr int kExportPageFailed = 5;
constexpr int kTipWhite = 0;
constexpr int kTipRed = 1;
} // namespace

VloTeachFiles::VloTeachFiles(VloLessonPages* pages, VelloCanvasWidget* canvas, CVelloToolBar* toolBar,
                             QWidget* window)
    : QObject(window), m_pPages(pages), m_pCanvas(canvas), m_pToolBar(toolBar), m_pWindow(window)
{
}

void VloTeachFiles::setExporter(Exporter exporter)
{
    m_exporter = std::move(exporter);
}

void VloTeachFiles::exportTeachFile()
{
    const QString path =
        VloFileChooser::saveFile(m_pWindow, tr("export vlo resource file"), tr("Resource Files (*.vlofile)"),
                                 QStringLiteral("vlofile"));
    if (path.isEmpty())
        return;
    // Works on a local copy, so the services' exporter chosen below is not kept in m_exporter and
    // each export creates its own object.
    Exporter exporter = m_exporter;
    if (!exporter) {
        const QSharedPointer<VlotechExport2Import> object = VlotechExport2Import::createObject();
        if (!object)
            return;
        // The captured shared pointer keeps the export object alive for both attempts.
        exporter = [object](const QString& file) { return object->exportTeachFile(file); };
    }

    int code = exporter(path);
    // Only code 5 is tried again: 5 then 0 ends as finished, 5 then 5 gives the try-again tip, and
    // 5 then another code falls through to the plain failure tip.
    if (code == kExportPageFailed) {
        code = exporter(path);
        if (code == kExportPageFailed) {
            VloSysTipWidget::showTip(
                tr("The export process has failed the file operation. Please try again!"), kTipRed,
                m_pWindow);
            return;
        }
    }
    if (code == 0)
        VloSysTipWidget::showTip(tr("export finished"), kTipWhite, m_pWindow);
    else
        VloSysTipWidget::showTip(tr("export fail"), kTipRed, m_pWindow);
}

void VloTeachFiles::importTeachFile()
{
    const QString path =
        VloFileChooser::openFile(m_pWindow, tr("select vlores"), tr("VloRes Files (*.vlofile)"));
    if (path.isEmpty())
        return;
    const QSharedPointer<VlotechExport2Import> importer = VlotechExport2Import::createObject();
    if (!importer)
        return;
    // Handed to the import to receive the highest page; if it stays 0, growTotalTo leaves the
    // count as it is.
    int highestPage = 0;
    if (!importer->improtTeachFile(path, highestPage)) {
        VloSysTipWidget::showTip(tr("import fail"), kTipRed, m_pWindow);
        return;
    }
    VloSysTipWidget::showTip(tr("import finished"), kTipWhite, m_pWindow);
    // The count has to grow before setPageInfo reads totalPages, or the tool bar would show the
    // old total.
    m_pPages->growTotalTo(highestPage);
    m_pPages->forgetThumbnails();
    if (m_pToolBar)
        m_pToolBar->setPageInfo(m_pPages->currentPage(), m_pPages->totalPages());
    // When storage cannot be read, the export flag stays untouched, although the import itself has
    // already been reported as finished.
    if (!showCurrentPage())
        return;
    if (m_pToolBar)
        m_pToolBar->setIsExportTeach(true);
}

bool VloTeachFiles::showCurrentPage()
{
    // Cleared before the read, so after a failure the board is empty rather than showing content
    // from before the import.
    m_pCanvas->clear();
    std::vector<tagTrails> trails;
    if (!IVloStorage::instance()->getNoteTrails(trails, m_pPages->currentPage())) {
        CVloMessagebox::warning(tr("title"), tr("load teach res error!"), QMessageBox::Ok, QMessageBox::Ok,
                                m_pWindow);
        return false;
    }
    // setCanvasItem takes the address of an untyped pointer to the vector; the vector is local and
    // lives only until this function returns.
    void* records = &trails;
    m_pCanvas->setCanvasItem(&records, true);
    return true;
}
