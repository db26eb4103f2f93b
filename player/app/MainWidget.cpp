/*
 * Builds the frameless player window, a title bar over a browser view, and ties the page to the
 * export of one trace file. The constructor wires the parts but loads nothing; the first resize
 * fixes the view's size and the first show loads the page with the same numbers. openTraceFile
 * hands the path and a new export object to PlayerPageFunctions, through which the page reaches
 * both.
 */
#include "MainWidget.h"

#include "BrowserEventDelegate.h"
#include "PlayerPageFunctions.h"
#include "QCefWebPage.h"
#include "QCefWebView.h"
#include "TitleBar.h"
#include "VideoExport.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr double kPageAspect = 0.7367256637168141; // 16650 : 22600
constexpr int kTitleHeight = 40;

QString readStyleSheet()
{
    QFile file(QStringLiteral(":/qss/player.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

MainWidget::MainWidget(QWidget* parent)
    : QssWidget(parent,
                Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
      m_delegate(new BrowserEventDelegate(this))
{
    setObjectName(QStringLiteral("MainWidget"));
    setStyleSheet(readStyleSheet());
    m_view = new QCefWebView(this, true, 0);
    m_view->setBroswerType(1);
    m_view->setSyncMethods(PlayerPageFunctions::table());
    m_view->page()->setEventDelegate(m_delegate);

    m_titleBar = new TitleBar(this);
    m_titleBar->setFixedHeight(kTitleHeight);
    m_titleBar->setLeftTitle(tr("player"));
    setWindowTitle(tr("player"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_view);

    connect(m_titleBar, &TitleBar::sigClickedCloseBtn, this, [this] {
        if (m_export && m_export->isRecording())
            m_export->stopExport();
        close();
    });
}

MainWidget::~MainWidget()
{
    // The page functions outlive the window and would otherwise keep a bare pointer to its export.
    PlayerPageFunctions::setExport(nullptr);
}

QRect MainWidget::windowGeometry(const QRect& available)
{
    const int w = available.width();
    const int h = available.height();
    int width;
    int height;
    // An area narrower than the page is limited by its width, any other by its height. For 1920 x
    // 1040 the ratio 1.85 exceeds 0.737, so the height stays 1040, the width becomes 766 and x is
    // (1920 - 766) / 2 = 577.
    if (double(w) / h < kPageAspect) {
        width = w;
        height = static_cast<int>(w / kPageAspect);
    } else {
        height = h;
        width = static_cast<int>(h * kPageAspect);
    }
    return QRect(available.x() + (w - width) / 2, available.y() + (h - height) / 2, width, height);
}

void MainWidget::openTraceFile(const QString& path)
{
    PlayerPageFunctions::setTraceFile(path);
    // The path is copied into the reader, so a later setTraceFile does not change what this export
    // reads.
    auto reader = [path](std::string& text) { return PlayerPageFunctions::readTraceFile(path, text); };
    auto runInPage = [this](const QString& script) { m_view->page()->runJavaScript(script); };
    delete m_export;
    m_export = new VideoExport(reader, QString(), runInPage, this, this);
    PlayerPageFunctions::setExport(m_export);
}

void MainWidget::showEvent(QShowEvent* event)
{
    QssWidget::showEvent(event);
    // Showing the window again must not load the page afresh, which would lose a replay's state.
    if (m_shown)
        return;
    m_shown = true;
    // The page gets the view's own size, so its canvas never runs below the view.
    const QSize pageSize(width() - 2, height() - kTitleHeight - 2);
    m_view->load(QUrl(QStringLiteral("qrc://resources/player.html?w=%1&h=%2")
                          .arg(pageSize.width())
                          .arg(pageSize.height())));
}

void MainWidget::resizeEvent(QResizeEvent* event)
{
    QssWidget::resizeEvent(event);
    if (!m_resized) {
        m_resized = true;
        // Takes off the 1-pixel margins and the 40-pixel title bar: a 766 x 1040 window gives a
        // 764 x 998 view. Later resizes leave this size alone.
        m_view->setFixedSize(width() - 2, height() - kTitleHeight - 2);
    }
    qDebug() << "this size = " << size();
}

void MainWidget::paintEvent(QPaintEvent* event)
{
    QssWidget::paintEvent(event);
    static const QPixmap border(QStringLiteral(":/images/window_border.png"));
    QPainter painter(this);
    // The layout's 1-pixel margins keep the children off these edges, so the border stays visible.
    painter.drawPixmap(QRect(0, 0, 1, height()), border);
    painter.drawPixmap(QRect(0, 0, width(), 1), border);
    painter.drawPixmap(QRect(width() - 1, 0, 1, height()), border);
    painter.drawPixmap(QRect(0, height() - 1, width(), 1), border);
}

void MainWidget::closeEvent(QCloseEvent* event)
{
    // However the window closes, a running export leaves no partial file.
    if (m_export && m_export->isRecording())
        m_export->stopExport();
    QssWidget::closeEvent(event);
}
