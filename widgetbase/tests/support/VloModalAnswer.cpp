#include "VloModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace {

// Answers wait their turn: only the first of this list watches for a window.
QList<VloModalAnswer*>& pending()
{
    static QList<VloModalAnswer*> list;
    return list;
}

// The window that currently takes the user's input: an open pop-up, else the top modal window.
QWidget* currentWindow()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeModalWidget();
}

QString plainText(QString text)
{
    return text.remove('&');
}

} // namespace

VloModalAnswer::VloModalAnswer(Action action, int timeoutMs)
    : m_action(std::move(action)), m_timeoutMs(timeoutMs)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &VloModalAnswer::poll);
    pending().append(this);
    if (pending().first() == this)
        arm();
}

VloModalAnswer::~VloModalAnswer()
{
    finish();
}

void VloModalAnswer::arm()
{
    // A window already open when this answer's turn comes (the one that opens the next) is not
    // the one to answer.
    m_ignore = currentWindow();
    m_armedAt = QDateTime::currentMSecsSinceEpoch();
    m_timer.start();
}

void VloModalAnswer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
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
    m_windowClass = QString::fromLatin1(window->metaObject()->className());
    // Hand the turn on first: the action may open the next window and block in its loop.
    finish();
    const QString error = m_action(window);
    if (error.isEmpty()) {
        m_done = true;
        return;
    }
    m_failure = error;
    if (window->isVisible()) {
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }
}

QAbstractButton* VloModalAnswer::findButton(QWidget* window, const QString& nameOrText)
{
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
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

VloModalAnswer::Action VloModalAnswer::inspectThen(std::function<void(QWidget*)> inspect, Action then)
{
    return [inspect, then](QWidget* window) -> QString {
        QPointer<QWidget> alive(window);
        inspect(window);
        if (!alive)
            return QStringLiteral("the window went away while it was inspected");
        return then(window);
    };
}
