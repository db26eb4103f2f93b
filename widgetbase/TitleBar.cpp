/*
 * Serves as the caption bar of the window it is given: it moves, maximises and restores that
 * window and offers document buttons. Maximising here is a geometry, not a window-system state:
 * m_maximized tells that it is on, m_restoreGeometry holds the rectangle to go back to, and
 * setMaximizedState mirrors the state in the window's "isMaximized" property. An event filter on
 * the window catches its resizes, whatever their source, and brings both values up to date. The
 * constructor's steps depend on their order: the parts are created, laid out, connected, and then
 * shown or hidden by m_flags.
 */
#include "TitleBar.h"

#include "VloUtility.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

// The geometry of the whole virtual desktop, every screen included.
QRect desktopGeometry()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->virtualGeometry() : QRect();
}

// The screen a window lies on: the one under its centre, else the one Qt placed it on.
QScreen* screenOf(const QWidget* window)
{
    if (QScreen* s = QGuiApplication::screenAt(window->geometry().center()))
        return s;
    if (window->windowHandle() && window->windowHandle()->screen())
        return window->windowHandle()->screen();
    return QGuiApplication::primaryScreen();
}

QPushButton* makeButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QssWidget* makeSeparator(QWidget* parent)
{
    auto* separator = new QssWidget(parent);
    separator->setObjectName("TitleBarSeparator");
    return separator;
}

} // namespace

TitleBar::TitleBar(QWidget& window, TitleBarFlag flags, int)
    : QssWidget(&window), m_flags(flags), m_window(&window)
{
    setMouseTracking(true);
    init();
    setupUI();
    setupConnection();
    updateTitleBar();
    // setChecked sends no clicked signal, so sigCutBtnClicked is not emitted at start.
    m_cutImageBtn->setChecked(true);
    m_window->installEventFilter(this);
    // StretchWidget reads this property to decide whether its resize band is active.
    m_window->setProperty("isMaximized", false);
}

TitleBar::~TitleBar()
{
    for (QScreen* screen : QGuiApplication::screens())
        QObject::disconnect(screen, nullptr, this, nullptr);
}

void TitleBar::init()
{
    m_windowMenu = new QMenu(this);
    m_restoreAction = new QAction(tr("Restore"), this);
    m_minimizeAction = new QAction(tr("Minimize"), this);
    m_maximizeAction = new QAction(tr("Maximize"), this);
    m_windowMenu->addAction(m_restoreAction);
    m_windowMenu->addAction(m_minimizeAction);
    m_windowMenu->addAction(m_maximizeAction);
    m_windowMenu->addSeparator();
    // Goes through QWidget::close, so the window's closeEvent can still refuse.
    m_windowMenu->addAction(tr("Close"), m_window, &QWidget::close);

    // 1620 on a desktop 1920 wide. With no screen it is -300, which qMax below lifts to 10, so the
    // maximum does not fall under the minimum.
    const int titleWidth = desktopGeometry().width() - 300;
    m_logo = new QLabel(this);
    m_logo->setObjectName("logo");
    m_leftTitle = new QLabel(this);
    m_leftTitle->setObjectName("leftTitleLabel");
    m_middleTitle = new QLabel(this);
    m_middleTitle->setObjectName("middleTitleLabel");
    for (QLabel* title : {m_leftTitle, m_middleTitle}) {
        // Markup in a title is shown literally.
        title->setTextFormat(Qt::PlainText);
        title->setMinimumWidth(10);
        title->setMaximumWidth(qMax(10, titleWidth));
    }

    m_cutImageBtn = makeButton(tr("cut image"), "m_cutImageBtn", this);
    m_pptBtn = makeButton(tr("PPT"), "m_pptBtn", this);
    m_pdfBtn = makeButton(tr("PDF"), "m_pdfBtn", this);
    m_wordBtn = makeButton(tr("Word"), "m_wordBtn", this);
    for (QPushButton* button : {m_cutImageBtn, m_pptBtn, m_pdfBtn, m_wordBtn}) {
        button->setCheckable(true);
        // The four share the bar as parent, so checking one unchecks the others, as with radio
        // buttons.
        button->setAutoExclusive(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_insertBtn = makeButton(tr("upload resource"), "m_insertBtn", this);
    m_backBtn = makeButton(tr("backup"), "m_backBtn", this);

    m_separator1 = makeSeparator(this);
    m_separator2 = makeSeparator(this);
    m_separator3 = makeSeparator(this);
    m_resBtnBk = new QssWidget(this);
    m_resBtnBk->setObjectName("m_pResBtnBk");
    auto* resLayout = new QHBoxLayout(m_resBtnBk);
    resLayout->setContentsMargins(0, 0, 0, 0);

    m_minimizeButton = makeButton(QString(), "m_minimizeButton", this);
    m_maximizeButton = makeButton(QString(), "m_maximizeButton", this);
    m_restoreButton = makeButton(QString(), "m_restoreButton", this);
    m_closeButton = makeButton(QString(), "m_closeButton", this);
    for (QPushButton* button : {m_minimizeButton, m_maximizeButton, m_restoreButton, m_closeButton})
        button->setFocusPolicy(Qt::NoFocus);
    // Maximise and restore take turns: setMaximizedState shows one and hides the other.
    m_restoreButton->hide();
}

void TitleBar::setupUI()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(5, 0, 4, 0);
    layout->setSpacing(0);
    layout->addWidget(m_logo);
    layout->addWidget(m_leftTitle);
    layout->addWidget(m_backBtn);
    layout->addStretch();
    layout->addWidget(m_cutImageBtn);
    layout->addSpacing(10);
    layout->addWidget(m_separator1);
    layout->addSpacing(10);
    layout->addWidget(m_pptBtn);
    layout->addSpacing(10);
    layout->addWidget(m_separator2);
    layout->addSpacing(10);
    layout->addWidget(m_pdfBtn);
    layout->addSpacing(10);
    layout->addWidget(m_separator3);
    layout->addSpacing(10);
    layout->addWidget(m_wordBtn);
    layout->addSpacing(160);
    layout->addWidget(m_insertBtn);
    layout->addWidget(m_resBtnBk);
    layout->addWidget(m_middleTitle);
    layout->addStretch();
    layout->addWidget(m_minimizeButton);
    layout->addWidget(m_maximizeButton);
    layout->addWidget(m_restoreButton);
    layout->addWidget(m_closeButton);

    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(ReadAllText(":/qss/titlebar.qss"));
    const QString title = tr("Win_Note");
    if (!title.isEmpty())
        setWindowTitle(title);
}

void TitleBar::setupConnection()
{
    // The bar is updated before the signal goes out, so a directly connected handler can still
    // change the upload and backup buttons. The same order holds for the next three.
    connect(m_cutImageBtn, &QPushButton::clicked, this, [this] {
        documentButtonClicked();
        emit sigCutBtnClicked();
    });
    connect(m_pptBtn, &QPushButton::clicked, this, [this] {
        documentButtonClicked();
        emit sigPptBtnClicked();
    });
    connect(m_pdfBtn, &QPushButton::clicked, this, [this] {
        documentButtonClicked();
        emit sigPdfBtnClicked();
    });
    connect(m_wordBtn, &QPushButton::clicked, this, [this] {
        documentButtonClicked();
        emit sigWordBtnClicked();
    });
    connect(m_insertBtn, &QPushButton::clicked, this, &TitleBar::sigUploadResClicked);
    connect(m_backBtn, &QPushButton::clicked, this, &TitleBar::sigBackupClicked);
    connect(m_minimizeButton, &QPushButton::clicked, m_window, &QWidget::showMinimized);
    // Minimise and close go straight to the window, but maximise and restore run through the bar,
    // which has to keep its own state and geometry.
    connect(m_maximizeButton, &QPushButton::clicked, this, &TitleBar::showMaximized);
    connect(m_restoreButton, &QPushButton::clicked, this, &TitleBar::showNormal);
    connect(m_closeButton, &QPushButton::clicked, m_window, &QWidget::close);
    connect(m_restoreAction, &QAction::triggered, this, &TitleBar::showNormal);
    connect(m_minimizeAction, &QAction::triggered, m_window, &QWidget::showMinimized);
    connect(m_maximizeAction, &QAction::triggered, this, &TitleBar::showMaximized);
    // A change of the available area, say by a moved taskbar, refits a maximised window.
    for (QScreen* screen : QGuiApplication::screens())
        connect(screen, &QScreen::availableGeometryChanged, this, &TitleBar::updateMaximizedRect);
}

void TitleBar::documentButtonClicked()
{
    m_insertBtn->show();
    m_backBtn->hide();
}

// Overrides earlier show and hide calls: the upload button goes back to its flag and the backup
// button is hidden, so such choices have to be made again after setTitleBarFlag.
void TitleBar::updateTitleBar()
{
    const auto showIf = [this](QWidget* part, int bit) { part->setVisible(m_flags & bit); };
    if (m_flags & TITLEBAR_LOGO) {
        m_logo->setObjectName("logo");
        m_logo->show();
    } else {
        m_logo->hide();
    }
    showIf(m_leftTitle, TITLEBAR_LEFT_TITLE);
    showIf(m_middleTitle, TITLEBAR_MIDDLE_TITLE);
    // Depends on the state too, or the button would stand beside the restore button in a maximised
    // window.
    m_maximizeButton->setVisible((m_flags & TITLEBAR_MAX) && !m_maximized);
    showIf(m_minimizeButton, TITLEBAR_MIN);
    showIf(m_closeButton, TITLEBAR_CLOSE);
    showIf(m_cutImageBtn, TITLEBAR_CUT_IMAGE);
    showIf(m_pptBtn, TITLEBAR_PPT);
    // Each separator stands left of a button and follows that button's flag: the first goes with
    // PPT, the second with PDF, the third with Word.
    showIf(m_separator1, TITLEBAR_PPT);
    showIf(m_pdfBtn, TITLEBAR_PDF);
    showIf(m_separator2, TITLEBAR_PDF);
    showIf(m_wordBtn, TITLEBAR_WORD);
    showIf(m_separator3, TITLEBAR_WORD);
    showIf(m_insertBtn, TITLEBAR_UPLOAD_RES);
    m_backBtn->hide();
    m_resBtnBk->show();
}

void TitleBar::setTitleBarFlag(TitleBarFlag flags)
{
    m_flags = flags;
    updateTitleBar();
}

void TitleBar::setLeftTitle(const QString& title)
{
    m_leftTitle->setText(title);
}

void TitleBar::setMiddleTitle(const QString& title)
{
    m_middleTitle->setText(title);
}

// Changes the state and the buttons but not the geometry, which is left to the callers.
void TitleBar::setMaximizedState(bool maximized)
{
    m_maximized = maximized;
    m_window->setProperty("isMaximized", maximized);
    m_restoreButton->setVisible(maximized);
    // The maximise button comes back only on windows whose flags offer it.
    m_maximizeButton->setVisible(!maximized && (m_flags & TITLEBAR_MAX));
}

void TitleBar::showMaximized()
{
    // A second call would store the maximised rectangle as the one to restore.
    if (!m_moveEnabled || m_maximized)
        return;
    // Comes before setGeometry, which can send a Resize at once: onParentResize has to find
    // m_maximized true by then, or it would overwrite m_restoreGeometry with the maximised
    // rectangle.
    setMaximizedState(true);
    m_restoreGeometry = m_window->geometry();
    m_window->setGeometry(maximizedRect());
    m_window->show();
}

void TitleBar::showNormal()
{
    if (!m_moveEnabled)
        return;
    // Only brings the window back from minimised; m_maximized and the stored geometry stay as they
    // were.
    if (m_window->isMinimized()) {
        m_window->showNormal();
        return;
    }
    setMaximizedState(false);
    if (m_restoreGeometry.isNull()) {
        m_window->showNormal();
    } else {
        m_window->setGeometry(m_restoreGeometry);
        m_window->show();
    }
}

bool TitleBar::isMaximized() const
{
    // Judged by geometry and not by m_maximized: a window that exactly fills the rectangle counts.
    return m_window->geometry() == maximizedRect();
}

bool TitleBar::isMinimized() const
{
    return m_window->isMinimized();
}

// While this is false, dragging, maximising, restoring and double clicks do nothing; the minimise
// and close buttons still work.
void TitleBar::setModifyFlag(bool enabled)
{
    m_moveEnabled = enabled;
}

void TitleBar::setPopuParam(bool popup)
{
    m_popup = popup;
}

bool TitleBar::getPopuParam() const
{
    return m_popup;
}

void TitleBar::showorhideuploadbtn(bool show)
{
    m_insertBtn->setVisible(show);
}

void TitleBar::showorhidebackupbtn(bool show)
{
    m_backBtn->setVisible(show);
}

void TitleBar::enableMaxBtn(bool enable)
{
    m_maximizeButton->setEnabled(enable);
    m_restoreButton->setEnabled(enable);
    // Double clicks do not pass through the buttons, so they need this flag.
    m_maxDisabled = !enable;
}

// Gives a point in the bar's own coordinates, at the left edge of the page's button and 5 pixels
// above the bar's lower end. Pages 1 and 2 share PPT, 3 and 4 PDF, 5 and 6 Word; an unknown page
// gives x 0.
QPoint TitleBar::btnPos(resListViewShowPage page)
{
    int x = 0;
    switch (int(page)) {
    case 0:
        x = m_cutImageBtn->x();
        break;
    case 1:
    case 2:
        x = m_pptBtn->x();
        break;
    case 3:
    case 4:
        x = m_pdfBtn->x();
        break;
    case 5:
    case 6:
        x = m_wordBtn->x();
        break;
    default:
        break;
    }
    return QPoint(x, height() - 5);
}

QRect TitleBar::maximizedRect() const
{
    // Reaches one pixel past the available area on each side: 1920 by 1040 at (0, 0) becomes 1922
    // by 1042 at (-1, -1). isMaximized and onParentResize compare against exactly this rectangle.
    return screenOf(m_window)->availableGeometry().adjusted(-1, -1, 1, 1);
}

void TitleBar::updateMaximizedRect(const QRect&)
{
    if (m_maximized)
        m_window->setGeometry(maximizedRect());
}

// Runs when the window has its new size. A maximised window that no longer fills its rectangle
// counts as normal again, and the new geometry becomes the one to restore.
void TitleBar::onParentResize(QResizeEvent*)
{
    if (m_maximized && m_window->geometry() == maximizedRect()) {
        m_restoreButton->show();
        m_maximizeButton->hide();
        return;
    }
    if (m_maximized)
        setMaximizedState(false);
    m_restoreGeometry = m_window->geometry();
}

bool TitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        onParentResize(static_cast<QResizeEvent*>(event));
        // False lets the window handle the resize as well.
        return false;
    }
    return QObject::eventFilter(watched, event);
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from passing on to the window, which may have its own use for it,
    // as StretchWidget does.
    event->accept();
    if (!m_moveEnabled)
        return;
    // A null point means that no drag is under way.
    m_pressPoint = event->globalPos();
    emit sigtest();
    if (event->button() == Qt::LeftButton && m_logo->geometry().contains(event->pos()) &&
        (!m_restoreButton->isHidden() || !m_maximizeButton->isHidden())) {
        // The window menu is prepared for the logo but not popped up.
        m_restoreAction->setEnabled(!m_restoreButton->isHidden());
        m_minimizeAction->setEnabled(!m_minimizeButton->isHidden());
        m_maximizeAction->setEnabled(!m_maximizeButton->isHidden());
    }
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_moveEnabled || !(event->buttons() & Qt::LeftButton) || m_pressPoint.isNull())
        return;
    if (m_maximized) {
        // Restore first and keep the bar under the cursor.
        showNormal();
        m_window->move(event->globalPos() - event->pos());
    } else {
        const QPoint newPos = m_window->pos() + event->globalPos() - m_pressPoint;
        const int closeWidth = m_closeButton->width();
        // Refuse a move that would leave the bar on no screen: one of two points just below
        // it, near either end, must stay on some screen.
        const QPoint nearLeft(newPos.x() + closeWidth + 1, newPos.y() + 81);
        // With a bar 1000 wide and a close button 40 wide, the points lie 41 and 799 pixels right
        // of the window's left edge. On a single screen starting at x 0, a window may go to x
        // -799; at -800 the right point falls on -1 and the move is refused.
        const QPoint nearRight(newPos.x() + width() - 1 - 5 * closeWidth, newPos.y() + 81);
        for (QScreen* screen : QGuiApplication::screens()) {
            const QRect r = screen->geometry();
            if (r.contains(nearLeft) || r.contains(nearRight)) {
                m_window->move(newPos);
                // Advances only with an accepted move. After a refusal the full distance still
                // counts, so the window catches up once the pointer comes back.
                m_pressPoint = event->globalPos();
                break;
            }
        }
    }
    // A plain move sends no Resize, so onParentResize would not record it.
    m_restoreGeometry = m_window->geometry();
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_moveEnabled || m_pressPoint.isNull())
        return;
    const QPoint global = event->globalPos();
    // Covers all screens together, so a release at the border between two screens side by side
    // does not snap. right() is the last pixel inside: 1919 for a desktop 1920 wide from 0.
    const QRect desktop = desktopGeometry();
    // The top is tested first, so a release in an upper corner maximises instead of snapping to a
    // side.
    if (global.y() == 0) {
        showMaximized();
    } else if (global.x() == desktop.right()) {
        // Snap to the right: full height, own width, against the right edge.
        QRect r = maximizedRect();
        // In a rectangle 1922 wide from x -1, an 800-pixel window goes to x 1121. One wider than
        // the rectangle is cut to fit.
        const int w = m_window->width();
        if (r.width() > w)
            r = QRect(r.left() + r.width() - w, r.top(), w, r.height());
        m_window->setGeometry(r);
    } else if (global.x() == desktop.left()) {
        QRect r = maximizedRect();
        if (r.width() > m_window->width())
            r.setWidth(m_window->width());
        m_window->setGeometry(r);
    }
    // Ends the drag. A double click does not set the point again, so the release that follows it
    // returns early.
    m_pressPoint = QPoint();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // With both buttons hidden the window offers no maximising, so a double click has nothing to
    // switch.
    if (m_maxDisabled || !m_moveEnabled || (m_maximizeButton->isHidden() && m_restoreButton->isHidden()))
        return;
    if (m_maximized)
        showNormal();
    else
        showMaximized();
}

void TitleBar::resizeEvent(QResizeEvent* event)
{
    QssWidget::resizeEvent(event);
    // A new width can shift the buttons, so positions taken from btnPos earlier may be out of
    // date.
    emit sigResizeEvent();
}
