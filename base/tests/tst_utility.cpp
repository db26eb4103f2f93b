/*
 * Checks the free helper functions for encoding, identifiers, time, hashing, file names and text
 * files, together with the handwriting storage path. Most cases are tables in which each row names
 * one rule and gives input and expected output. The clock has no fixed answer, so those cases
 * compare against Qt's clock within a small tolerance.
 */
#include "VloHandwritingPath.h"
#include "VloUtility.h"

#include <QtTest>

#include <QRegularExpression>

class TestUtility : public QObject
{
    Q_OBJECT

private slots:
    // Encoding works on bytes, not characters: the two UTF-8 bytes of one accented letter become
    // two escapes. A space becomes a plus sign, as in form data, and not %20.
    void encodeUrl_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("kept") << QByteArray("AZaz09-_.~") << QByteArray("AZaz09-_.~");
        QTest::newRow("space") << QByteArray("a b") << QByteArray("a+b");
        QTest::newRow("slash") << QByteArray("a/b") << QByteArray("a%2Fb");
        QTest::newRow("utf8") << QByteArray("\xc3\xa9") << QByteArray("%C3%A9");
        // The length is given because the first byte is zero and would otherwise end the string at
        // once.
        QTest::newRow("zero and high") << QByteArray("\x00\xff", 2) << QByteArray("%00%FF");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void encodeUrl()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, encoded);
        // The leading :: is needed because the test slot of the same name hides the function
        // inside this class.
        const std::string out = ::encodeUrl(input.toStdString());
        QCOMPARE(QByteArray::fromStdString(out), encoded);
    }

    void tohexDigits()
    {
        QCOMPARE(tohex(0), (unsigned char)'0');
        QCOMPARE(tohex(9), (unsigned char)'9');
        QCOMPARE(tohex(10), (unsigned char)'A');
        QCOMPARE(tohex(15), (unsigned char)'F');
    }

    void uuidForm()
    {
        const QString a = QString::fromStdString(newUuid());
        const QString b = QString::fromStdString(newUuid());
        // Lower-case hex in groups of 8, 4, 4, 4 and 12, without braces.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(a)
                    .hasMatch());
        QVERIFY(a != b);
    }

    void currentTimeForm()
    {
        // Taken before the call, so that the two readings differ by no more than a second tick.
        const QDateTime before = QDateTime::currentDateTime();
        const QString text = QString::fromStdString(getCurrentTime());
        QVERIFY2(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch(),
                 qPrintable(text));
        // Two-digit fields of local time: parse back and compare within the call's second.
        QDateTime parsed = QDateTime::fromString("20" + text, "yyyy-MM-dd hh:mm:ss");
        QVERIFY(parsed.isValid());
        QVERIFY(qAbs(parsed.secsTo(before)) <= 1);
    }

    void msecIsLow32BitsOfEpochMs()
    {
        const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch());
        const quint32 got = getCurrentMsec();
        // Unsigned subtraction stays right when the 32-bit counter wraps between the readings:
        // from 0xFFFFFFFE to 5 the difference is 7.
        QVERIFY(quint32(got - quint32(now & 0xFFFFFFFFu)) < 1000u);
    }

    void md5OfFiles()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("abc"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        f.close();
        QCOMPARE(getFileMd5(f.fileName()), QString("900150983cd24fb0d6963f7d28e17f72"));
        // A missing file is not reported as an error. It gives the MD5 of empty input, the same as
        // an empty file would.
        QCOMPARE(getFileMd5(dir.filePath("missing")), QString("d41d8cd98f00b204e9800998ecf8427e"));
    }

    // The first folder is the low five bits of the knowledge id and the second is bits 5 to 7 with
    // their value kept. 99 is 96 + 3, giving 3/96. For 1000 the low byte is 232, or 224 + 8,
    // giving 8/224. 256 has none of these bits set, giving 0/0. The file name carries the full
    // ids, so ids that share a folder do not clash.
    void handwritingPath_data()
    {
        QTest::addColumn<int>("knowledge");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("relative");
        QTest::newRow("99/5") << 99 << 5 << "storage/3/96/99_5.tmp";
        QTest::newRow("1000/7: only bits 5-7 in the second folder")
            << 1000 << 7 << "storage/8/224/1000_7.tmp";
        QTest::newRow("256/1") << 256 << 1 << "storage/0/0/256_1.tmp";
        QTest::newRow("wide ids are not cut") << 2000000000 << 60 << "storage/0/0/2000000000_60.tmp";
    }
    void handwritingPath()
    {
        QFETCH(int, knowledge);
        QFETCH(int, device);
        QFETCH(QString, relative);
        QCOMPARE(VloHandwritingPath::filePath("/app", knowledge, device), "/app/" + relative);
    }

    // The suffix is added unless the name already ends with a dot and that suffix. Other dots, in
    // the name or in a folder, do not count as having it.
    void fileSuffix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("result");
        QTest::newRow("bare name") << "/home/t/lesson"
                                   << "mp4"
                                   << "/home/t/lesson.mp4";
        QTest::newRow("has it") << "/home/t/lesson.mp4"
                                << "mp4"
                                << "/home/t/lesson.mp4";
        // The comparison ignores case, and the name keeps its own capitals.
        QTest::newRow("has it in capitals") << "/home/t/LESSON.MP4"
                                            << "mp4"
                                            << "/home/t/LESSON.MP4";
        QTest::newRow("other dots") << "/home/t/lesson 3.1"
                                    << "vlofile"
                                    << "/home/t/lesson 3.1.vlofile";
        QTest::newRow("another suffix") << "/home/t/lesson.png"
                                        << "vlofile"
                                        << "/home/t/lesson.png.vlofile";
        QTest::newRow("suffix inside the name") << "/home/t/a.mp4.bak"
                                                << "mp4"
                                                << "/home/t/a.mp4.bak.mp4";
        QTest::newRow("dot in a folder only") << "/home/t.v2/lesson"
                                              << "mp4"
                                              << "/home/t.v2/lesson.mp4";
        // The dot already there is used, so the result does not get two.
        QTest::newRow("ends with a dot") << "/home/t/lesson."
                                         << "mp4"
                                         << "/home/t/lesson.mp4";
        QTest::newRow("suffix without its dot") << "/home/t/lessonmp4"
                                                << "mp4"
                                                << "/home/t/lessonmp4.mp4";
        // An empty path stays empty instead of turning into ".mp4", so a caller can still tell
        // that no file was chosen.
        QTest::newRow("cancelled") << ""
                                   << "mp4"
                                   << "";
    }
    void fileSuffix()
    {
        QFETCH(QString, path);
        QFETCH(QString, suffix);
        QFETCH(QString, result);
        QCOMPARE(withFileSuffix(path, suffix), result);
    }

    void readAllText()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("style.qss"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The last three bytes before the end of the comment form one UTF-8 character, which shows
        // that the file is decoded as UTF-8.
        f.write("QWidget { color: red; } /* \xe4\xb8\xad */");
        f.close();
        QCOMPARE(ReadAllText(f.fileName()), QString::fromUtf8("QWidget { color: red; } /* \xe4\xb8\xad */"));
        // Must come before the call. It keeps the expected debug message out of the output and
        // fails the test if no such message appears.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(".+"));
        QCOMPARE(ReadAllText(dir.filePath("missing.qss")), QString());
    }
};

QTEST_GUILESS_MAIN(TestUtility)
#include "tst_utility.moc"
