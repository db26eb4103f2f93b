#pragma once

#include "QssWidget.h"

class MainWidget;

// The interaction program's one top-level window, which the classroom program embeds: the
// controller with the students' canvases beside the node status page. It builds the controller,
// opens the receiver, fills the temporary class and wires the controller's mode and vote signals.
class MainUI : public QssWidget
{
    Q_OBJECT
public:
    // The node page joins the window beside the controller; without one the controller stands
    // alone.
    explicit MainUI(QWidget* nodePage = nullptr, QWidget* parent = nullptr);
    ~MainUI() override;

    MainWidget* mainWidget() const { return m_pMainWidget; }

public slots:
    // The node page's write-end and vote-end buttons.
    void onWriteEnd();
    void onVoteEnd();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTempClass();
    void enterMode(bool write);
    // Back to the node page alone.
    void closeCanvases();
    // On the receiver driver's thread: the store's vote into the vote block.
    void publishVote();

    MainWidget* m_pMainWidget = nullptr;
    QWidget* m_pNodeWidget = nullptr;
    // Index of the canvas enlarged last; none before the first enlargement.
    int m_nMaximisedIndex = -1;
};
