#include "VloPopupReplay.h"

#include "VloX11PopupPointer.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

// A mouse event posted by the replay; it tells the replay when it is gone, delivered or dropped.
class VloPopupReplay::PostedEvent : public QMouseEvent
{
public:
    PostedEvent(const QMouseEvent& event, const QPointF& local, VloPopupReplay* replay)
        : QMouseEvent(event.type(), local, local, event.screenPos(), event.button(), event.buttons(),
                      event.modifiers(), event.source()),
          m_replay(replay)
    {
        setTimestamp(event.timestamp());
        ++replay->m_posted;
    }
    ~PostedEvent() override
    {
        if (m_replay)
            m_replay->delivered();
    }

private:
    QPointer<VloPopupReplay> m_replay;
};

namespace {

bool isMouseButtonOrMove(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

} // namespace

VloPopupReplay::VloPopupReplay(QObject* parent) : QObject(parent)
{
    if (VloX11PopupPointer::available()) {
        m_gonePopUp = std::make_unique<VloX11PopupPointer>([this](const QMouseEvent& event) {
            route(event, QGuiApplication::topLevelAt(event.globalPos()));
            stopWhenDone();
        });
    }
}

VloPopupReplay::~VloPopupReplay() = default;

void VloPopupReplay::replay(const QMouseEvent& press, QWindow* target, QWindow* popUp)
{
    static QPointer<VloPopupReplay> instance;
    if (!instance)
        instance = new VloPopupReplay(QCoreApplication::instance());
    instance->begin(press, target, popUp);
}

void VloPopupReplay::begin(const QMouseEvent& press, QWindow* target, QWindow* popUp)
{
    m_target = target;
    m_button = press.button();
    m_clicking = true;
    if (!m_watching) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
    if (m_gonePopUp) {
        m_gonePopUp->watch(popUp);
        m_gonePopUp->setActive(true);
    }
    if (target)
        post(press, target);
}

bool VloPopupReplay::eventFilter(QObject* watched, QEvent* event)
{
    // Only what the window system delivers to a window; the events posted here pass.
    if (!watched->isWindowType() || !event->spontaneous() || !isMouseButtonOrMove(event->type()))
        return false;
    route(*static_cast<QMouseEvent*>(event), static_cast<QWindow*>(watched));
    stopWhenDone();
    return true;
}

void VloPopupReplay::route(const QMouseEvent& event, QWindow* own)
{
    QWindow* to = own;
    if (m_clicking) {
        const bool up = !(event.buttons() & m_button);
        // The click's own events, its release included, follow its press. A move without the
        // button (its release went to another program) belongs to what comes after.
        if (!up || event.type() == QEvent::MouseButtonRelease)
            to = m_target;
        m_clicking = !up;
    }
    if (to)
        post(event, to);
}

void VloPopupReplay::post(const QMouseEvent& event, QWindow* to)
{
    const QPointF local = event.screenPos() - QPointF(to->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::postEvent(to, new PostedEvent(event, local, this));
}

void VloPopupReplay::delivered()
{
    --m_posted;
    stopWhenDone();
}

void VloPopupReplay::stopWhenDone()
{
    if (!m_watching || m_clicking || m_posted > 0)
        return;
    m_watching = false;
    if (m_gonePopUp)
        m_gonePopUp->setActive(false);
    // Events still queued when the application goes are dropped after it.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}
