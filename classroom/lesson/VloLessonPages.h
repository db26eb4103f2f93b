#pragma once

#include "VloImagePlace.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class CVelloToolBar;
class VelloCanvasWidget;
class VloPageThumbnail;
class QWidget;

// The lesson's pages on the one board: keeps the page count and the current page, changes,
// inserts and clears pages, writes the thumbnails of the page list, and inserts pictures or
// saves the board as one. Every page's content lives in the trails table; only the current page
// is on the board. A page turn keeps the old page on screen until the new page's pictures are in
// hand, for kPageHoldMs at most from the first turn of a series; the teacher's input ends the
// hold at once. GUI thread only.
class VloLessonPages : public QObject
{
    Q_OBJECT

public:
    // Longest wait for the trail-save thread before a page is read, cleared or moved.
    static constexpr int kTrailQueueWaitMs = 5000;
    // Longest time the old page stays on screen while the new page's pictures come.
    static constexpr int kPageHoldMs = 300;

    // window: parent of boxes, tips and file choices.
    VloLessonPages(VelloCanvasWidget* canvas, CVelloToolBar* toolBar, QWidget* window);

    int currentPage() const { return m_nCurrentPage; }
    int totalPages() const { return m_nTotalPages; }
    // Raises the page count to at least `page`; the count never goes down.
    void growTotalTo(int page);
    static QString thumbnailPath(int page);

public slots:
    void previousPage();
    void nextPage();
    void newPage();
    void goToPage(int page);
    void showPageList();
    void clearPage();
    void insertImage();
    void saveAsImage();
    void savePageThumbnail(int page);
    // Clears the board and puts the current page's stored content on it.
    void loadCurrentPage();
    // The pages' stored content changed beside the board (a lesson file imported): no thumbnail
    // taken before stands for what a page holds now. None is drawn, and each page's entry in the
    // page list is taken again when the page is next left.
    void forgetThumbnails();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Writes the thumbnail of a page that looks otherwise than its entry in the page list: the
    // teacher changed it since it was loaded, a picture of it shows the frame of one that cannot
    // be shown, or one shows that its entry lacks. When its pictures are still coming, once they
    // have come.
    void leavePage();
    // Whether a picture shows on the page that its kept thumbnail does not show (a frame that
    // said it could not be shown then, or a picture still coming when it was taken).
    bool showsMoreThanItsEntry() const;
    // Keeps the board's picture on screen, or shows the board again.
    void holdBoard();
    void releaseBoard();
    // Waits until every handed-over trail record is stored, so storage shows the board.
    static void waitForTrailQueue();
    void showPageInfo();
    // A page's thumbnail just written and the images it shows, kept for its next visit; a null
    // one was not written.
    void keepThumbnail(int page, const QImage& thumbnail, const VloImagePlaces& shown);
    // The red tip for a picture that could not be shown, naming its file.
    void tellPictureFailed(const QString& path);

    VelloCanvasWidget* m_pCanvas;
    CVelloToolBar* m_pToolBar;
    QWidget* m_pWindow;
    int m_nTotalPages = 1;
    int m_nCurrentPage = 1;
    // A picture of the page shown as a frame that says it cannot be shown, since the page was
    // loaded: its thumbnail is taken again when it is left, though the teacher changed nothing.
    bool m_lookChanged = false;
    QTimer m_holdBound;
    QElapsedTimer m_seriesStart;
    QElapsedTimer m_lastTurn;
    // Thumbnails that wait for their pictures, by page.
    QHash<int, QPointer<VloPageThumbnail>> m_pendingThumbnails;
    // The thumbnails written in this lesson, by page: a page turned to draws those of its
    // pictures still coming that its thumbnail shows from it, with no file read.
    struct Thumbnail
    {
        QImage picture;
        VloImagePlaces shown;
        // Taken before the page's content changed beside the board: stands for nothing, and is
        // taken again when the page is left.
        bool outdated = false;
    };
    QHash<int, Thumbnail> m_thumbnails;
};
