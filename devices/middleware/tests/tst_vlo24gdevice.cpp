// The receiver device driven through the scripted receiver driver: the open sequence, the
// notify events with their exact bytes, and the node status store written before each event.
#include "Vlo24GDevice.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloDeviceNotifyDefine.h"
#include "VloNotify.h"
#include "VloWait.h"

#include <QtTest>

#include <mutex>
#include <thread>

namespace {

// Bytes appear in memory order, so the int 999 (0x3E7) reads "E7 03 00 00".
QString hex(const void* data, int size)
{
    return QByteArray(static_cast<const char*>(data), size).toHex(' ').toUpper();
}

// The 60 node bytes as "index=value" for the non-zero ones.
QString nodeBytes(const uint8_t* bytes)
{
    // Null gets its own word, because 60 zero bytes already give an empty string.
    if (!bytes)
        return "null";
    QStringList parts;
    for (int n = 0; n < 60; ++n) {
        if (bytes[n])
            parts << QString("%1=%2").arg(n).arg(hex(bytes + n, 1));
    }
    return parts.join(' ');
}

// Records each event as "<channel>:<code> <payload>"; for the events that fill the node status
// store it adds what a listener reads from the store during the event.
struct Listener
{
    // Guards the event list, the thread flag and the open results, which the driver's thread
    // writes while the test polls.
    std::mutex mutex;
    QStringList events;
    // Turns false for good as soon as one event arrives on the thread that created the listener.
    bool onOtherThread = true;
    std::thread::id testThread = std::this_thread::get_id();
    Vlo24GDevice* device = nullptr;
    QStringList openResults;

    // A list of its own, not one sharing storage with the list the driver's thread appends to.
    QStringList taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList copy;
        for (const QString& event : events)
            copy << event;
        return copy;
    }
    void add(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events << text;
        onOtherThread = onOtherThread && std::this_thread::get_id() != testThread;
    }

    static void common(int code, void* data, void* user)
    {
        auto* self = static_cast<Listener*>(user);
        VloDeviceNodeStatusDS* store = VloDeviceNodeStatusDS::instance();
        // Payload sizes indexed by notify code, 0 to 8. The table must cover each code that can
        // arrive here; the entries for online status and exit vote only keep the positions, since
        // nodeBytes() prints those two.
        static const int sizes[] = {5, 4, 60, 8, 15, 60, 7, 15, 3};
        QString text = QString("0:%1 ").arg(code);
        if (code == NOTIFY_ONLINE_STATUS || code == NOTIFY_EXIT_VOTE)
            text += nodeBytes(static_cast<uint8_t*>(data));
        else
            text += hex(data, sizes[code]);
        // The store is read inside the callback, so the text shows whether it was filled before
        // the event was sent.
        if (code == NOTIFY_ONLINE_STATUS) {
            QStringList online;
            for (int number = 1; number <= 60; ++number) {
                if (store->nodeDeviceStatus(number, false))
                    online << QString::number(number);
            }
            text += " | online " + online.join(',');
        } else if (code == NOTIFY_EXIT_VOTE) {
            // The raw answer byte in decimal, so 'a' shows as 97.
            text += QString(" | answer4 %1").arg(store->deviceVoteResultC(4));
        } else if (code == NOTIFY_EXIT_VOTE_MULTI) {
            vote_multi vote{};
            store->getStuVoteResult(vote);
            text += " | row3 " + hex(vote.answers[3], 6);
        }
        // The event is recorded before the receiver is opened, and add() has released the mutex by
        // the time open() runs.
        self->add(text);

        // Like the interaction program: open the receiver on plug-in, on the driver's thread.
        const auto* changed = static_cast<device_changed_info*>(data);
        if (code == NOTIFY_DEVICE_CHANGED && changed->plugged && self->device) {
            // open() is called without the lock: the mutex is not recursive, so an event raised
            // during the call could not be recorded while it was held.
            const bool opened = self->device->open();
            std::lock_guard<std::mutex> lock(self->mutex);
            self->openResults << QString("type %1 opened %2")
                                     .arg(Vlo24GDevice::getDeviceType(changed->productId))
                                     .arg(opened);
        }
    }
    static void samples(int node, void* data, void* user)
    {
        // On this channel the code is the node index and the data is one 8-byte pen record.
        static_cast<Listener*>(user)->add(QString("1:%1 %2").arg(node).arg(hex(data, 8)));
    }
};

} // namespace

// Each test has its own script, call log and listener. The script decides what the driver reports,
// the log shows what the device asked of the driver, and the listener shows what came out as
// events.
class TestVlo24GDevice : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    Listener* m_listener = nullptr;

    // Call this before constructing the device. The file is flushed when f goes out of scope, so
    // the script is complete by the time this returns. A failing QVERIFY leaves only this helper,
    // not the test.
    void useScript(const QByteArray& text)
    {
        const QString path = m_dir->filePath("receiver.script");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        qputenv("VELLO_DRIVER_SCRIPT", path.toUtf8());
    }
    QString logPath() const { return m_dir->filePath("calls.log"); }
    QStringList calls() const
    {
        QFile f(logPath());
        f.open(QIODevice::ReadOnly);
        QStringList out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Drops the first word of each log line and keeps the call itself. A line without a
            // space stays whole, since indexOf() then gives -1 and mid(0) is the full line.
            if (!line.isEmpty())
                out << QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
        }
        return out;
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // Removes the script of the previous test, so a test that sets none runs without scripted
        // events.
        qunsetenv("VELLO_DRIVER_SCRIPT");
        qputenv("VELLO_DRIVER_LOG", logPath().toUtf8());
        Singleton<VloDeviceNodeStatusDS>::clear();
        m_listener = new Listener;
        // The listeners are registered before any device exists, so not even the first scripted
        // event is missed.
        AddNotify(NOTIFY_TYPE_COMMON, &Listener::common, m_listener);
        AddNotify(NOTIFY_TYPE_MASS_DATA, &Listener::samples, m_listener);
    }
    void cleanup()
    {
        // The notify lists hold a plain pointer to the listener, so they are emptied before it is
        // deleted.
        DeleteAllNotify();
        delete m_listener;
        delete m_dir;
    }

    void constructionRegistersAsGateway()
    {
        Vlo24GDevice device;
        // Type 9 is the gateway, and the constructor registers it without trying to open anything.
        QCOMPARE(calls(), (QStringList{"GetInstance", "init 9"}));
    }

    void productIdsMapToDeviceTypes_data()
    {
        QTest::addColumn<int>("productId");
        QTest::addColumn<int>("type");
        // Only the listed product ids have a type; anything else, zero and negative values
        // included, gives 0.
        QTest::newRow("dongle") << 0x5001 << 10;
        QTest::newRow("gateway") << 0x6001 << 9;
        QTest::newRow("0x6002") << 0x6002 << 6;
        QTest::newRow("0x6003") << 0x6003 << 12;
        QTest::newRow("0x7806") << 0x7806 << 4;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("unknown") << 0x6004 << 0;
        QTest::newRow("negative") << -1 << 0;
    }
    void productIdsMapToDeviceTypes()
    {
        QFETCH(int, productId);
        QFETCH(int, type);
        QCOMPARE(int(Vlo24GDevice::getDeviceType(productId)), type);
    }

    // Plug-in reaches the listener, which opens the receiver on the driver's thread: the types
    // are tried in order, each registered first, and only a receiver other than a gateway gets
    // command 9, once, right after its open.
    void openSequenceOverReceiverTypes_data()
    {
        QTest::addColumn<QByteArray>("plug");
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<QString>("result");
        // One attempt leaves three log lines, and the last is 0 for a receiver that opened or -1
        // for one that did not.
        const auto attempt = [](int type, bool opens) {
            return QStringList{QString("init %1").arg(type), QString("setDeviceType %1").arg(type),
                               QString("open -> %1").arg(opens ? 0 : -1)};
        };
        QStringList failing;
        // Six failed attempts of three lines each. The rows take a prefix: type 12 comes third, so
        // failing.mid(0, 6) holds the attempts for 9 and 6 before it.
        for (int type : {9, 6, 12, 20, 30, 35})
            failing << attempt(type, false);
        QTest::newRow("gateway") << QByteArray("plug 0x6001") << attempt(9, true) << "type 9 opened 1";
        QTest::newRow("0x6002 as 6") << QByteArray("plug 0x6002")
                                     << (attempt(9, false) + attempt(6, true) + QStringList{"send 9"})
                                     << "type 6 opened 1";
        QTest::newRow("0x6003 as 12")
            << QByteArray("plug 0x6003") << (failing.mid(0, 6) + attempt(12, true) + QStringList{"send 9"})
            << "type 12 opened 1";
        // Product id 0x1111 is unknown and maps to type 0, yet the receiver opens as 20: the open
        // sequence goes by trying, not by product id.
        QTest::newRow("type 20") << QByteArray("plug 0x1111 20")
                                 << (failing.mid(0, 9) + attempt(20, true) + QStringList{"send 9"})
                                 << "type 0 opened 1";
        QTest::newRow("type 30") << QByteArray("plug 0x1111 30")
                                 << (failing.mid(0, 12) + attempt(30, true) + QStringList{"send 9"})
                                 << "type 0 opened 1";
        QTest::newRow("type 35") << QByteArray("plug 0x1111 35")
                                 << (failing.mid(0, 15) + attempt(35, true) + QStringList{"send 9"})
                                 << "type 0 opened 1";
        // The dongle's type 10 is not among the six that are tried, so all of them fail and no
        // command 9 follows.
        QTest::newRow("dongle opens as none of them")
            << QByteArray("plug 0x5001") << failing << "type 10 opened 0";
    }
    void openSequenceOverReceiverTypes()
    {
        QFETCH(QByteArray, plug);
        QFETCH(QStringList, sequence);
        QFETCH(QString, result);
        // The script waits until the listener knows the device.
        useScript("wait setConfig\n" + plug + "\ngateway 999\n");
        Vlo24GDevice device;
        // The device must be known to the listener before setConfig() releases the script;
        // otherwise the plug-in event would find a null pointer and open nothing.
        m_listener->device = &device;
        device.setConfig(0, 0, 0);
        // 999 is the end marker. It comes from the same thread after the plug-in, so the open
        // sequence has finished once it is seen.
        VLO_TRY_VERIFY(m_listener->taken().contains("0:1 E7 03 00 00"));
        std::lock_guard<std::mutex> lock(m_listener->mutex);
        QCOMPARE(m_listener->openResults, QStringList{result});
        // The first three log lines are GetInstance, init 9 and the setConfig call that released
        // the script.
        QCOMPARE(calls().mid(3), sequence);
        // The expected text ends in 1 exactly when the receiver opened, so the row needs no extra
        // column.
        QCOMPARE(device.isOpen(), result.endsWith('1'));
        QVERIFY(m_listener->onOtherThread);
    }

    void openWithoutReceiverTriesEveryTypeAndFails()
    {
        Vlo24GDevice device;
        QVERIFY(!device.open());
        // Type 9 is registered twice, once by the constructor and again as the first step of
        // open().
        QStringList expected{"GetInstance", "init 9"};
        for (int type : {9, 6, 12, 20, 30, 35})
            expected << QString("init %1").arg(type) << QString("setDeviceType %1").arg(type) << "open -> -1";
        QCOMPARE(calls(), expected);
        QCOMPARE(device.getDeviceCount(), 0);
    }

    void notifyPayloads_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("expected");
        // One byte for plugged, then the product id as four bytes, low byte first: 0x6001 is 01 60
        // 00 00.
        QTest::newRow("plug") << QByteArray("plug 0x6001") << QStringList{"0:0 01 01 60 00 00"};
        // The unplug line names no receiver, so the event carries the id of the one attached
        // before it.
        QTest::newRow("unplug") << QByteArray("attach 0x6003\nunplug") << QStringList{"0:0 00 03 60 00 00"};
        QTest::newRow("gateway status") << QByteArray("gateway 3") << QStringList{"0:1 03 00 00 00"};
        // Bytes 0, 4 and 59 are devices 1, 5 and 60 when the store is asked by number.
        QTest::newRow("online") << QByteArray("online 0 4 59")
                                << QStringList{"0:2 0=01 4=01 59=01 | online 1,5,60"};
        // The node index takes four bytes and is followed by 41 for 'A' and three zero bytes.
        QTest::newRow("vote answer") << QByteArray("answer 4 A")
                                     << QStringList{"0:3 04 00 00 00 41 00 00 00"};
        QTest::newRow("device info") << QByteArray("devinfo 1.2.3.4 5 6 7")
                                     << QStringList{"0:4 01 02 03 04 05 06 07 00 00 00 00 00 00 00 00"};
        QTest::newRow("exit vote") << QByteArray("exitvote 4=a 10=C")
                                   << QStringList{"0:5 4=61 10=43 | answer4 97"};
        // One byte for the node and six for its answers, unused places zero; the store holds the
        // same six bytes in row 3.
        QTest::newRow("multiple choice") << QByteArray("multivote 3 ABD")
                                         << QStringList{"0:6 03 41 42 44 00 00 00 | row3 41 42 44 00 00 00"};
        // Node 200 (C8) has no row among the 60. The event still goes out, but the store is left
        // alone.
        QTest::newRow("multiple choice, node outside")
            << QByteArray("multivote 200 AB")
            << QStringList{"0:6 C8 41 42 00 00 00 00 | row3 00 00 00 00 00 00"};
        QTest::newRow("device number") << QByteArray("devnum 1 3 4 5")
                                       << QStringList{"0:7 00 00 00 00 03 04 05 00 00 00 00 00 00 00 00"};
        // Each number is cut to its low byte: 259 is 0x103 and gives 03, 260 gives 04 and 511
        // gives FF.
        QTest::newRow("device number low bytes")
            << QByteArray("devnum 0 259 260 511")
            << QStringList{"0:7 00 00 00 00 03 04 FF 00 00 00 00 00 00 00 00"};
        // The page number is cut in the same way: 300 is 0x12C and arrives as 2C.
        QTest::newRow("page") << QByteArray("page 300 2 0xC5") << QStringList{"0:8 2C 02 C5"};
        // Four 16-bit fields, low byte first: 100 is 64 00 and 200 is C8 00.
        QTest::newRow("sample") << QByteArray("sample 7 100 200 1")
                                << QStringList{"1:7 00 00 64 00 C8 00 01 00"};
        // A single point gives two records at the same place, the last field 1 and then 0. 22600
        // is 0x5848 and 16650 is 0x410A.
        QTest::newRow("stroke") << QByteArray("stroke 59 22600,16650")
                                << QStringList{"1:59 00 00 48 58 0A 41 01 00",
                                               "1:59 00 00 48 58 0A 41 00 00"};
        // These three callbacks raise no event, so nothing but the end marker arrives.
        QTest::newRow("ignored callbacks")
            << QByteArray("nodestatus 1 1\ngatewayerror 4\nkeypress 3") << QStringList{};
    }
    void notifyPayloads()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, expected);
        // The marker event closes each script, so seeing it means that the events of the line
        // under test have all been recorded.
        useScript(line + "\ngateway 999\n");
        Vlo24GDevice device;
        VLO_TRY_VERIFY(m_listener->taken().contains("0:1 E7 03 00 00"));
        QStringList events = m_listener->taken();
        // Takes the marker off again, as it is the last event and not part of the expected list.
        events.removeLast();
        QCOMPARE(events, expected);
        QVERIFY(m_listener->onOtherThread);
    }

    // Called directly, as the driver does: the listener gets the driver's own record.
    void samplePointerIsTheDriversRecord()
    {
        struct Seen
        {
            int code = -1;
            void* data = nullptr;
        } seen;
        // The recording listeners are removed, so the lambda is the only receiver of the sample.
        DeleteAllNotify();
        AddNotify(
            NOTIFY_TYPE_MASS_DATA,
            [](int code, void* data, void* user) {
                static_cast<Seen*>(user)->code = code;
                static_cast<Seen*>(user)->data = data;
            },
            &seen);
        Vlo24GDevice device;
        pen_info sample{0, 1, 2, 1};
        device.onMassData(7, sample);
        QCOMPARE(seen.code, 7);
        // The same address comes out as went in, so the record belongs to the caller and a
        // listener that wants to keep the sample has to copy it during the call.
        QCOMPARE(seen.data, static_cast<void*>(&sample));
    }

    void nullNodeBytesFireButChangeNothing()
    {
        Vlo24GDevice device;
        uint8_t online[60] = {};
        online[2] = 1;
        device.onOnlineStatus(online);
        // A null array still reaches the listener as null, but the store keeps its last state:
        // device 3 stays online and answer 4 stays 0.
        device.onOnlineStatus(nullptr);
        device.onExitVote(nullptr);
        QCOMPARE(m_listener->taken(),
                 (QStringList{"0:2 2=01 | online 3", "0:2 null | online 3", "0:5 null | answer4 0"}));
    }

    void noEventAfterTheDeviceIsGone()
    {
        // Linux lists one directory per thread here, so the number of entries is the number of
        // running threads.
        const auto threads = [] {
            return QDir(QStringLiteral("/proc/self/task"))
                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                .size();
        };
        // Counted before the device exists, so the driver's thread is not part of the figure.
        const int threadsBefore = threads();
        useScript("scribble 4 500 60000\n");
        auto* device = new Vlo24GDevice;
        // Waiting for more than ten events makes sure that the device is deleted while samples are
        // still arriving.
        VLO_TRY_VERIFY(m_listener->taken().size() > 10);
        delete device;
        // The count is taken right after the delete and compared once the thread has ended, so an
        // event delivered in between would show.
        const int after = m_listener->taken().size();
        // The driver's thread, the one that calls the listener, is gone: nothing more can come.
        VLO_TRY_VERIFY(threads() <= threadsBefore);
        QCOMPARE(m_listener->taken().size(), after);
        // Releasing the driver instance has to be the last call that reaches the driver.
        QCOMPARE(calls().last(), QString("DestroyInstance"));
    }

    void deviceOperationsReachTheDriver()
    {
        Vlo24GDevice device;
        device.send(2);
        device.voteMulit(true);
        device.setConfig(3, 4, 5);
        QVERIFY(!device.isOpen());
        usb_info info{};
        QVERIFY(!device.getDevice(0, info));
        // openDevice() makes a single attempt and returns the driver's own result, where open()
        // goes through the receiver types.
        QCOMPARE(device.openDevice(), -1);
        // The two lines of the constructor are skipped. The queries appear in the log with their
        // results, so they are answered by the driver and not from a value kept in the device.
        QCOMPARE(calls().mid(2), (QStringList{"send 2", "voteMulit 1", "setConfig 3 4 5", "isOpen -> 0",
                                              "getDevice 0 -> 0", "open -> -1"}));
    }
};

QTEST_GUILESS_MAIN(TestVlo24GDevice)
#include "tst_vlo24gdevice.moc"
