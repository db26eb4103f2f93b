/*
 * Checks the recorder singleton against a fake library that notes the calls it gets, keeps the
 * last info block and returns preset answers. init() builds a new recorder before each test row
 * and then empties the call list, so a test sees just the calls it caused itself. The tests run
 * from creation and the byte layout of the info block, through refused starts, to how pause,
 * resume and stop move the recording flag, and end with the log filter. The fake's static members
 * and g_messages outlive a test, so they must be reset.
 */
#include "FakeMediaRecorder.h"
#include "VloScreenRecorder.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>

namespace {
// Global because qInstallMessageHandler takes a plain function pointer, which leaves
// collectMessage no object to write to.
QStringList g_messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}

// The block as the recorder expects it, laid out by hand: the path, then 32-bit little-endian
// integers from byte 1024 on.
QByteArray expectedBlock(const QByteArray& path, int left, int top, int right, int bottom, int value)
{
    // 1072 is 1024 bytes for the path plus 12 fields of 4 bytes; the zero fill also ends the path.
    QByteArray block(1072, '\0');
    std::memcpy(block.data(), path.constData(), static_cast<size_t>(path.size()));
    // Right comes before top here. The rectangle 100, 50, 1380, 770 with value 30 gives 1, 0, 0,
    // 100, 1380, 50, 770, 1280, 720, 30, 1, 0.
    const int fields[] = {1, 0, 0, left, right, top, bottom, right - left, bottom - top, value, 1, 0};
    for (int i = 0; i < 12; ++i)
        qToLittleEndian<qint32>(fields[i], block.data() + 1024 + 4 * i);
    return block;
}
} // namespace

// VloScreenRecorder over a recorder library that only takes notes.
class TestScreenRecorder : public QObject
{
    Q_OBJECT

    VloScreenRecorder* recorder() { return VloScreenRecorder::instance(); }

private slots:
    void init()
    {
        // The old recorder goes before the reset, so calls made during its teardown cannot stay in
        // the list. The new one is then built at once, and its creation calls are cleared.
        Singleton<VloScreenRecorder>::clear();
        FakeMediaRecorder::reset();
        recorder();
        FakeMediaRecorder::calls.clear();
    }

    void recorderIsCreatedWithItsLogCallback()
    {
        // Done again here because init() has already dropped the creation calls this test wants to
        // see.
        Singleton<VloScreenRecorder>::clear();
        FakeMediaRecorder::reset();
        recorder();
        QCOMPARE(FakeMediaRecorder::calls,
                 QStringList({"MR_CreateScreenAudioRecorder", "MR_SetLogCallBack"}));
        QVERIFY(FakeMediaRecorder::logCallback == &VloScreenRecorder::recorderLog);
        QVERIFY(!recorder()->isRecord());
        QVERIFY(recorder()->getFileName().isEmpty());
    }

    void recordInfoBlock_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("value");
        QTest::newRow("full HD") << "/home/teacher/record/20240301093000.mp4"
                                 << QRect(QPoint(0, 0), QPoint(1919, 1079)) << 15;
        QTest::newRow("offset area, UTF-8 path")
            << QString::fromUtf8("/home/老师/录像 1.mp4") << QRect(QPoint(100, 50), QPoint(1379, 769)) << 30;
        // The outer right edge is -1 + 1 = 0 and the width 0 - -1920 = 1920, so the fields must
        // carry negative values.
        QTest::newRow("left of the primary screen")
            << "/r.mp4" << QRect(QPoint(-1920, 0), QPoint(-1, 1079)) << 15;
        // A slash and 1022 letters are 1023 bytes, which leaves the last path byte for the closing
        // zero.
        QTest::newRow("longest path that fits")
            << "/" + QString(1022, QLatin1Char('a')) << QRect(QPoint(0, 0), QPoint(9, 9)) << 1;
    }
    void recordInfoBlock()
    {
        QFETCH(QString, path);
        QFETCH(QRect, area);
        QFETCH(int, value);
        // Right and bottom of the rectangle lie just outside the area.
        const RECT rect{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
        QVERIFY(recorder()->startRecord(path, rect, value));
        QCOMPARE(FakeMediaRecorder::calls, QStringList({"MR_SetRecordInfo", "MR_StartRecord"}));
        const QByteArray expected =
            expectedBlock(path.toUtf8(), rect.left, rect.top, rect.right, rect.bottom, value);
        // Comparing byte by byte lets a failure print the offset that differs.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(FakeMediaRecorder::lastInfo.at(i) == expected.at(i), qPrintable(QString::number(i)));
        QCOMPARE(FakeMediaRecorder::lastInfo.size(), 1072);
        QVERIFY(recorder()->isRecord());
        QCOMPARE(recorder()->getFileName(), path);
    }

    void fullHdAreaFields()
    {
        QVERIFY(recorder()->startRecord(QStringLiteral("/r.mp4"), RECT{0, 0, 1920, 1080}, 15));
        const char* block = FakeMediaRecorder::lastInfo.constData();
        // Offset 1036 is 1024 + 3 * 4, the left edge. The numbers are spelt out instead of taken
        // from expectedBlock(), so a mistake in that helper cannot hide here.
        const int offsets[] = {1036, 1040, 1044, 1048, 1052, 1056, 1060};
        const int values[] = {0, 1920, 0, 1080, 1920, 1080, 15};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(qFromLittleEndian<qint32>(block + offsets[i]), values[i]);
    }

    // A path the block cannot hold whole would record into another file.
    void unfitPathIsRefusedBeforeTheLibrary_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("1024 bytes") << "/" + QString(1023, QLatin1Char('a'));
        // 1 + 1021 + 1 characters make 1023, but é takes two bytes in UTF-8, so the path needs
        // 1024 and has no room for its closing zero.
        QTest::newRow("1023 characters, more bytes")
            << "/" + QString(1021, QLatin1Char('a')) + QString::fromUtf8("é");
        // Read as a C string, this path would end at /a.mp4.
        QTest::newRow("zero character") << QStringLiteral("/a.mp4") + QChar(0) + QStringLiteral("b");
    }
    void unfitPathIsRefusedBeforeTheLibrary()
    {
        QFETCH(QString, path);
        QVERIFY(!recorder()->startRecord(path, RECT{0, 0, 64, 64}, 15));
        QVERIFY(FakeMediaRecorder::calls.isEmpty());
        QVERIFY(!recorder()->isRecord());
        // Even a refused path replaces the remembered file name.
        QCOMPARE(recorder()->getFileName(), path);
    }

    void refusedStart_data()
    {
        QTest::addColumn<int>("setInfoAnswer");
        QTest::addColumn<int>("startAnswer");
        QTest::addColumn<QStringList>("calls");
        // A refused block ends the start at once: MR_StartRecord must not follow.
        QTest::newRow("block refused")
            << int(MR_ERROR_INFO) << int(MR_OK) << QStringList({"MR_SetRecordInfo"});
        QTest::newRow("start refused")
            << int(MR_OK) << int(MR_ERROR_SCREEN) << QStringList({"MR_SetRecordInfo", "MR_StartRecord"});
    }
    void refusedStart()
    {
        QFETCH(int, setInfoAnswer);
        QFETCH(int, startAnswer);
        QFETCH(QStringList, calls);
        FakeMediaRecorder::setInfoAnswer = setInfoAnswer;
        FakeMediaRecorder::startAnswer = startAnswer;
        QVERIFY(!recorder()->startRecord(QStringLiteral("/new.mp4"), RECT{0, 0, 64, 64}, 15));
        QCOMPARE(FakeMediaRecorder::calls, calls);
        QVERIFY(!recorder()->isRecord());
        QCOMPARE(recorder()->getFileName(), QStringLiteral("/new.mp4"));
    }

    void pauseAndResumeFollowTheFlag()
    {
        QVERIFY(!recorder()->suspendRecord());
        QVERIFY(FakeMediaRecorder::calls.isEmpty());

        QVERIFY(recorder()->startRecord(QStringLiteral("/r.mp4"), RECT{0, 0, 64, 64}, 15));
        FakeMediaRecorder::calls.clear();
        // Resuming a running recording is refused by the flag alone, without asking the library.
        QVERIFY(!recorder()->ResumeRecord());
        QVERIFY(FakeMediaRecorder::calls.isEmpty());
        QVERIFY(recorder()->isRecord());

        QVERIFY(recorder()->suspendRecord());
        QVERIFY(!recorder()->isRecord());
        // isRecord() is false while paused, so a second pause is refused too; the call list below
        // holds a single MR_SuspendRecord.
        QVERIFY(!recorder()->suspendRecord());
        QVERIFY(recorder()->ResumeRecord());
        QVERIFY(recorder()->isRecord());
        QVERIFY(recorder()->stopRecord());
        QVERIFY(!recorder()->isRecord());
        QCOMPARE(FakeMediaRecorder::calls,
                 QStringList({"MR_SuspendRecord", "MR_ResumeRecord", "MR_StopRecord"}));
    }

    void libraryErrorsStillMoveTheFlag()
    {
        QVERIFY(recorder()->startRecord(QStringLiteral("/r.mp4"), RECT{0, 0, 64, 64}, 15));
        // The flag follows the request, not the answer: a failed pause returns false yet leaves
        // isRecord() false, which is what lets the resume below reach the library.
        FakeMediaRecorder::suspendAnswer = MR_ERROR_STATE;
        QVERIFY(!recorder()->suspendRecord());
        QVERIFY(!recorder()->isRecord());
        FakeMediaRecorder::resumeAnswer = MR_ERROR_STATE;
        QVERIFY(!recorder()->ResumeRecord());
        QVERIFY(recorder()->isRecord());
        FakeMediaRecorder::stopAnswer = MR_ERROR_FILE;
        QVERIFY(!recorder()->stopRecord());
        QVERIFY(!recorder()->isRecord());
    }

    void logKeepsWarningsAndErrors()
    {
        g_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
        VloScreenRecorder::recorderLog(MediaFileRecorder::SDK_LOG_DEBUG, L"debug");
        VloScreenRecorder::recorderLog(MediaFileRecorder::SDK_LOG_INFO, L"info");
        VloScreenRecorder::recorderLog(MediaFileRecorder::SDK_LOG_WARNING, L"no sound input");
        VloScreenRecorder::recorderLog(MediaFileRecorder::SDK_LOG_ERROR, L"ohne Bildschirm \u00fc");
        // Restored before the comparison, because a failing QCOMPARE returns from the test and
        // would leave collectMessage installed.
        qInstallMessageHandler(previous);
        QCOMPARE(g_messages, QStringList({"level: 2 msg: no sound input",
                                          QString::fromUtf8("level: 3 msg: ohne Bildschirm ü")}));
    }
};

QTEST_GUILESS_MAIN(TestScreenRecorder)
#include "tst_syshandle_screenrecorder.moc"
