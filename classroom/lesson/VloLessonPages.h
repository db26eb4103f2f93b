#pragma once

#include <QObject>
#include <QString>

class CVelloToolBar;
class VelloCanvasWidget;
class QWidget;

// The lesson's pages on the one board: keeps the page count and the current page, changes,
// inserts and clears pages, writes the thumbnails of the page list, and inserts pictures or
// saves the board as one. Every page's content lives in the trails table; only the current page
// is on the board. GUI thread only.
class VloLessonPages : public QObject
{
    Q_OBJECT

public:
    // Longest wait for the trail-save thread before a page is read, cleared or moved.
    static constexpr int kTrailQueueWaitMs = 5000;
    static constexpr int kThumbnailWidth = 140;
    static constexpr int kThumbnailHeight = 100;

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

private:
    // Writes the thumbnail of a page the teacher changed since it was loaded.
    void leavePage();
    // Waits until every handed-over trail record is stored, so storage shows the board.
    static void waitForTrailQueue();
    void showPageInfo();

    VelloCanvasWidget* m_pCanvas;
    CVelloToolBar* m_pToolBar;
    QWidget* m_pWindow;
    int m_nTotalPages = 1;
    int m_nCurrentPage = 1;
};
