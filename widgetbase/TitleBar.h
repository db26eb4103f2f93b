#pragma once

#include "QssWidget.h"

#include <QPoint>
#include <QRect>

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QResizeEvent;

// Which document page a resource list shows: 0 cut images, 1 and 2 PPT, 3 and 4 PDF, 5 and 6
// Word. Only btnPos reads it.
enum resListViewShowPage : int
{
};

// The caption bar of the frameless windows: logo, left and middle titles, window buttons and
// document buttons, chosen per window by a bit set. It drags its window (keeping the bar
// reachable on some screen), maximises it to the available area of its screen by the maximise
// button, a double click or a drag to the top edge, snaps it to the desktop's left or right
// edge, and restores it. It keeps the window's dynamic property "isMaximized" up to date.
class VLO_WIDGETBASE_EXPORT TitleBar : public QssWidget
{
    Q_OBJECT
public:
    enum TitleBarFlag
    {
        TITLEBAR_LOGO = 1,
        TITLEBAR_LEFT_TITLE = 2,
        TITLEBAR_MIDDLE_TITLE = 4,
        TITLEBAR_MAX = 8,
        TITLEBAR_MIN = 16,
        TITLEBAR_CLOSE = 32,
        TITLEBAR_CUT_IMAGE = 64,
        TITLEBAR_PPT = 128,
        TITLEBAR_PDF = 256,
        TITLEBAR_WORD = 512,
        TITLEBAR_UPLOAD_RES = 2048,
        TITLEBAR_BACKUP = 4096, // no visible effect: the backup button is shown only on request
    };

    // The bar becomes a child of `window`. The third argument is not used.
    TitleBar(QWidget& window, TitleBarFlag flags, int);
    ~TitleBar() override;

    void setTitleBarFlag(TitleBarFlag flags);
    void setLeftTitle(const QString& title);
    void setMiddleTitle(const QString& title);

    void showMaximized();
    void showNormal();
    bool isMaximized() const;
    bool isMinimized() const;

    // While false, the bar neither moves, maximises nor restores its window.
    void setModifyFlag(bool enabled);
    void setPopuParam(bool popup);
    bool getPopuParam() const;
    void showorhideuploadbtn(bool show);
    void showorhidebackupbtn(bool show);
    // Also decides whether a double click maximises and restores.
    void enableMaxBtn(bool enable);
    // Below the document button that belongs to `page`, in bar coordinates.
    QPoint btnPos(resListViewShowPage page);

signals:
    void sigCutBtnClicked();
    void sigPptBtnClicked();
    void sigPdfBtnClicked();
    void sigWordBtnClicked();
    void sigResizeEvent();
    void sigUploadResClicked();
    void sigBackupClicked();
    void sigtest();

protected:
    void init();
    void setupUI();
    void setupConnection();
    void updateTitleBar();
    void onParentResize(QResizeEvent* event);
    // The available area of the window's screen grown by one pixel on every side, so that the
    // window's transparent edge pixels fall outside the visible area.
    QRect maximizedRect() const;
    void updateMaximizedRect(const QRect& available);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setMaximizedState(bool maximized);
    void documentButtonClicked();

    int m_flags;
    QWidget* m_window;
    QPoint m_pressPoint;
    bool m_maximized = false;
    QRect m_restoreGeometry;
    bool m_moveEnabled = true;
    bool m_maxDisabled = false;
    bool m_popup = false;

    QMenu* m_windowMenu = nullptr;
    QAction* m_restoreAction = nullptr;
    QAction* m_minimizeAction = nullptr;
    QAction* m_maximizeAction = nullptr;

    QLabel* m_logo = nullptr;
    QLabel* m_leftTitle = nullptr;
    QLabel* m_middleTitle = nullptr;
    QPushButton* m_cutImageBtn = nullptr;
    QPushButton* m_pptBtn = nullptr;
    QPushButton* m_pdfBtn = nullptr;
    QPushButton* m_wordBtn = nullptr;
    QPushButton* m_insertBtn = nullptr;
    QPushButton* m_backBtn = nullptr;
    QssWidget* m_separator1 = nullptr;
    QssWidget* m_separator2 = nullptr;
    QssWidget* m_separator3 = nullptr;
    QssWidget* m_resBtnBk = nullptr;
    QPushButton* m_minimizeButton = nullptr;
    QPushButton* m_maximizeButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};
