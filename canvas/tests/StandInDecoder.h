#pragma once

#include "VloPictureLoader.h"

#include <QColor>
#include <QImage>
#include <QVector>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Stands in for the picture decoder while it lives: each picture comes in one colour, and while
// the stand-in is closed every decode is held until it opens or the decode is cancelled. A held
// decode that is cancelled still hands its picture over, as a slow decoder might.
class StandInDecoder
{
public:
    struct Call
    {
        QSize size;
        bool cancelled = false;
    };

    StandInDecoder()
    {
        const std::shared_ptr<State> state = m_state;
        VloPictureLoader::setDecoder(
            [state](const QString&, const QSize& size, const std::function<bool()>& cancelled,
                    QString* failure) { return state->decode(size, cancelled, failure); },
            {});
    }
    ~StandInDecoder()
    {
        open();
        VloPictureLoader::setDecoder({}, {});
    }

    void close() { m_state->setClosed(true); }
    void open() { m_state->setClosed(false); }
    void setColour(QColor colour)
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->colour = colour;
    }
    void setFailing(bool failing)
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->failing = failing;
    }
    QVector<Call> calls() const
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->calls;
    }
    void clearCalls()
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->calls.clear();
    }
    // Decodes held now.
    int held() const
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->held;
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        QVector<Call> calls;
        QColor colour = Qt::magenta;
        bool closed = false;
        bool failing = false;
        int held = 0;

        void setClosed(bool value)
        {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                closed = value;
            }
            changed.notify_all();
        }
        QImage decode(const QSize& size, const std::function<bool()>& cancelled, QString* failure)
        {
            std::unique_lock<std::mutex> lock(mutex);
            const int index = calls.size();
            calls.append(Call{size, false});
            const QColor paint = colour;
            ++held;
            // The cancellation is asked now and then, as the decoder process does.
            while (closed && !cancelled())
                changed.wait_for(lock, std::chrono::milliseconds(10));
            --held;
            calls[index].cancelled = cancelled();
            if (failing) {
                *failure = QStringLiteral("not decoded: the stand-in fails");
                return QImage();
            }
            QImage image(size, QImage::Format_RGB32);
            image.fill(paint);
            return image;
        }
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
