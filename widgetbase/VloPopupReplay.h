#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QMouseEvent;
class QWindow;
class VloX11PopupPointer;

// Hands the click that closed a pop-up menu on to the window it was aimed at, as if the menu had
// not been there, whatever the click's pace.
//
// The closing press is posted, so that the menu's exec() loop ends before the press is handled
// (the press may open another pop-up). The window system's events that follow the press are not
// posted: they would overtake it. The release of a quick click (a tap on a touch board, press and
// release in one burst) comes in the same read as its press and would reach the button before the
// press does, or reach the hidden menu that held the pointer grab. So, from the closing press
// until its button is up and every event posted here has been delivered, the mouse events that
// reach the program's windows are posted too, in the order they came: those of the click to the
// window it was aimed at (the grab a press gives), later ones to their own window. On X the
// events of the click that X sent to the pop-up's window after that window has gone are taken
// from the X connection (VloX11PopupPointer), since Qt drops them.
//
// One per process, made on first use; GUI thread only.
class VloPopupReplay : public QObject
{
public:
    // Replays `press`, the press that closed the pop-up window `popUp`, to `target`, the
    // top-level window under the pointer. Without a target the click goes nowhere: its press,
    // moves and release are dropped.
    static void replay(const QMouseEvent& press, QWindow* target, QWindow* popUp);

    ~VloPopupReplay() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PostedEvent;

    explicit VloPopupReplay(QObject* parent);

    void begin(const QMouseEvent& press, QWindow* target, QWindow* popUp);
    // Posts `event`, which the window system sent to `own`, where it belongs.
    void route(const QMouseEvent& event, QWindow* own);
    void post(const QMouseEvent& event, QWindow* to);
    void delivered();
    void stopWhenDone();

    QPointer<QWindow> m_target;
    Qt::MouseButton m_button = Qt::NoButton;
    bool m_clicking = false;
    bool m_watching = false;
    int m_posted = 0; // events posted here and not yet delivered (or dropped with their window)
    std::unique_ptr<VloX11PopupPointer> m_gonePopUp; // on X only
};
