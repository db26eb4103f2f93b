// The Qt device object over the scripted receiver driver: the driver calls it makes, the
// signals each callback becomes, the sample relay of its own thread and its release.
#include "IDevice.h"
#include "VloWait.h"

#include <QMetaMethod>
#include <QMutex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Dumps a record's memory byte by byte, so the expected texts depend on its layout and size: the
// four bytes 5, 1, 0, 0 become "05010000".
QString hexBytes(const void* data, int size)
{
    return QByteArray(static_cast<const char*>(data), size).toHex().toUpper();
}

// "index=value" for the non-zero node bytes.
QString nodeBytes(const uint8_t* bytes)
{
    // The pointer must have 60 readable bytes behind it. Values print as decimal numbers, not
    // characters: flags at nodes 0 and 3 give "0=1 3=1", and the answer A at node 3 gives "3=65".
    QStringList parts;
    for (int n = 0; n < 60; ++n) {
        if (bytes[n])
            parts << QString("%1=%2").arg(n).arg(bytes[n]);
    }
    return parts.join(' ');
}

// Tests the condition before the deadline, so a condition that already holds succeeds even with a
// wait of 0 ms, and it is tested once more after the last pause.
bool waitFor(const std::function<bool()>& pred, int ms = VloWait::kWaitMs)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        // qWait also runs this thread's event loop. A plain sleep would keep the recorder's queued
        // signals from being delivered, and the conditions on its events would not come true.
        QTest::qWait(2);
    }
    return true;
}

// The device's signals as texts, delivered queued to the recorder's thread, except the two that
// carry the driver's pointer: those are read in a direct connection, on the driver's thread.
class Recorder : public QObject
{
public:
    // Touched on the recorder's own thread alone, by queued slots and by post(), so it needs no
    // lock.
    QStringList events;

    // Called before init, so that the first callbacks of a script are not missed. Having the
    // recorder as context object makes the queued lambdas run on its thread.
    void listen(IDevice* device)
    {
        const auto queued = Qt::QueuedConnection;
        auto add = [this](const QString& text) { events << text; };
        // The product id is written in hexadecimal without a prefix: 0x6001 appears as 6001.
        QObject::connect(
            device, &IDevice::sigDeviceChanged, this,
            [add](eDeviceStatus s, int id) { add(QString("deviceChanged %1 %2").arg(s).arg(id, 0, 16)); },
            queued);
        QObject::connect(
            device, &IDevice::sigGatewayStatus, this,
            [add](eGatewayStatus s) { add(QString("gateway %1").arg(s)); }, queued);
        QObject::connect(
            device, &IDevice::sigGatewayError, this,
            [add](eQuaselError e) { add(QString("gatewayError %1").arg(e)); }, queued);
        QObject::connect(
            device, &IDevice::sigNodeStatus, this,
            [add](NODE_STATUS s) { add("nodeStatus " + hexBytes(&s, sizeof s)); }, queued);
        QObject::connect(
            device, &IDevice::sigDeviceInfo, this,
            [add](ST_DEVICE_INFO i) { add("deviceInfo " + hexBytes(&i, sizeof i)); }, queued);
        QObject::connect(
            device, &IDevice::sigExitVoteMulit, this,
            [add](ST_OPTION_PACKET p) { add("voteMulti " + hexBytes(&p, sizeof p)); }, queued);
        QObject::connect(
            device, &IDevice::sigSetDeviceNum, this,
            [add](int r, int c, int k, int d) {
                add(QString("deviceNum %1 %2 %3 %4").arg(r).arg(c).arg(k).arg(d));
            },
            queued);
        QObject::connect(
            device, &IDevice::sigKeyPress, this, [add](int key) { add(QString("key %1").arg(key)); }, queued);
        QObject::connect(
            device, &IDevice::sigVoteAnswer, this,
            [add](int node, int answer) { add(QString("voteAnswer %1 %2").arg(node).arg(answer)); }, queued);
        QObject::connect(
            device, &IDevice::sigSetName, this, [add](uint8_t v) { add(QString("setName %1").arg(v)); },
            queued);
        QObject::connect(
            device, &IDevice::sigMassData, this,
            [add](int node, PEN_INFO s) {
                add(QString("sample %1 %2 %3 %4").arg(node).arg(s.x).arg(s.y).arg(s.state));
            },
            queued);
        // The context object is the device, but the direct connection runs the lambda on the
        // emitting thread, where the bytes are still valid; the text is built before the callback
        // returns. The lambda keeps the recorder's address, so the recorder has to outlive the
        // device's callbacks.
        QObject::connect(
            device, &IDevice::sigOnlineStatus, device,
            [this](uint8_t* bytes) { post("online " + nodeBytes(bytes)); }, Qt::DirectConnection);
        QObject::connect(
            device, &IDevice::sigExitVote, device,
            [this](uint8_t* bytes) { post("exitVote " + nodeBytes(bytes)); }, Qt::DirectConnection);
    }

private:
    // Hands a finished text to the recorder's thread. Events posted from one thread arrive in
    // posting order, so these texts keep their place among the queued signals that the driver's
    // thread emits.
    void post(const QString& text)
    {
        QMetaObject::invokeMethod(
            this, [this, text] { events << text; }, Qt::QueuedConnection);
    }
};

} // namespace

// Each test method x takes its rows from x_data where there is one. init and cleanup run around
// every single row, so each row has its own folder, script and call log.
class TestIDevice : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;

    // The tests call this before they create the device. A failed QVERIFY marks the test as failed
    // but returns from this helper alone, not from the test that called it.
    void useScript(const QByteArray& text)
    {
        const QString path = m_dir->filePath("receiver.script");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed when f goes out of scope at the end of this helper, so the whole
        // script is on disk before the test goes on.
        f.write(text);
        qputenv("VELLO_DRIVER_SCRIPT", path.toUtf8());
    }
    // The driver calls so far, without time stamps and the GetInstance lines.
    QStringList calls() const
    {
        // A log that does not exist yet reads as empty and gives an empty list.
        QFile f(m_dir->filePath("calls.log"));
        f.open(QIODevice::ReadOnly);
        QStringList out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Cuts up to the first blank. A line without a blank is kept whole, because indexOf
            // then returns -1 and the cut starts at 0.
            const QString call = QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
            if (!line.isEmpty() && call != "GetInstance" && !call.startsWith('#'))
                out << call;
        }
        return out;
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // The environment outlives a test, so without this a test that sets no script would run
        // with the path left by an earlier one.
        qunsetenv("VELLO_DRIVER_SCRIPT");
        qputenv("VELLO_DRIVER_LOG", m_dir->filePath("calls.log").toUtf8());
    }
    // Deleting the QTemporaryDir object also removes the folder with the script and the log in it.
    void cleanup() { delete m_dir; }

    void names_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        // A second copy of the table in IDevice.cpp, so a name changed or moved there fails here.
        // Both have to be edited together.
        const char* names[] = {"Unknow",         "Kestrel_A", "Marlin",     "Marlin_Max", "Kestrel_B",
                               "Marlin_Max_Two", "Heron_S1",  "Marlin_Duo", "Wren_Half",  "Gateway",
                               "Dongle",         "Wren_Full", "Heron_S2",   "Osprey"};
        for (int type = 0; type < 14; ++type)
            QTest::addRow("%d", type) << type << QString(names[type]);
        // -1 and 14 lie just outside the table at either end; the other three lie further beyond
        // it.
        for (int type : {20, 30, 35, -1, 14})
            QTest::addRow("%d has no name", type) << type << QString();
    }
    void names()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(IDevice::getDeviceName(eDeviceType(type)), name);
        // The way back is checked for named types only, because an empty name gives type 0
        // whatever the type was.
        if (!name.isEmpty())
            QCOMPARE(int(IDevice::getDeviceType(name)), type);
    }

    void typeByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::newRow("Osprey") << "Osprey" << 13;
        QTest::newRow("Gateway") << "Gateway" << 9;
        // These last three rows pin down the exact match: another case, an extra blank or no text
        // at all falls back to 0.
        QTest::newRow("lower case") << "gateway" << 0;
        QTest::newRow("trailing blank") << "Dongle " << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void typeByName()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QCOMPARE(int(IDevice::getDeviceType(name)), type);
    }

    void typeByProductId_data()
    {
        QTest::addColumn<int>("productId");
        QTest::addColumn<int>("type");
        QTest::newRow("dongle") << 0x5001 << 10;
        QTest::newRow("gateway") << 0x6001 << 9;
        QTest::newRow("0x6002") << 0x6002 << 6;
        QTest::newRow("0x6003") << 0x6003 << 12;
        QTest::newRow("0x7806") << 0x7806 << 4;
        // This id directly follows the known 0x6003, so the row shows that neighbouring ids are
        // not taken for a known one.
        QTest::newRow("unknown") << 0x6004 << 0;
        QTest::newRow("zero") << 0 << 0;
    }
    void typeByProductId()
    {
        QFETCH(int, productId);
        QFETCH(int, type);
        QCOMPARE(int(IDevice::getDeviceType(productId)), type);
    }

    // Every signal argument can be queued, except the driver's node-byte pointer.
    void queuedArgumentTypes()
    {
        // The object is not used further, but its constructor registers the record types, without
        // which the lookups by name below would fail.
        IDevice device;
        const QMetaObject* meta = &IDevice::staticMetaObject;
        int signalCount = 0;
        // Starting at methodOffset leaves out inherited methods, such as the started and finished
        // signals of QThread.
        for (int m = meta->methodOffset(); m < meta->methodCount(); ++m) {
            const QMetaMethod method = meta->method(m);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            ++signalCount;
            for (const QByteArray& type : method.parameterTypes()) {
                const bool pointer = type == "DriverNodeBytes";
                // The equality checks both directions: DriverNodeBytes must be unknown to the
                // meta-type system, and any other parameter type must be known to it.
                QVERIFY2(pointer == (QMetaType::type(type) == QMetaType::UnknownType),
                         method.methodSignature() + " " + type);
            }
        }
        // Guards against a loop that finds too few signals and passes for that reason. Adding a
        // signal to IDevice means raising this number.
        QCOMPARE(signalCount, 35);
    }

    void open_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::newRow("gateway: no command")
            << QByteArray("attach 0x6001\n") << 9 << true << QStringList{"setDeviceType 9", "open -> 0"};
        QTest::newRow("dongle: command 9 after the open")
            << QByteArray("attach 0x5001\n") << 10 << true
            << QStringList{"setDeviceType 10", "open -> 0", "send 9"};
        QTest::newRow("type 6: command 9") << QByteArray("attach 0x6002\n") << 6 << true
                                           << QStringList{"setDeviceType 6", "open -> 0", "send 9"};
        // The script attaches a gateway while the test opens as type 10, so the driver's open
        // gives -1. The stored type still has to be 10 afterwards, and destroy() still has to send
        // command 13.
        QTest::newRow("no receiver: nothing sent")
            << QByteArray("attach 0x6001\n") << 10 << false << QStringList{"setDeviceType 10", "open -> -1"};
    }
    void open()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, type);
        QFETCH(bool, ok);
        QFETCH(QStringList, expectedCalls);
        useScript(script);
        std::unique_ptr<IDevice> device(new IDevice);
        // Every row passes Gateway here, whatever type it opens later. init does not store its
        // argument, so the type checked further down comes from open alone.
        device->init(Gateway);
        // The script's attach line takes effect some time after init, so opening at once could
        // come too early.
        QVERIFY(waitFor([&] { return device->getDeviceCount() == 1; }));

        QStringList callsAtSignal;
        QList<QPair<int, bool>> results;
        // The device object belongs to this thread and open is called on it, so the default
        // connection calls the lambda inside open. The log read there shows what the driver had
        // been asked up to the signal.
        QObject::connect(device.get(), &IDevice::sigOpenResult, device.get(),
                         [&](eDeviceType t, bool result) {
                             results << qMakePair(int(t), result);
                             callsAtSignal = calls();
                         });
        // The polling above has logged an unknown number of getDeviceCount calls, so the
        // comparison starts behind them.
        const int before = calls().size();
        QCOMPARE(device->open(eDeviceType(type)), ok);
        QCOMPARE(results, (QList<QPair<int, bool>>{{type, ok}}));
        QCOMPARE(calls().mid(before), expectedCalls);
        // The signal comes before any command.
        QVERIFY(!callsAtSignal.mid(before).contains("send 9"));
        QCOMPARE(int(device->getDeviceType()), type);

        // destroy: command 13 through the export for a dongle only.
        device->destroy();
        // The log tells the exported function from the object's method by the capital letter:
        // "Send 13" here, "send 9" above.
        QCOMPARE(calls().contains("Send 13"), type == Dongle);
        // Runs the destructor now, so that its driver call can be read from the log.
        device.reset();
        QCOMPARE(calls().last(), QString("DestroyInstance"));
    }

    // The operation column is a key into the table in operations(), and the result is text, empty
    // for methods that return nothing. No script is set here, so the driver has no receiver and
    // the count is 0.
    void operations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("result");
        QTest::newRow("init") << "init"
                              << "init 10"
                              << "";
        QTest::newRow("open(a, b)") << "open(4, 5)"
                                    << "open 4 5 1 -> -1"
                                    << "false";
        QTest::newRow("close") << "close"
                               << "close"
                               << "true";
        QTest::newRow("isOpen") << "isOpen"
                                << "isOpen -> 0"
                                << "false";
        QTest::newRow("send") << "send"
                              << "send 2"
                              << "true";
        QTest::newRow("update, UTF-8") << "update"
                                       << "update \"Zoë\" \"b\" 10 -> 0"
                                       << "false";
        QTest::newRow("setConfig") << "setConfig"
                                   << "setConfig 1 2 3"
                                   << "";
        QTest::newRow("getDeviceCount") << "getDeviceCount"
                                        << "getDeviceCount -> 0"
                                        << "0";
        QTest::newRow("getDevice") << "getDevice"
                                   << "getDevice 0 -> 0"
                                   << "false";
        QTest::newRow("connect") << "connect"
                                 << "connect 7"
                                 << "true";
        QTest::newRow("setBleName, UTF-8") << "setBleName"
                                           << "setBleName \"Stift ä\""
                                           << "true";
        QTest::newRow("setCanvasSize") << "setCanvasSize"
                                       << "setCanvasSize 800 600"
                                       << "";
        // The driver is told 10 while getDeviceType() still gives the initial 0.
        QTest::newRow("setDeviceType keeps the stored type") << "setDeviceType"
                                                             << "setDeviceType 10"
                                                             << "0";
        QTest::newRow("setOffset") << "setOffset"
                                   << "setOffset -3 4"
                                   << "";
        QTest::newRow("setHorizontal") << "setHorizontal"
                                       << "setHorizontal 1"
                                       << "";
        QTest::newRow("width") << "width"
                               << "width -> 22600"
                               << "22600";
        QTest::newRow("height") << "height"
                                << "height -> 16650"
                                << "16650";
        QTest::newRow("setPenWidth") << "setPenWidth"
                                     << "setPenWidth 3"
                                     << "";
        QTest::newRow("voteMulit: on") << "voteMulit"
                                       << "voteMulit 1"
                                       << "";
        QTest::newRow("setPressStatus") << "setPressStatus"
                                        << "setPressStatus 1"
                                        << "";
        QTest::newRow("in") << "in"
                            << "in 100 200 1"
                            << "";
    }
    void operations()
    {
        QFETCH(QString, operation);
        QFETCH(QString, call);
        QFETCH(QString, result);
        IDevice device;
        // Binds each key to a call whose result is turned into text. A bool goes through QVariant
        // to become "true" or "false"; a void call is followed by a comma and an empty string.
        const QHash<QString, std::function<QString()>> run = {
            {"init", [&] { return device.init(Dongle), QString(); }},
            {"open(4, 5)", [&] { return QVariant(device.open(4, 5)).toString(); }},
            {"close", [&] { return QVariant(device.close()).toString(); }},
            {"isOpen", [&] { return QVariant(device.isOpen()).toString(); }},
            {"send", [&] { return QVariant(device.send(2)).toString(); }},
            {"update", [&] { return QVariant(device.update("Zoë", "b", Dongle)).toString(); }},
            {"setConfig", [&] { return device.setConfig(1, 2, 3), QString(); }},
            {"getDeviceCount", [&] { return QString::number(device.getDeviceCount()); }},
            {"getDevice",
             [&] {
                 usb_info info{};
                 return QVariant(device.getDevice(0, info)).toString();
             }},
            {"connect", [&] { return QVariant(device.connect(7)).toString(); }},
            {"setBleName", [&] { return QVariant(device.setBleName("Stift ä")).toString(); }},
            {"setCanvasSize", [&] { return device.setCanvasSize(800, 600), QString(); }},
            {"setDeviceType",
             [&] { return device.setDeviceType(Dongle), QString::number(device.getDeviceType()); }},
            {"setOffset", [&] { return device.setOffset(-3, 4), QString(); }},
            {"setHorizontal", [&] { return device.setHorizontal(true), QString(); }},
            {"width", [&] { return QString::number(device.width()); }},
            {"height", [&] { return QString::number(device.height()); }},
            {"setPenWidth", [&] { return device.setPenWidth(3), QString(); }},
            {"voteMulit", [&] { return device.voteMulit(), QString(); }},
            {"setPressStatus", [&] { return device.setPressStatus(true), QString(); }},
            {"in",
             [&] {
                 pen_info sample{0, 100, 200, 1};
                 return device.in(sample), QString();
             }},
        };
        // The table is const, so looking up a missing key would yield an empty std::function, and
        // calling that throws. The check turns a mistyped key into an ordinary test failure.
        QVERIFY(run.contains(operation));
        QCOMPARE(run[operation](), result);
        // The whole log is compared, so the operation must cause exactly this one call, and
        // constructing the device must cause none besides GetInstance.
        QCOMPARE(calls(), QStringList{call});
    }

    void callbacks_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("expected");
        // The unplug line names no product id, yet the second signal has to carry the id of the
        // receiver plugged in before.
        QTest::newRow("plug and unplug") << QByteArray("plug 0x6001\nunplug\n")
                                         << QStringList{"deviceChanged 0 6001", "deviceChanged 1 6001"};
        QTest::newRow("gateway status") << QByteArray("gateway 3\n") << QStringList{"gateway 3"};
        QTest::newRow("gateway error") << QByteArray("gatewayerror 17\n") << QStringList{"gatewayError 17"};
        // The record is four bytes long: node 5 and value 1 come first, and the other two bytes
        // stay zero.
        QTest::newRow("node status") << QByteArray("nodestatus 5 1\n") << QStringList{"nodeStatus 05010000"};
        QTest::newRow("device info") << QByteArray("devinfo 1.2.3.4 5 6 7\n")
                                     << QStringList{"deviceInfo 010203040506070000000000000000"};
        QTest::newRow("online") << QByteArray("online 0 3 59\n") << QStringList{"online 0=1 3=1 59=1"};
        QTest::newRow("single-choice answers")
            << QByteArray("exitvote 3=A 4=C\n") << QStringList{"exitVote 3=65 4=67"};
        // 05 is the node, 41 and 42 are the characters A and B, and the remaining bytes are zero.
        QTest::newRow("multiple-choice answer")
            << QByteArray("multivote 5 AB\n") << QStringList{"voteMulti 05414200000000"};
        QTest::newRow("vote answer") << QByteArray("answer 4 B\n") << QStringList{"voteAnswer 4 66"};
        QTest::newRow("set number") << QByteArray("devnum 0 1 2 3\n") << QStringList{"deviceNum 0 1 2 3"};
        QTest::newRow("key") << QByteArray("keypress 12\n") << QStringList{"key 12"};
        // An empty expectation could also pass because nothing ran at all; the closing key press
        // proves that the script got past this line.
        QTest::newRow("page change: no signal") << QByteArray("page 4 2 3\n") << QStringList{};
        QTest::newRow("sample: from the object's thread")
            << QByteArray("sample 2 1200 3400 1\n") << QStringList{"sample 2 1200 3400 1"};
    }
    void callbacks()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, expected);
        // The script ends with a key press that marks its end.
        useScript(script + "keypress 255\n");
        std::unique_ptr<IDevice> device(new IDevice);
        Recorder recorder;
        recorder.listen(device.get());
        device->init(Gateway);
        QVERIFY(waitFor([&] { return recorder.events.contains("key 255"); }));
        // A sample is emitted by the device's own thread and can arrive after the key press from
        // the driver's thread, so the marker alone does not mean that all events are in. The 1
        // counts the marker itself.
        QVERIFY(waitFor([&] { return recorder.events.size() == expected.size() + 1; }));
        QStringList events = recorder.events;
        events.removeAll("key 255");
        QCOMPARE(events, expected);
        // Locals are destroyed in reverse order, which would take the recorder first. The direct
        // connections hold its address, so the device is deleted explicitly before that.
        device.reset();
    }

    // The node bytes are the driver's, valid only during the callback: a queued receiver gets
    // nothing (and Qt's warning), never a dangling pointer.
    void nodeBytesNotQueued()
    {
        useScript("online 1 2\nexitvote 1=A\nkeypress 255\n");
        std::unique_ptr<IDevice> device(new IDevice);
        Recorder recorder;
        recorder.listen(device.get());
        std::atomic<int> queued{0};
        // This queued connection stands beside the direct one made by listen(), so the same
        // emission must reach the direct receiver and skip this one.
        QObject::connect(
            device.get(), &IDevice::sigOnlineStatus, &recorder, [&](uint8_t*) { ++queued; },
            Qt::QueuedConnection);
        QObject::connect(
            device.get(), &IDevice::sigExitVote, &recorder, [&](uint8_t*) { ++queued; },
            Qt::QueuedConnection);
        // Each call accounts for one message, and two are expected, one for each signal. QtTest
        // fails the test if an announced message does not appear, so the warnings are required and
        // not merely silenced.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot queue arguments of type 'DriverNodeBytes'"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Cannot queue arguments of type 'DriverNodeBytes'"));
        device->init(Gateway);
        QVERIFY(waitFor([&] { return recorder.events.contains("key 255"); }));
        // Refusing the queued calls must not disturb the direct ones: both texts arrive, in script
        // order and ahead of the key press.
        QCOMPARE(recorder.events, QStringList({"online 1=1 2=1", "exitVote 1=65", "key 255"}));
        // Anything queued for the recorder so far comes before this.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(queued.load(), 0);
        device.reset();
    }

    void thousandSamplesInOrder()
    {
        QByteArray script;
        // Node, x and y all follow from i, so a lost, doubled or swapped sample shows in the
        // comparison: i = 61 gives node 1, x 61 and y 939.
        for (int i = 0; i < 1000; ++i)
            script += QByteArray("sample ") + QByteArray::number(i % 60) + ' ' + QByteArray::number(i) + " " +
                      QByteArray::number(1000 - i) + " 1\n";
        useScript(script);
        // The lambda writes on the sample thread while this thread polls the size, so both take
        // the lock.
        QMutex mutex;
        QStringList received;
        bool onOwnThread = true;
        std::unique_ptr<IDevice> device(new IDevice);
        // The direct connection keeps the lambda on the emitting thread. A default connection
        // would queue it to this thread, where the device object belongs, and the thread check
        // would fail.
        QObject::connect(
            device.get(), &IDevice::sigMassData, device.get(),
            [&](int node, PEN_INFO sample) {
                QMutexLocker locker(&mutex);
                // Once false it stays false, so a single sample from another thread is enough to
                // fail the test.
                onOwnThread = onOwnThread && QThread::currentThread() == device.get();
                received << QString("%1 %2 %3").arg(node).arg(sample.x).arg(sample.y);
            },
            Qt::DirectConnection);
        device->init(Gateway);
        QVERIFY(waitFor([&] {
            QMutexLocker locker(&mutex);
            return received.size() >= 1000;
        }));
        // The destructor waits for the sample thread to end, so the list can be read below without
        // the lock.
        device.reset();
        QStringList expected;
        for (int i = 0; i < 1000; ++i)
            expected << QString("%1 %2 %3").arg(i % 60).arg(i).arg(1000 - i);
        QCOMPARE(received, expected);
        QVERIFY(onOwnThread);
    }

    // Deleting the object while samples wait in its queue ends its thread without emitting them.
    void deleteWithSamplesQueued()
    {
        QByteArray script;
        for (int i = 0; i < 1000; ++i)
            script += "sample 1 " + QByteArray::number(i) + " 5 1\n";
        useScript(script + "keypress 255\n");
        // firstTaken reports that the sample thread is inside the receiver with its first sample;
        // gate then holds it there, so the other samples pile up in the queue.
        QSemaphore firstTaken;
        QSemaphore gate;
        std::atomic<int> emitted{0};
        std::atomic<bool> allQueued{false};
        // Declared after the semaphores its receivers use and before the guard below. On an early
        // return the guard therefore opens the gate first, and the destructor's wait for the
        // sample thread can end.
        std::unique_ptr<IDevice> device(new IDevice);
        // A failed check must not leave the sample thread waiting at the gate.
        const auto openGate = qScopeGuard([&] { gate.release(); });
        QObject::connect(
            device.get(), &IDevice::sigMassData, device.get(),
            [&](int, PEN_INFO) {
                // The first sample blocks at the gate and each later one costs a millisecond.
                // Emptying the queue would thus take about a second, which leaves ample time for
                // the stop flag to take effect first.
                if (emitted++ == 0) {
                    firstTaken.release();
                    gate.acquire();
                } else {
                    QThread::msleep(1);
                }
            },
            Qt::DirectConnection);
        // The driver's thread emits the key press after it has delivered the samples, so by then
        // all 1000 have been appended.
        QObject::connect(
            device.get(), &IDevice::sigKeyPress, device.get(), [&](int) { allQueued = true; },
            Qt::DirectConnection);
        device->init(Gateway);
        // Blocks without running events, which is enough here because the receivers are connected
        // directly and need no event loop on this thread.
        QVERIFY(firstTaken.tryAcquire(1, 30000));
        QVERIFY(waitFor([&] { return allQueued.load(); }));
        // Opens the gate once the deletion has begun.
        std::thread opener([&] {
            QThread::msleep(50);
            gate.release();
        });
        device.reset();
        // Joined before the locals it refers to go out of scope; destroying a std::thread that is
        // still joinable would end the program.
        opener.join();
        // If the stop flag is set before the gate opens, the thread leaves its loop after the
        // first sample and the count is 1. The wide limit allows for a slow machine.
        QVERIFY2(emitted < 1000, qPrintable(QString::number(emitted)));
    }
};

// The generated main creates a QCoreApplication without a GUI, which the event loop behind the
// queued signals needs.
QTEST_GUILESS_MAIN(TestIDevice)
#include "tst_idevice.moc"
