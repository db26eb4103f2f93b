#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

// Keeps a top-level window off the desktop until another program embeds it. While the window is
// a child of the root it stays unmapped: no window manager frames it, no task bar lists it and no
// corner of it shows over the desktop. The native window exists all the while (title and process
// id set), so that the embedding program can find it; once that program has taken it into one of
// its own windows it shows as asked, and it goes again if it is ever handed back to the root. On
// a platform without X11 the window shows at once.
class VloShowWhenEmbedded : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit VloShowWhenEmbedded(QWidget* window);
    ~VloShowWhenEmbedded() override;

    // Shows the window now when it is embedded, else as soon as it is.
    void show();

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    void follow();

    QWidget* m_window;
    bool m_x11 = false;
    bool m_wanted = false;
    bool m_embedded = false;
    bool m_followPending = false;
};
