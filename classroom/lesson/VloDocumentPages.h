#pragma once

#include <QObject>
#include <QString>

class CVelloToolBar;
class VelloCanvasWidget;
class VloCloseGate;
class VloLessonPages;
class QWidget;

// Brings documents into the lesson as page pictures: starts conversions, receives the
// conversion events of the notify registry and places document page n on lesson page
// base + n - 1. Test papers are converted for the interaction program, which gets the folder
// through sigSendCommand. Registers its notify callback when built and removes it when
// destroyed, so no event reaches a destroyed object. Once the lesson's close gate is shut, no
// conversion starts and no converted page is placed. GUI thread only.
class VloDocumentPages : public QObject
{
    Q_OBJECT

public:
    VloDocumentPages(VloLessonPages* pages, VelloCanvasWidget* canvas, CVelloToolBar* toolBar,
                     QWidget* window, const VloCloseGate* closeGate);
    ~VloDocumentPages() override;

    // The notify callback; user is the VloDocumentPages.
    static void onConvertNotify(int code, void* data, void* user);
    // Places page n of the converted folder; with begin the insertion base becomes the current
    // page instead.
    void insertConvertedPage(const QString& folder, int page, bool begin);
    // Places every page picture of an earlier conversion from the current page on.
    void reloadConvertedDocument(const QString& folder);
    int insertionBase() const;

public slots:
    // The teaching-plan button: choose a document and convert it (or reuse its pictures).
    void openDocument();
    // The interaction program asks for a test paper.
    void convertTestPaper(const QString& path);
    // The warning box for a failed conversion; the lesson window connects the signal below to it,
    // queued, while it is open.
    void onConvertTeachFailCode(int code);

signals:
    // A document conversion failed with this code (emitted from the notify callback).
    void sigConvertTeachFailCode(int code);
    // A command for the interaction program.
    void sigSendCommand(const QString& command);

private:
    void handleNotify(int code, void* data);
    void startConversion(QString path);
    bool refuseWhileConverting();

    VloLessonPages* m_pPages;
    VelloCanvasWidget* m_pCanvas;
    CVelloToolBar* m_pToolBar;
    QWidget* m_pWindow;
    const VloCloseGate* m_closeGate;
};
