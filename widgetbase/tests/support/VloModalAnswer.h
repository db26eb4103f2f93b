#pragma once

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
// When an action fails (no such button, button disabled), the window is closed so the test
// never hangs, and failure() says why.
class VloModalAnswer : public QObject
{
    Q_OBJECT
public:
    // Acts on the window; returns an empty text on success, else what went wrong.
    using Action = std::function<QString(QWidget* window)>;

    explicit VloModalAnswer(Action action, int timeoutMs = 10000);
    ~VloModalAnswer() override;

    // Clicks the button whose object name, or whose text without '&', is `nameOrText`.
    static Action clickButton(const QString& nameOrText);
    // Sends a key press and release to the window (Qt::Key_Escape rejects a dialog).
    static Action pressKey(int key);
    // Closes the window as its caption's close button would.
    static Action closeWindow();
    // Runs `inspect` on the window (to copy out sizes, texts, states), then `then`.
    static Action inspectThen(std::function<void(QWidget* window)> inspect, Action then);

    // The first visible button of `window` with that object name, else with that text.
    static QAbstractButton* findButton(QWidget* window, const QString& nameOrText);

    bool done() const { return m_done; }
    QString failure() const { return m_failure; }
    // The class name of the window that was answered.
    QString windowClass() const { return m_windowClass; }

private:
    void arm();
    void poll();
    void finish();

    Action m_action;
    int m_timeoutMs;
    QTimer m_timer;
    qint64 m_armedAt = 0;
    QPointer<QWidget> m_ignore;
    bool m_done = false;
    bool m_finished = false;
    QString m_failure;
    QString m_windowClass;
};
