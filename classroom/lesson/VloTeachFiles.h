#pragma once

#include <QObject>
#include <QString>

#include <functional>

class CVelloToolBar;
class QWidget;
class VelloCanvasWidget;
class VloLessonPages;

// Carries the lesson out as a teaching file and back in: the tool bar menu's export and open
// entries. An export that fails on a picture is tried once more; an import adds the file's pages
// to the lesson's (the page count only grows) and shows the merged current page. GUI thread only.
class VloTeachFiles : public QObject
{
    Q_OBJECT

public:
    // Writes the teaching file at the path and returns the services' export code.
    using Exporter = std::function<int(const QString& path)>;

    VloTeachFiles(VloLessonPages* pages, VelloCanvasWidget* canvas, CVelloToolBar* toolBar, QWidget* window);

    // Replaces the services' exporter (tests); an empty one brings it back.
    void setExporter(Exporter exporter);

public slots:
    void exportTeachFile();
    void importTeachFile();

private:
    // Puts the current page's stored content on the board; false (after a warning) when storage
    // cannot be read.
    bool showCurrentPage();

    VloLessonPages* m_pPages;
    VelloCanvasWidget* m_pCanvas;
    CVelloToolBar* m_pToolBar;
    QWidget* m_pWindow;
    Exporter m_exporter;
};
