#pragma once

#include "VloWait.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QAbstractButton;
class QWidget;

// Answers the next modal dialog, message box or pop-up menu from inside its own event loop, so
// code that blocks in exec() can be tested headless. Make the answer before the call that opens
// the window, and check it afterwards:
//
//     VloModalAnswer answer(VloModalAnswer::clickButton("okBtn"));
//     QCOMPARE(CVloMessagebox::question(...), QMessageBox::Ok);
//     QVERIFY2(answer.done(), qPrintable(answer.failure()));
//
// Several answers made in a row answer the windows that open one after the other, in the order
// the answers were made (a dialog opened from inside another is answered by the next one).
// An answer is done once its action succeeded and the window it acted on has closed, by that
// action or by a later answer (a refused overwrite question leaves the file dialog open for the
// next answer). No window within `timeoutMs` of the answer's turn fails the answer. A window
// still open `timeoutMs` after the action, or one whose action failed (no such button, button
// disabled), is closed so the test never hangs, and failure() names it.
class VloModalAnswer : public QObject
{
    Q_OBJECT
public:
    // Acts on the window; returns an empty text on success, else what went wrong.
    using Action = std::function<QString(QWidget* window)>;

    explicit VloModalAnswer(Action action, int timeoutMs = VloWait::kWaitMs);
    ~VloModalAnswer() override;

    // Clicks the button whose object name, or whose text without '&', is `nameOrText`.
    static Action clickButton(const QString& nameOrText);
    // Sends a key press and release to the window (Qt::Key_Escape rejects a dialog).
    static Action pressKey(int key);
    // Closes the window as its caption's close button would.
    static Action closeWindow();
    // Types `path` into the name field of Qt's own save dialog and presses Enter, as a person
    // would. (QFileDialog::selectFile leaves that field alone while it has the keyboard focus.)
    static Action saveFileAs(const QString& path);
    // The same for an open dialog; the file must exist.
    static Action openFile(const QString& path);
    // Runs `inspect` on the window (to copy out sizes, texts, states), then `then`.
    static Action inspectThen(std::function<void(QWidget* window)> inspect, Action then);

    // The first visible button of `window` with that object name, else with that text.
    static QAbstractButton* findButton(QWidget* window, const QString& nameOrText);

    bool done() const;
    QString failure() const { return m_failure; }
    // The class name of the window that was answered.
    QString windowClass() const { return m_windowClass; }

private:
    void arm();
    void poll();
    void finish();
    void checkClosed();
    static Action typeFileName(const QString& path, QFileDialog::AcceptMode mode);

    Action m_action;
    int m_timeoutMs;
    QTimer m_timer;
    QTimer m_closeCheck;
    qint64 m_armedAt = 0;
    qint64 m_actedAt = 0;
    QPointer<QWidget> m_ignore;
    QPointer<QWidget> m_actedOn;
    bool m_acted = false;
    mutable bool m_closed = false;
    bool m_finished = false;
    QString m_failure;
    QString m_windowClass;
};
