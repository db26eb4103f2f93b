// Who frees a trail record: the receiver of sigAddLine, or the canvas when nothing is connected.
// Every allocation of a record's size is watched through the global allocation functions, which
// the libraries of the process share.

#include "CanvasTestSupport.h"
#include "VloAppDir.h"

#include "VloWait.h"

#include <QtTest>

#include <cstdlib>
#include <mutex>
#include <new>
#include <set>

namespace {

std::recursive_mutex s_watchLock; // the set's own nodes come through here too
bool s_watching = false;
std::set<void*>* s_live = nullptr; // live allocations of exactly sizeof(tagTrails)

void* allocate(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block) {
        throw std::bad_alloc();
    }
    if (size == sizeof(tagTrails)) {
        std::lock_guard<std::recursive_mutex> lock(s_watchLock);
        if (s_watching) {
            s_watching = false; // the set's own nodes are not watched
            s_live->insert(block);
            s_watching = true;
        }
    }
    return block;
}

void release(void* block)
{
    if (block) {
        std::lock_guard<std::recursive_mutex> lock(s_watchLock);
        if (s_watching) {
            s_watching = false;
            s_live->erase(block);
            s_watching = true;
        }
    }
    std::free(block);
}

// Records made between start and stop that are still alive at stop.
class Watch
{
public:
    Watch()
    {
        std::lock_guard<std::recursive_mutex> lock(s_watchLock);
        s_live = new std::set<void*>;
        s_watching = true;
    }
    size_t stop()
    {
        std::lock_guard<std::recursive_mutex> lock(s_watchLock);
        s_watching = false;
        const size_t left = s_live->size();
        delete s_live;
        s_live = nullptr;
        return left;
    }
};

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* block) noexcept
{
    release(block);
}
void operator delete[](void* block) noexcept
{
    release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    release(block);
}

class TestTrailOwnership : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;
    QTemporaryDir m_files;

    void changeEverything(VelloCanvasWidget* canvas)
    {
        VelloPaletteWidget* layer = strokeLayer(canvas);
        press(layer, QPointF(20, 20));
        release(layer, QPointF(20, 20));
        canvas->undo();
        canvas->redo();
        QImage picture(30, 30, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const QString path = m_files.filePath("own.png");
        picture.save(path);
        QCOMPARE(canvas->addImage(path, false, 0, 0), 0);
        QCOMPARE(canvas->addImage(path, 1, 2), 0);
        // Both pictures' records go once their headers are read.
        VLO_TRY_VERIFY(picturesSettled(canvas));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid() && m_files.isValid());
        VloAppDir::setOverride(m_app.path());
    }
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    void noReceiverFreesRecords()
    {
        auto canvas = makeCanvas(QSize(400, 300), 1600, 900);
        Watch watch;
        changeEverything(canvas.get());
        QCOMPARE(watch.stop(), size_t(0));
    }

    void receiverOwnsRecords()
    {
        auto canvas = makeCanvas(QSize(400, 300), 1600, 900);
        std::vector<void*> received;
        QObject::connect(canvas.get(), &VelloCanvasWidget::sigAddLine,
                         [&](void* record) { received.push_back(record); });
        Watch watch;
        changeEverything(canvas.get());
        const size_t left = watch.stop();
        QCOMPARE(received.size(), size_t(5));
        QCOMPARE(left, size_t(5));
        for (void* record : received) {
            delete static_cast<tagTrails*>(record);
        }
    }
};

QTEST_MAIN(TestTrailOwnership)
#include "tst_trailownership.moc"
