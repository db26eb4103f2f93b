#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class VloInteractionProcessWidget;
class VloSysTipWidget;

// The lesson window's handling of write and vote mode around the interaction host: the
// interaction state reported by the child, the Write and Vote buttons, showing the child's panel
// by the embedding bits, and a child that ends on its own. The lesson window owns one and
// connects the host's and the right bar's signals to it.
class VloInteractionModeControl : public QObject
{
    Q_OBJECT
public:
    // `host` is the lesson window's host; its parent widget is the lesson window.
    explicit VloInteractionModeControl(VloInteractionProcessWidget* host, QObject* parent = nullptr);

    // -1 no receiver, 0 device information only, 1 ready, 3 write mode, 7 vote mode; other
    // receiver states pass through. Above 0 allows a mode; 2 or more means a mode runs.
    int state() const;
    // The status icon for an interaction state.
    static QString statusIcon(int state);

    // Remembers the chosen class and sends it to the child; a child started later gets it again
    // before any other command.
    void setClassInfo(int classId, const QString& subject);

    // Embeds the child's window and shows the host as a 200-pixel panel at the right edge of the
    // lesson window, or a tip when that fails. While a new child's window is still looked for,
    // the panel shows when it comes, and the tip only when the look ends without it. A window
    // that comes after the tip still shows as the panel, unless the child has asked for the
    // panel to be hidden ("vlo_scm") or ended; the tip goes when the panel comes. Returns the
    // embedding bits.
    int showInteractionPanel();

    // While a mode runs, asks for its naming (the host's sigRename) and returns true: the
    // program must stay open.
    bool endModeBeforeExit();

public slots:
    void onGatewayStatus(int status);
    void onWriteClicked();
    void onVoteClicked();
    void onProcessExit();

signals:
    void sigStateChanged(int state);
    // A toast tip: red when `error`, else white. (The tip about the awaited window is shown by
    // the control itself, which takes it back when the window comes.)
    void sigShowTip(const QString& text, bool error);

private:
    void enterMode(bool write);
    int embed();
    void showPanel(int bits);
    // Shows the tip about the awaited window, in place of the one shown before.
    void showLoadingTip();
    void dropLoadingTip();
    void setState(int state);

    VloInteractionProcessWidget* m_host;
    int m_state = -1;
    bool m_hasClassInfo = false;
    int m_classId = 0;
    QString m_subject;
    // The last panel asked for waits for the child's window: until it comes, the child asks for
    // the panel to be hidden, or the child ends.
    bool m_panelWanted = false;
    // A second Write or Vote while the window was awaited: the tip names the round that opens,
    // the last one asked for (`m_awaitedWrite`).
    bool m_roundChanged = false;
    bool m_awaitedWrite = true;
    QPointer<VloSysTipWidget> m_loadingTip;
};
