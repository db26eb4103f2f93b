/*
 * Shows the lesson's pages in one main view and opens a separate window for a pair of ids when a
 * page or menu asks for one. Requests for windows arrive as a signal from the event delegate that
 * both kinds of view share; export requests arrive through a handler the constructor sets and the
 * destructor clears. Windows are found by the key "knowledge_student" and exports by the view
 * pointer, so closing a window can end its export too.
 */
#include "BrowerWidget.h"

#include "BrowserEventDelegate.h"
#include "IVloFileOperation.h"
#include "QCefWebPage.h"
#include "QCefWebView.h"
#include "VideoExport.h"
#include "VloPageFunctions.h"
#include "VloSaveFileDialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr double kPageRatio = 1.3573573573573574; // height to width of a page

// "?a=K&b=D": K and D; false when the URL holds fewer than two name=value parameters.
bool popupIds(const QUrl& url, uint* knowledgeId, uint* studentId)
{
    *knowledgeId = 0;
    *studentId = 0;
    // An invalid URL counts as ids 0 and 0, which lets the overload without a URL open a window
    // under the key 0_0.
    if (!url.isValid())
        return true;
    // Goes by position, not by name: "?a=10&b=3" gives 10 and 3 whatever the names are, and
    // swapped parameters swap the ids. Text that isn't a number becomes 0.
    const QStringList halves = url.toString().split(QLatin1Char('?'));
    if (halves.size() < 2)
        return false;
    const QStringList parameters = halves.at(1).split(QLatin1Char('&'));
    if (parameters.size() < 2)
        return false;
    const QStringList first = parameters.at(0).split(QLatin1Char('='));
    const QStringList second = parameters.at(1).split(QLatin1Char('='));
    if (first.size() < 2 || second.size() < 2)
        return false;
    *knowledgeId = first.at(1).toUInt();
    *studentId = second.at(1).toUInt();
    return true;
}

} // namespace

BrowerWidget::BrowerWidget(QWidget* parent) : QssWidget(parent), m_delegate(new BrowserEventDelegate(this))
{
    m_view = new QCefWebView(this, true, 0);
    m_view->setSyncMethods(VloPageFunctions::mainTable());
    m_view->page()->setEventDelegate(m_delegate);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    // The focus this panel takes when it shows goes on to its page, so the page's own focused
    // field (the calendar's search box) gets what the teacher types.
    setFocusProxy(m_view);
    connect(m_delegate, &BrowserEventDelegate::popupRequested, this, &BrowerWidget::onPopupRequested);
    VloPageFunctions::setExportHandler(
        [this](int knowledgeId, int studentId) { exportPopupVideo(knowledgeId, studentId); });
}

BrowerWidget::~BrowerWidget()
{
    VloPageFunctions::setExportHandler(nullptr);
    // Exports first: each one stops its recording and deletes its partial file.
    const QList<VideoExport*> exports = m_exports.values();
    m_exports.clear();
    qDeleteAll(exports);
    const QList<QCefWebView*> popups = m_popups.values();
    m_popups.clear();
    for (QCefWebView* view : popups) {
        // Deleting a view emits destroyed, which would bring forgetPopup into a panel that is
        // being torn down. The views may be children of the parent widget rather than of this
        // panel, so they have to be deleted by hand.
        view->disconnect(this);
        delete view;
    }
}

VideoExport* BrowerWidget::popupExport(const QString& key) const
{
    return m_exports.value(m_popups.value(key));
}

// Opens at most one window per pair of ids: a second request for 10_3 does nothing while the first
// is open. The flag has no effect, so background tabs open like the others.
void BrowerWidget::createNewBrowser(bool, const QUrl& url)
{
    uint knowledgeId = 0;
    uint studentId = 0;
    if (!popupIds(url, &knowledgeId, &studentId))
        return;
    const QString key = QStringLiteral("%1_%2").arg(knowledgeId).arg(studentId);
    if (m_popups.contains(key))
        return;

    QWidget* owner = parentWidget() ? parentWidget() : this;
    auto* view = new QCefWebView(owner, false, 1);
    view->setUrlValue(url);
    view->setSyncMethods(VloPageFunctions::popupTable());
    view->page()->setEventDelegate(m_delegate);
    connect(view->page(), &QCefWebPage::windowClosed, view, &QObject::deleteLater);
    connect(view, &QCefWebView::sigCloseWidget, this, [this, view] { forgetPopup(view); });
    // forgetPopup may run twice for one view, on close and on destruction; the second run finds
    // nothing. When destroyed arrives, the view's own part is already gone, so forgetPopup uses
    // the pointer only as a map key.
    connect(view, &QObject::destroyed, this, [this, view] { forgetPopup(view); });

    const QRect place = popupGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    view->setFixedSize(place.size());
    view->show();
    view->move(place.topLeft());

    m_popups.insert(key, view);
    view->setWindowTitle(QStringLiteral("%1_%2").arg(studentId).arg(tr("vloplayer")));
}

QRect BrowerWidget::popupGeometry(const QRect& available)
{
    // An available area of 1920 by 1040 at 0,0 gives h = 970, width 930 / 1.357 = 685, x = (1920 -
    // 685) / 2 = 617 and a height of 900.
    const int h = available.height() - 70;
    const int width = static_cast<int>((h - 40) / kPageRatio);
    return QRect(available.x() + (available.width() - width) / 2, available.y(), width, h - 70);
}

void BrowerWidget::createNewBrowser(bool background)
{
    createNewBrowser(background, QUrl());
}

void BrowerWidget::forgetPopup(QCefWebView* view)
{
    // Searching by pointer means a late call for an old view leaves a newer window with the same
    // key alone.
    const QString key = m_popups.key(view);
    if (!key.isEmpty())
        m_popups.remove(key);
    // take() removes the entry before the export is stopped, so a repeated call can't delete it
    // again.
    if (VideoExport* exporter = m_exports.take(view)) {
        exporter->stopExport();
        delete exporter;
    }
}

void BrowerWidget::classInfoLoadFinished()
{
    m_view->page()->reload();
}

void BrowerWidget::clickedHistory()
{
    m_view->load(QUrl(QStringLiteral("qrc://resources/calender.html")));
}

void BrowerWidget::clickedStudent(uint classId)
{
    m_view->load(QUrl(QStringLiteral("qrc://resources/stu_index.html?pageType=0&classId=%1").arg(classId)));
}

void BrowerWidget::clickedShowChoiseResult()
{
    m_view->load(QUrl(QStringLiteral("qrc://resources/count.html")));
}

void BrowerWidget::onPopupRequested(const QUrl& url, QCefWindowOpenDisposition disposition)
{
    switch (disposition) {
    case WOD_NEW_FOREGROUND_TAB:
    case WOD_NEW_POPUP:
    case WOD_NEW_WINDOW:
        createNewBrowser(false, url);
        break;
    case WOD_NEW_BACKGROUND_TAB:
        createNewBrowser(true, url);
        break;
    case WOD_SAVE_TO_DISK:
        qDebug() << "save file to disk:" << url;
        break;
    default:
        break;
    }
}

QString BrowerWidget::askForVideoFile()
{
    // The video writer picks the container by the suffix: "lesson 3.1" would be refused.
    return VloSaveFileDialog::getSaveFileName(nullptr, tr("export mp4 file"), tr("mp4 Files (*.mp4)"),
                                              QStringLiteral("mp4"));
}

// Returns 2 while a recording runs as well. That is checked before the file dialog, so the teacher
// isn't asked for a file that would go unused.
int BrowerWidget::exportPopupVideo(int knowledgeId, int studentId)
{
    QCefWebView* view = m_popups.value(QStringLiteral("%1_%2").arg(knowledgeId).arg(studentId));
    if (!view)
        return 1;
    auto runInPopup = [view](const QString& script) { view->page()->runJavaScript(script); };
    VideoExport* previous = m_exports.value(view);
    if (previous && previous->isRecording()) {
        // One recording at a time: the page's overlay goes, the running export goes on.
        runInPopup(QStringLiteral("hideExportVideoTip()"));
        return 2;
    }
    const QString file = askForVideoFile();
    if (file.isEmpty()) {
        runInPopup(QStringLiteral("hideExportVideoTip()"));
        return 2;
    }
    // Reached only once a file is chosen, so cancelling the dialog keeps the earlier export. On a
    // first export take() gives null, and deleting null does nothing.
    delete m_exports.take(view);
    auto reader = [knowledgeId, studentId](std::string& text) {
        return IVloFileOperation::readStudentHandwriteData(knowledgeId, studentId, text);
    };
    auto* exporter = new VideoExport(reader, file, runInPopup, nullptr, this);
    // Entered before the start, so a second request or a closing window finds the running export.
    m_exports.insert(view, exporter);
    exporter->startExport();
    return 0;
}

void BrowerWidget::resizeEvent(QResizeEvent* event)
{
    QssWidget::resizeEvent(event);
    qDebug() << "broswer size = " << size();
}

void BrowerWidget::showEvent(QShowEvent* event)
{
    QssWidget::showEvent(event);
    setFocus();
}
