/*
 * Answers modal windows and pop-ups from timers, so a test can call code that blocks in a nested
 * event loop. Answers queue in order of construction, and only the first one polls for a window.
 * When it finds one it passes the turn on, runs its action and then watches for the window to
 * close. A wait that runs out, an action's error text or a window that stays open is recorded as
 * the failure, and done() holds only without one. The static functions below build the actions,
 * which return an empty string on success.
 */
#include "VloModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace {

// Answers wait their turn: only the first of this list watches for a window.
QList<VloModalAnswer*>& pending()
{
    // Holds plain pointers without owning them; finish() takes each answer out, at the latest from
    // its destructor.
    static QList<VloModalAnswer*> list;
    return list;
}

// The window that currently takes the user's input: an open pop-up, else the top modal window.
QWidget* currentWindow()
{
    // A pop-up comes first because a menu opened over a modal dialog takes the input before the
    // dialog does.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeModalWidget();
}

QString plainText(QString text)
{
    // Drops the mnemonic marks, so a button labelled "&Save" is found as "Save".
    return text.remove('&');
}

QString describe(const QWidget* window)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
}

// Ends the window after a failed answer, so that code blocked in its loop can return instead of
// hanging the test. A null or hidden window is left alone.
void closeIfOpen(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

} // namespace

VloModalAnswer::VloModalAnswer(Action action, int timeoutMs)
    : m_action(std::move(action)), m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &VloModalAnswer::poll);
    m_closeCheck.setInterval(10);
    connect(&m_closeCheck, &QTimer::timeout, this, &VloModalAnswer::checkClosed);
    // An answer made while others wait stays idle until finish() of the one before it arms it.
    pending().append(this);
    if (pending().first() == this)
        arm();
}

VloModalAnswer::~VloModalAnswer()
{
    finish();
}

bool VloModalAnswer::done() const
{
    // Looks at the window directly as well, so the result need not wait for the next tick of the
    // close check.
    if (!m_acted || !m_failure.isEmpty())
        return false;
    // Once closed, a window that the code shows again later is no longer this answer's.
    if (!m_actedOn || !m_actedOn->isVisible())
        m_closed = true;
    return m_closed;
}

void VloModalAnswer::arm()
{
    // A window already open when this answer's turn comes (the one that opens the next) is not
    // the one to answer.
    m_ignore = currentWindow();
    // The wait is timed from this answer's turn, not from its construction, so time spent queued
    // behind others does not count.
    m_armedAt = QDateTime::currentMSecsSinceEpoch();
    m_timer.start();
}

void VloModalAnswer::finish()
{
    // Reached from poll() and again from the destructor; the second call must not disturb the
    // queue.
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    // An answer destroyed while still queued must not arm the first one again, which would restart
    // its wait and replace the window it ignores.
    const bool wasFirst = !pending().isEmpty() && pending().first() == this;
    pending().removeAll(this);
    if (wasFirst && !pending().isEmpty())
        pending().first()->arm();
}

void VloModalAnswer::poll()
{
    QWidget* window = currentWindow();
    if (!window || window == m_ignore || !window->isVisible()) {
        if (QDateTime::currentMSecsSinceEpoch() - m_armedAt > m_timeoutMs) {
            m_failure = QStringLiteral("no modal window or pop-up appeared within %1 ms").arg(m_timeoutMs);
            finish();
        }
        return;
    }
    // Read before the action runs, since the action may delete the window.
    m_windowClass = QString::fromLatin1(window->metaObject()->className());
    // Hand the turn on first: the action may open the next window and block in its loop.
    finish();
    // Turns null if the action deletes the window, which the checks below treat as closed.
    QPointer<QWidget> target(window);
    const QString error = m_action(window);
    if (!error.isEmpty()) {
        m_failure = error;
        closeIfOpen(target);
        return;
    }
    m_acted = true;
    m_actedOn = target;
    // The time allowed for closing starts after the action returns, so an action that blocks in a
    // loop of its own does not use it up.
    m_actedAt = QDateTime::currentMSecsSinceEpoch();
    if (target && target->isVisible())
        m_closeCheck.start();
}

void VloModalAnswer::checkClosed()
{
    if (!m_actedOn || !m_actedOn->isVisible()) {
        m_closed = true;
        m_closeCheck.stop();
        return;
    }
    // A dialog closes at once when its answer works; one left open on purpose (a refused
    // overwrite question keeps the file dialog) goes to the next answer within one poll.
    if (QDateTime::currentMSecsSinceEpoch() - m_actedAt < m_timeoutMs)
        return;
    m_closeCheck.stop();
    m_failure = QStringLiteral("%1 was still open %2 ms after the answer; closed it")
                    .arg(describe(m_actedOn))
                    .arg(m_timeoutMs);
    closeIfOpen(m_actedOn);
}

QAbstractButton* VloModalAnswer::findButton(QWidget* window, const QString& nameOrText)
{
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    // Object names are tried on all buttons before texts, so a name match wins over an earlier
    // button whose text matches. isVisibleTo() skips buttons hidden within the window.
    for (QAbstractButton* button : buttons) {
        if (button->objectName() == nameOrText && button->isVisibleTo(window))
            return button;
    }
    for (QAbstractButton* button : buttons) {
        if (plainText(button->text()) == nameOrText && button->isVisibleTo(window))
            return button;
    }
    return nullptr;
}

VloModalAnswer::Action VloModalAnswer::clickButton(const QString& nameOrText)
{
    return [nameOrText](QWidget* window) -> QString {
        QAbstractButton* button = findButton(window, nameOrText);
        if (!button)
            return QStringLiteral("no visible button \"%1\" in %2")
                .arg(nameOrText, window->metaObject()->className());
        if (!button->isEnabled())
            return QStringLiteral("button \"%1\" is disabled").arg(nameOrText);
        button->click();
        return QString();
    };
}

VloModalAnswer::Action VloModalAnswer::pressKey(int key)
{
    return [key](QWidget* window) -> QString {
        QTest::keyClick(window, Qt::Key(key));
        return QString();
    };
}

VloModalAnswer::Action VloModalAnswer::closeWindow()
{
    return [](QWidget* window) -> QString {
        window->close();
        return QString();
    };
}

VloModalAnswer::Action VloModalAnswer::typeFileName(const QString& path, QFileDialog::AcceptMode mode)
{
    return [path, mode](QWidget* window) -> QString {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog)
            return QStringLiteral("%1 is no file dialog").arg(describe(window));
        // Keeps an answer meant for saving from typing its path into an open dialog, and the
        // reverse.
        if (dialog->acceptMode() != mode)
            return QStringLiteral("%1 is a file dialog of the other kind").arg(describe(window));
        // The object name that Qt's own file dialog gives its name field.
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field)
            return QStringLiteral("%1 has no name field").arg(describe(window));
        field->setText(path);
        // Return in the name field accepts the dialog, as it does for a user.
        QTest::keyClick(field, Qt::Key_Return);
        return QString();
    };
}

VloModalAnswer::Action VloModalAnswer::saveFileAs(const QString& path)
{
    return typeFileName(path, QFileDialog::AcceptSave);
}

VloModalAnswer::Action VloModalAnswer::openFile(const QString& path)
{
    return typeFileName(path, QFileDialog::AcceptOpen);
}

VloModalAnswer::Action VloModalAnswer::inspectThen(std::function<void(QWidget*)> inspect, Action then)
{
    return [inspect, then](QWidget* window) -> QString {
        // The inspection may delete the window; the follow-up action must then not run on a
        // dangling pointer.
        QPointer<QWidget> alive(window);
        inspect(window);
        if (!alive)
            return QStringLiteral("the window went away while it was inspected");
        return then(window);
    };
}
