#pragma once

#include "QssWidget.h"

#include <QList>

class CanvasToolBar;
class MainWidget;
class ViewToolBar;
class VloDeviceNodeWidget;
class VloShowWhenEmbedded;

// The interaction program's one top-level window, which the classroom program embeds: the
// controller with the students' canvases (and the two tool bars under them) beside the node
// status page. It decides the window's width and place on the screen (node page alone, half or
// all of the screen width with the canvases, the whole screen for one enlarged canvas) and wires
// the parts to one another and to the events written on standard output.
class MainUI : public QssWidget
{
    Q_OBJECT
public:
    static constexpr int kNodePageWidth = 200;
    // The window never covers the bottom of the screen, where the lesson window keeps its bar.
    static constexpr int kBottomMargin = 70;

    // Without a node page the window makes its own.
    explicit MainUI(VloDeviceNodeWidget* nodePage = nullptr, QWidget* parent = nullptr);
    ~MainUI() override;

    // A panel `width` pixels wide at the right edge of the primary screen; 200 shows the node
    // page alone, any other width the canvases too.
    void setPanelWidth(int width);
    // Shows the window inside the classroom program's lesson window only, never on the desktop of
    // its own: it shows once that program has embedded it (VloShowWhenEmbedded).
    void showWhenEmbedded();

    MainWidget* mainWidget() const { return m_pMainWidget; }
    VloDeviceNodeWidget* nodeWidget() const { return m_pNodeWidget; }
    CanvasToolBar* canvasToolBar() const { return m_pCanvasToolBar; }
    ViewToolBar* viewToolBar() const { return m_pViewToolBar; }
    const QList<int>& selectedDevices() const { return m_selectedDevices; }

public slots:
    // The node page's write-end and vote-end buttons.
    void onWriteEnd();
    void onVoteEnd();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectParts();
    void buildTempClass();
    void showChoiceResult(bool show);
    void showDevices(const QList<int>& deviceNumbers);
    void compareChanged();
    void toggleFullWidth();
    void setToolMode(int mode);
    void enterMode(bool write);
    // Back to the node page alone, nothing selected.
    void closeCanvases();
    // Enlarges canvas `index` to the whole screen, or brings the panel back.
    void toggleMaximised(int index);
    // On the receiver driver's thread: the store's vote into the vote block.
    void publishVote();

    int wideWidth() const;

    MainWidget* m_pMainWidget = nullptr;
    CanvasToolBar* m_pCanvasToolBar = nullptr;
    ViewToolBar* m_pViewToolBar = nullptr;
    VloDeviceNodeWidget* m_pNodeWidget = nullptr;
    VloShowWhenEmbedded* m_pShowing = nullptr;
    bool m_bFullWidth = false;
    bool m_bCanvasMaximised = false;
    // Index of the canvas enlarged last; none before the first enlargement, so clearing the
    // current canvas before then clears nothing.
    int m_nMaximisedIndex = -1;
    // Device numbers last chosen in the node page.
    QList<int> m_selectedDevices;
};
