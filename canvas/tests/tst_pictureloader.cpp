#include "DecoderProcesses.h"
#include "PictureFiles.h"
#include "VloBytesRead.h"
#include "VloDecoderPool.h"
#include "VloKeptPictures.h"
#include "VloPictureLoader.h"
#include "VloScopedEnv.h"
#include "VloTestLog.h"
#include "VloWait.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Moves the file's modification time one second on, its bytes unchanged.
bool touch(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + 1, status.st_mtim.tv_nsec}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// What the decoders of this program have read of their requests, by decoder: a decoder asked
// for a picture, or one started, changes it.
QMap<int, qint64> decoderReads()
{
    QMap<int, qint64> reads;
    for (int pid : DecoderProcesses::running())
        reads.insert(pid, VloBytesRead::ofProcess(pid));
    return reads;
}

// Puts the file `from` under the name `to`, as a program saving a picture anew does.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The keys of the signals a spy took, in the order they came.
QList<quint64> keysOf(const QSignalSpy& spy)
{
    QList<quint64> keys;
    for (const QList<QVariant>& call : spy)
        keys << call.at(0).toULongLong();
    return keys;
}

} // namespace

class TestPictureLoader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A sound picture whose decode takes a while (168 MB of pixels): long enough to find its
    // decoder busy with it, and stop it there or kill it.
    QString m_large;

    // The log's lines so far; none when it cannot be read.
    QStringList logLines() const
    {
        QFile log(m_dir.filePath(QStringLiteral("logs/loader.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    }
    int logLinesAbout(const QString& file) const { return int(logLines().filter(file).size()); }
    QString plain(const QString& name, const QSize& size, QColor colour = Qt::darkGreen)
    {
        const QString path = m_dir.filePath(name);
        return PictureFiles::writePlain(path, size, colour) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(VloTestLog::intoFile(m_dir.path(), QStringLiteral("logs/loader.log")));
        m_large = m_dir.filePath(QStringLiteral("large.png"));
        QVERIFY(PictureFiles::writeTransparentPng(m_large, QSize(7000, 6000), 8));
    }

    // Each test begins with the decoders idle: none still held stopped for the test before (its
    // loaders gone, those decodes are ended only after their grace) and none busy, so that the
    // decoder a test finds busy is the one running its own picture.
    void init()
    {
        const auto idle = [] {
            const QList<int> decoders = DecoderProcesses::running();
            return DecoderProcesses::busy() == 0 &&
                   std::none_of(decoders.begin(), decoders.end(), DecoderProcesses::stopped);
        };
        VLO_TRY_VERIFY(idle());
    }

    // A picture whose decoder hangs holds only that decoder: a small picture asked after it comes
    // while it still decodes.
    void smallPictureIsNotHeldBehindASlowOne()
    {
        const QString small = plain(QStringLiteral("small.png"), QSize(80, 60));
        auto loader = std::make_unique<VloPictureLoader>();
        QSignalSpy loaded(loader.get(), &VloPictureLoader::sigLoaded);
        loader->load(1, m_large, QSize(100, 100));
        // Its decoder hangs: stopped while busy with it, until the cancel kills it.
        int pid = 0;
        VLO_TRY_VERIFY((pid = DecoderProcesses::holdBusy()) != 0);
        loader->load(2, small, QSize(40, 30));
        VLO_TRY_COMPARE(keysOf(loaded).contains(2), true);
        QCOMPARE(keysOf(loaded), QList<quint64>{2});
        QCOMPARE(loaded.first().at(1).value<QImage>().size(), QSize(40, 30));
        // The held picture is cancelled with its loader; no result of it is logged.
        loader.reset();
        QCOMPARE(logLinesAbout(m_large), 0);
    }

    // Askers of one picture at one size share its decode: the board and a page's copy asking
    // for it together make one decoder read it; one of them dropping its ask leaves the decode
    // going for the other, and once the last one drops it the decoder ends. Every decoder but
    // one is held by a hanging picture, so that a second decode would wait for the one left.
    void oneDecodeForEveryAsker()
    {
        const int decoders = VloDecoderPool::sideBySide();
        QVERIFY(decoders >= 2);
        auto holder = std::make_unique<VloPictureLoader>();
        for (int i = 0; i < decoders - 1; ++i) {
            holder->load(1000 + i, m_large, QSize(200 + i, 100));
            int pid = 0;
            VLO_TRY_VERIFY((pid = DecoderProcesses::holdBusy()) != 0);
        }
        const QSize size(91, 77);
        VloPictureLoader board;
        VloPictureLoader copy;
        QSignalSpy boardMeasured(&board, &VloPictureLoader::sigSized);
        QSignalSpy copyMeasured(&copy, &VloPictureLoader::sigSized);
        QSignalSpy boardLoaded(&board, &VloPictureLoader::sigLoaded);
        QSignalSpy copyLoaded(&copy, &VloPictureLoader::sigLoaded);
        board.load(1, m_large, size);
        copy.load(7, m_large, size);
        VLO_TRY_VERIFY(boardMeasured.size() == 1 && copyMeasured.size() == 1);
        int decoder = 0;
        VLO_TRY_VERIFY((decoder = DecoderProcesses::busy()) != 0);
        board.cancel(1);
        VLO_TRY_COMPARE(copyLoaded.size(), 1);
        QCOMPARE(copyLoaded.first().at(1).value<QImage>().size(), size);
        QCOMPARE(boardLoaded.size(), 0);
        QVERIFY2(DecoderProcesses::running().contains(decoder),
                 "the decode the copy waited for was cancelled");

        // Asked for by the copy while the board's decode is under way, in the pass in which the
        // board cancels (a page turn): the copy's ask joins it before the cancel leaves it.
        board.load(3, m_large, size + QSize(2, 2));
        VLO_TRY_VERIFY((decoder = DecoderProcesses::busy()) != 0);
        copy.load(9, m_large, size + QSize(2, 2));
        board.cancel(3);
        VLO_TRY_COMPARE(copyLoaded.size(), 2);
        QCOMPARE(copyLoaded.last().at(1).value<QImage>().size(), size + QSize(2, 2));
        QCOMPARE(boardLoaded.size(), 0);
        QVERIFY2(DecoderProcesses::running().contains(decoder),
                 "the decode under way was cancelled before the copy's ask joined it");

        board.load(2, m_large, size + QSize(1, 1));
        copy.load(8, m_large, size + QSize(1, 1));
        VLO_TRY_VERIFY((decoder = DecoderProcesses::busy()) != 0);
        board.cancel(2);
        copy.cancel(8);
        VLO_TRY_VERIFY(!DecoderProcesses::running().contains(decoder));
        QCOMPARE(boardLoaded.size() + copyLoaded.size(), 2);
        holder.reset();
    }

    // Pictures are read in the order asked, also when asked in one go. With every decoder but one
    // held by hanging pictures, the small ones come one after another on the one left.
    void orderAskedIsKept()
    {
        const int decoders = VloDecoderPool::sideBySide();
        QVERIFY(decoders >= 2);
        VloPictureLoader loader;
        QSignalSpy measured(&loader, &VloPictureLoader::sigSized);
        QSignalSpy loaded(&loader, &VloPictureLoader::sigLoaded);
        for (int i = 0; i < decoders - 1; ++i) {
            // Each at a size of its own: none is answered with a picture another one kept.
            loader.load(1000 + i, m_large, QSize(100 + i, 100));
            int pid = 0;
            VLO_TRY_VERIFY((pid = DecoderProcesses::holdBusy()) != 0);
        }
        VLO_TRY_COMPARE(measured.size(), decoders - 1);
        // Keys out of their own order, so that no container's order passes for the order asked.
        const QList<quint64> asked{907, 3, 512, 77, 12, 640, 5, 300};
        for (quint64 key : asked)
            loader.load(key, plain(QStringLiteral("order%1.png").arg(key), QSize(64, 48)), QSize(32, 24));
        VLO_TRY_COMPARE(loaded.size(), asked.size());
        QCOMPARE(keysOf(loaded), asked);
        QCOMPARE(keysOf(measured).mid(decoders - 1), asked);
        // No more decoders than the pool holds, the held ones still there.
        QVERIFY(DecoderProcesses::running().size() <= decoders);
    }

    // A decode under way is not begun again for an ask of the same picture made just after its
    // last asker left: a page copy's ask coming after the board's cancel in a later pass (the
    // board's pass having been scheduled first by another load of its own), or the same ask made
    // again. The decoder busy with it is held stopped meanwhile, so that it cannot end first.
    void askJustAfterTheLastOneLeftJoinsTheDecode_data()
    {
        QTest::addColumn<bool>("sameAskAgain");
        QTest::newRow("board cancels, then the copy asks") << false;
        QTest::newRow("the same ask made again") << true;
    }
    void askJustAfterTheLastOneLeftJoinsTheDecode()
    {
        QFETCH(bool, sameAskAgain);
        const QSize size(93 + int(sameAskAgain), 71);
        const QString other = plain(QStringLiteral("other%1.png").arg(int(sameAskAgain)), QSize(20, 20));
        VloPictureLoader board;
        VloPictureLoader copy;
        QSignalSpy boardMeasured(&board, &VloPictureLoader::sigSized);
        QSignalSpy copyMeasured(&copy, &VloPictureLoader::sigSized);
        QSignalSpy boardLoaded(&board, &VloPictureLoader::sigLoaded);
        QSignalSpy copyLoaded(&copy, &VloPictureLoader::sigLoaded);
        // Kept once decoded: asked again, it takes the board's pass and no decoder.
        board.load(2, other, QSize(10, 10));
        VLO_TRY_COMPARE(boardLoaded.size(), 1);
        boardLoaded.clear();
        board.load(1, m_large, size);
        int decoder = 0;
        VLO_TRY_VERIFY((decoder = DecoderProcesses::holdBusy()) != 0);
        auto resume = qScopeGuard([decoder] { ::kill(decoder, SIGCONT); });
        const QList<int> decoders = DecoderProcesses::running();

        QSignalSpy& asker = sameAskAgain ? boardMeasured : copyMeasured;
        if (sameAskAgain) {
            board.load(1, m_large, size);
        } else {
            board.load(2, other, QSize(10, 10));
            board.cancel(1);
            copy.load(7, m_large, size);
        }
        // Its header read, the ask has found the decode it joins, or begun its own.
        VLO_TRY_COMPARE(asker.size(), sameAskAgain ? 2 : 1);
        ::kill(decoder, SIGCONT);
        QSignalSpy& loaded = sameAskAgain ? boardLoaded : copyLoaded;
        VLO_TRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().at(0).toULongLong(), sameAskAgain ? 1ULL : 7ULL);
        QCOMPARE(loaded.first().at(1).value<QImage>().size(), size);
        QVERIFY2(DecoderProcesses::running().contains(decoder), "the decode under way was cancelled");
        for (int pid : DecoderProcesses::running())
            QVERIFY2(decoders.contains(pid), "a decoder was started for the picture again");
    }

    // A file renamed over while its old version decodes is another picture: the next ask gets
    // the new one at its own size; a decode not yet begun when its file was replaced gives the
    // new picture too, fitted by the new size, to every asker. The old version's decoder is held
    // stopped, or every decoder is held by hanging pictures, so that nothing ends first.
    void fileRenamedOverMidDecode_data()
    {
        QTest::addColumn<QSize>("replacement");
        QTest::addColumn<bool>("begun");
        QTest::addColumn<QColor>("firstGets");
        QTest::addColumn<QSize>("firstSize");
        QTest::newRow("same size, decode under way")
            << QSize(7000, 6000) << true << QColor(Qt::yellow) << QSize(700, 600);
        QTest::newRow("another size, decode under way")
            << QSize(3000, 4000) << true << QColor(Qt::yellow) << QSize(700, 600);
        QTest::newRow("another size, decode queued")
            << QSize(3000, 4000) << false << QColor(Qt::blue) << QSize(450, 600);
    }
    void fileRenamedOverMidDecode()
    {
        QFETCH(QSize, replacement);
        QFETCH(bool, begun);
        QFETCH(QColor, firstGets);
        QFETCH(QSize, firstSize);
        const QString tag = QStringLiteral("%1-%2").arg(replacement.width()).arg(int(begun));
        const QString path = plain(QStringLiteral("renamed%1.png").arg(tag), QSize(7000, 6000), Qt::yellow);
        const QString blue = plain(QStringLiteral("blue%1.png").arg(tag), replacement, Qt::blue);
        QVERIFY(!path.isEmpty() && !blue.isEmpty());
        const QSize box(700, 600);
        const QSize fitted = replacement.scaled(box, Qt::KeepAspectRatio);

        auto holder = std::make_unique<VloPictureLoader>();
        if (!begun) {
            for (int i = 0; i < VloDecoderPool::sideBySide(); ++i) {
                holder->load(1000 + i, m_large, QSize(300 + i, 100));
                int pid = 0;
                VLO_TRY_VERIFY((pid = DecoderProcesses::holdBusy()) != 0);
            }
        }
        VloPictureLoader first;
        VloPictureLoader next;
        QSignalSpy firstMeasured(&first, &VloPictureLoader::sigSized);
        QSignalSpy nextMeasured(&next, &VloPictureLoader::sigSized);
        QSignalSpy firstLoaded(&first, &VloPictureLoader::sigLoaded);
        QSignalSpy nextLoaded(&next, &VloPictureLoader::sigLoaded);
        first.load(1, path, box, Qt::KeepAspectRatio);
        VLO_TRY_COMPARE(firstMeasured.size(), 1);
        int decoder = 0;
        if (begun) {
            VLO_TRY_VERIFY((decoder = DecoderProcesses::holdBusy()) != 0);
        }
        auto resume = qScopeGuard([decoder] {
            if (decoder != 0)
                ::kill(decoder, SIGCONT);
        });

        QVERIFY(renameOver(blue, path));
        next.load(2, path, box, Qt::KeepAspectRatio);
        VLO_TRY_COMPARE(nextMeasured.size(), 1);
        QCOMPARE(nextMeasured.last().at(1).toSize(), replacement);
        if (begun)
            ::kill(decoder, SIGCONT);
        else
            holder.reset();
        VLO_TRY_VERIFY(firstLoaded.size() == 1 && nextLoaded.size() == 1);
        const QImage nextPicture = nextLoaded.last().at(1).value<QImage>();
        QCOMPARE(nextPicture.size(), fitted);
        QCOMPARE(nextPicture.pixelColor(fitted.width() / 2, fitted.height() / 2), QColor(Qt::blue));
        const QImage firstPicture = firstLoaded.last().at(1).value<QImage>();
        QCOMPARE(firstPicture.size(), firstSize);
        QCOMPARE(firstPicture.pixelColor(firstSize.width() / 2, firstSize.height() / 2), firstGets);
        if (!begun)
            QCOMPARE(firstMeasured.last().at(1).toSize(), replacement);
    }

    // A failure shared by two askers is logged once, also when the first one cancels its load in
    // the pass its answer comes in. That asker lives on a thread of its own, held while the
    // answers are handed out, and cancels before it takes its own.
    void sharedFailureIsLoggedOnce_data()
    {
        QTest::addColumn<QString>("path");
        const QString gif = m_dir.filePath(QStringLiteral("shared-gif.png"));
        QVERIFY(PictureFiles::writeGifWithScreen(gif, QSize(100, 100), QSize(10, 10)));
        QTest::newRow("refused by its header") << gif;
        const QString cut = m_dir.filePath(QStringLiteral("shared-cut.png"));
        QVERIFY(PictureFiles::writePngDeclaringText(cut, 0x7fffffff));
        QTest::newRow("not read by its decoder") << cut;
    }
    void sharedFailureIsLoggedOnce()
    {
        QFETCH(QString, path);
        QSemaphore passed;
        QSemaphore held;
        QThread thread;
        auto cancelling = std::make_unique<VloPictureLoader>();
        VloPictureLoader* first = cancelling.get();
        first->moveToThread(&thread);
        thread.start();
        // Ended before the loader on it is destroyed.
        auto stop = qScopeGuard([&thread] {
            thread.quit();
            thread.wait();
        });
        QSignalSpy firstLoaded(first, &VloPictureLoader::sigLoaded);
        // Its thread is held right after the pass that hands its load on, before any answer.
        QVERIFY(QMetaObject::invokeMethod(
            first,
            [first, path, &passed, &held] {
                first->load(1, path, QSize(100, 100));
                QMetaObject::invokeMethod(
                    first,
                    [first, &passed, &held] {
                        passed.release();
                        held.acquire();
                        first->cancel(1);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection));
        // Let go before the thread is ended.
        auto release = qScopeGuard([&held] { held.release(); });
        QVERIFY(passed.tryAcquire(1, VloWait::kWaitMs));

        VloPictureLoader other;
        QSignalSpy otherLoaded(&other, &VloPictureLoader::sigLoaded);
        other.load(2, path, QSize(100, 100));
        // The first asker's answer was handed out before this one.
        VLO_TRY_COMPARE(otherLoaded.size(), 1);
        QVERIFY(otherLoaded.first().at(1).value<QImage>().isNull());
        release.dismiss();
        held.release();
        QVERIFY(QMetaObject::invokeMethod(
            first, [] {}, Qt::BlockingQueuedConnection));
        QCOMPARE(firstLoaded.size(), 0);
        QCOMPARE(logLinesAbout(path), 1);
    }

    // A picture's own size comes before its picture, for a load and for a measure alone; a
    // header that cannot be read gives no size: a load then ends with a null picture, a measure
    // with its reason.
    void sizeComesFirst_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("original");
        QTest::addColumn<Qt::AspectRatioMode>("mode");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("why");
        QTest::newRow("PNG, its size asked")
            << plain(QStringLiteral("size.png"), QSize(300, 200)) << QSize(300, 200) << Qt::IgnoreAspectRatio
            << QSize(120, 120) << QString();
        QTest::newRow("JPEG, fitted") << plain(QStringLiteral("size.jpg"), QSize(300, 200)) << QSize(300, 200)
                                      << Qt::KeepAspectRatio << QSize(120, 80) << QString();
        const QString gif = m_dir.filePath(QStringLiteral("size-gif.png"));
        QVERIFY(PictureFiles::writeGifWithScreen(gif, QSize(100, 100), QSize(10, 10)));
        QTest::newRow("GIF under a PNG name")
            << gif << QSize() << Qt::KeepAspectRatio << QSize() << QStringLiteral("refused");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("none.png")) << QSize()
                                 << Qt::IgnoreAspectRatio << QSize() << QStringLiteral("not readable");
    }
    void sizeComesFirst()
    {
        QFETCH(QString, path);
        QFETCH(QSize, original);
        QFETCH(Qt::AspectRatioMode, mode);
        QFETCH(QSize, picture);
        QFETCH(QString, why);
        VloPictureLoader loader;
        QList<QString> events;
        connect(&loader, &VloPictureLoader::sigMeasured, this, [&events](quint64 key, const QSize& size) {
            events << QStringLiteral("measured %1 %2x%3").arg(key).arg(size.width()).arg(size.height());
        });
        connect(&loader, &VloPictureLoader::sigSized, this, [&events](quint64 key, const QSize& size) {
            events << QStringLiteral("sized %1 %2x%3").arg(key).arg(size.width()).arg(size.height());
        });
        connect(
            &loader, &VloPictureLoader::sigMeasureFailed, this, [&events](quint64 key, const QString& text) {
                events << QStringLiteral("failed %1 %2").arg(key).arg(text.section(QLatin1Char(':'), 0, 0));
            });
        connect(&loader, &VloPictureLoader::sigLoaded, this, [&events](quint64 key, const QImage& image) {
            events << QStringLiteral("loaded %1 %2x%3").arg(key).arg(image.width()).arg(image.height());
        });
        loader.load(1, path, QSize(120, 120), mode);
        loader.measure(2, path);
        // Each request ends in one answer: the load in its picture, the measure in a size or not.
        VLO_TRY_VERIFY(events.filter(QRegularExpression(QStringLiteral("^loaded 1 "))).size() == 1 &&
                       events.filter(QRegularExpression(QStringLiteral("^(measured|failed) 2 "))).size() ==
                           1);
        const QString size = QStringLiteral("%1x%2").arg(original.width()).arg(original.height());
        const QString shown = QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height());
        // The two requests are answered each in its own order; which comes first is not said.
        const QList<QString> forLoad = events.filter(QRegularExpression(QStringLiteral("^\\w+ 1 ")));
        const QList<QString> forMeasure = events.filter(QRegularExpression(QStringLiteral("^\\w+ 2 ")));
        if (why.isEmpty()) {
            QCOMPARE(forLoad, (QList<QString>{"sized 1 " + size, "loaded 1 " + shown}));
            QCOMPARE(forMeasure, QList<QString>{"measured 2 " + size});
        } else {
            QCOMPARE(forLoad, QList<QString>{"loaded 1 0x0"});
            QCOMPARE(forMeasure, QList<QString>{"failed 2 " + why});
        }
    }

    // A picture that could not be had is remembered for the file as it is: asked again, it fails
    // at once, undecoded and not logged again; once the file has changed it is tried again.
    void failureIsRemembered_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("why");
        const QString gif = m_dir.filePath(QStringLiteral("remembered-gif.png"));
        QVERIFY(PictureFiles::writeGifWithScreen(gif, QSize(100, 100), QSize(10, 10)));
        QTest::newRow("refused by its header") << gif << QStringLiteral("refused: ");
        // Its header reads; its decoder finds the rest cut off.
        const QString cut = m_dir.filePath(QStringLiteral("remembered-cut.png"));
        QVERIFY(PictureFiles::writePngDeclaringText(cut, 0x7fffffff));
        QTest::newRow("not read by its decoder") << cut << QStringLiteral("not readable: ");
    }
    void failureIsRemembered()
    {
        QFETCH(QString, path);
        QFETCH(QString, why);
        VloPictureLoader loader;
        QSignalSpy loaded(&loader, &VloPictureLoader::sigLoaded);
        loader.load(1, path, QSize(100, 100));
        VLO_TRY_COMPARE(loaded.size(), 1);
        QVERIFY(loaded.last().at(1).value<QImage>().isNull());
        QCOMPARE(logLinesAbout(path), 1);
        QVERIFY2(!logLines().filter(why).isEmpty(), "the log names another reason");

        // Asked again, by another loader too: no decoder is started for it (one ended at its
        // limit is replaced only for the next picture it decodes).
        const QList<int> decoders = DecoderProcesses::running();
        VloPictureLoader other;
        QSignalSpy otherLoaded(&other, &VloPictureLoader::sigLoaded);
        loader.load(2, path, QSize(100, 100));
        other.load(3, path, QSize(50, 50));
        VLO_TRY_COMPARE(loaded.size() + otherLoaded.size(), 3);
        QVERIFY(loaded.last().at(1).value<QImage>().isNull());
        QVERIFY(otherLoaded.last().at(1).value<QImage>().isNull());
        for (int pid : DecoderProcesses::running())
            QVERIFY2(decoders.contains(pid), "a decoder was started");
        QCOMPARE(logLinesAbout(path), 1);

        QVERIFY(touch(path));
        loader.load(4, path, QSize(100, 100));
        VLO_TRY_COMPARE(loaded.size(), 3);
        QVERIFY(loaded.last().at(1).value<QImage>().isNull());
        QCOMPARE(logLinesAbout(path), 2);
    }

    // A failure that is the moment's, not the file's, is not held against the file: asked again,
    // the picture is decoded and shown.
    void failureByChanceIsTriedAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("why");
        // Signals another process sends say nothing of the picture, those the decoder could
        // raise itself (SIGSYS, the sandbox's) included.
        QTest::newRow("decoder sent SIGKILL mid-decode")
            << QStringLiteral("killed.png") << QStringLiteral("kill") << SIGKILL
            << QStringLiteral("killed by signal 9");
        QTest::newRow("decoder sent SIGTERM mid-decode")
            << QStringLiteral("terminated.png") << QStringLiteral("kill") << SIGTERM
            << QStringLiteral("killed by signal 15");
        QTest::newRow("decoder sent SIGSYS mid-decode") << QStringLiteral("sys.png") << QStringLiteral("kill")
                                                        << SIGSYS << QStringLiteral("killed by signal 31");
        // A wall clock run out at once: on a busy machine, as one of 20 s can.
        QTest::newRow("decoder at its wall clock") << QStringLiteral("late.png") << QStringLiteral("wall")
                                                   << 0 << QStringLiteral("wall-clock limit");
        QTest::newRow("out of descriptors")
            << QStringLiteral("descriptors.png") << QStringLiteral("descriptors") << 0
            << QString::fromLocal8Bit(std::strerror(EMFILE));
    }
    void failureByChanceIsTriedAgain()
    {
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QFETCH(int, signal);
        QFETCH(QString, why);
        const QString path = m_dir.filePath(name);
        QVERIFY(QFile::copy(m_large, path));
        VloPictureLoader loader;
        QSignalSpy loaded(&loader, &VloPictureLoader::sigLoaded);
        {
            // The limits hold for this one request: it is answered before they are lifted.
            std::optional<VloScopedEnv> wall;
            if (cause == QLatin1String("wall"))
                wall.emplace("VLO_DECODER_WALL_MS", "1");
            rlimit files{};
            QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
            const auto restoreFiles = qScopeGuard([files] { ::setrlimit(RLIMIT_NOFILE, &files); });
            if (cause == QLatin1String("descriptors")) {
                // The lowest free descriptor is the first one past the limit.
                const int lowest = ::dup(0);
                QVERIFY(lowest >= 0);
                ::close(lowest);
                rlimit none = files;
                none.rlim_cur = rlim_t(lowest);
                QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
            }
            loader.load(1, path, QSize(700, 600));
            if (cause == QLatin1String("kill")) {
                int pid = 0;
                // One that ended between the look and the signal is looked for again.
                VLO_TRY_VERIFY((pid = DecoderProcesses::busy()) != 0 && ::kill(pid, signal) == 0);
            }
            VLO_TRY_COMPARE(loaded.size(), 1);
        }
        QVERIFY(loaded.last().at(1).value<QImage>().isNull());
        QCOMPARE(logLinesAbout(path), 1);
        QVERIFY2(!logLines().filter(why).isEmpty(), "the log names another reason");

        loader.load(2, path, QSize(700, 600));
        VLO_TRY_COMPARE(loaded.size(), 2);
        QCOMPARE(loaded.last().at(1).value<QImage>().size(), QSize(700, 600));
        QCOMPARE(logLinesAbout(path), 1);
    }

    // A file replaced under its name, or rewritten in place (as `cp -p` over it does), keeping
    // its size and modification time, is another file: its own size is read and its picture
    // decoded anew.
    void replacedFileIsReadAnew_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("replaced by another file") << false;
        QTest::newRow("rewritten in place") << true;
    }
    void replacedFileIsReadAnew()
    {
        QFETCH(bool, inPlace);
        const QString tag = QString::number(inPlace);
        const QString path = plain(QStringLiteral("replaced%1.bmp").arg(tag), QSize(40, 10), Qt::red);
        const QString replacement =
            plain(QStringLiteral("replacement%1.bmp").arg(tag), QSize(20, 20), Qt::blue);
        QCOMPARE(QFileInfo(replacement).size(), QFileInfo(path).size());
        VloPictureLoader loader;
        QSignalSpy measured(&loader, &VloPictureLoader::sigMeasured);
        QSignalSpy sized(&loader, &VloPictureLoader::sigSized);
        QSignalSpy loaded(&loader, &VloPictureLoader::sigLoaded);
        loader.measure(1, path);
        loader.load(2, path, QSize(40, 40), Qt::KeepAspectRatio);
        VLO_TRY_VERIFY(measured.size() == 1 && sized.size() == 1 && loaded.size() == 1);
        QCOMPARE(measured.last().at(1).toSize(), QSize(40, 10));
        QCOMPARE(sized.last().at(1).toSize(), QSize(40, 10));
        QCOMPARE(loaded.last().at(1).value<QImage>().size(), QSize(40, 10));

        struct stat old = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &old), 0);
        const timespec times[2] = {old.st_atim, old.st_mtim};
        struct stat now = {};
        if (inPlace) {
            QFile from(replacement);
            QFile to(path);
            QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const QByteArray bytes = from.readAll();
            QCOMPARE(to.write(bytes), qint64(bytes.size()));
            to.close();
            // The change time moves with every change of the file, but by the kernel's coarse
            // clock: its times are set again until it has moved.
            VLO_TRY_VERIFY(
                ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0 &&
                ::stat(QFile::encodeName(path).constData(), &now) == 0 &&
                (now.st_ctim.tv_sec != old.st_ctim.tv_sec || now.st_ctim.tv_nsec != old.st_ctim.tv_nsec));
            QCOMPARE(now.st_ino, old.st_ino);
        } else {
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(replacement).constData(), times, 0), 0);
            QCOMPARE(
                std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()),
                0);
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &now), 0);
        }
        QCOMPARE(now.st_size, old.st_size);
        QCOMPARE(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
        QCOMPARE(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);

        loader.measure(3, path);
        loader.load(4, path, QSize(40, 40), Qt::KeepAspectRatio);
        VLO_TRY_VERIFY(measured.size() == 2 && sized.size() == 2 && loaded.size() == 2);
        QCOMPARE(measured.last().at(1).toSize(), QSize(20, 20));
        QCOMPARE(sized.last().at(1).toSize(), QSize(20, 20));
        const QImage picture = loaded.last().at(1).value<QImage>();
        QCOMPARE(picture.size(), QSize(40, 40));
        QCOMPARE(picture.pixelColor(20, 20), QColor(Qt::blue));
    }

    // A picture decoded once is in hand when it is asked again at the same size, by any loader:
    // looked up at once, or loaded, without a decoder asked. Another size is decoded.
    void keptPictureNeedsNoDecoder()
    {
        const QString path = plain(QStringLiteral("kept.png"), QSize(400, 300), Qt::darkCyan);
        VloPictureLoader loader;
        QSignalSpy loaded(&loader, &VloPictureLoader::sigLoaded);
        loader.load(1, path, QSize(200, 150));
        VLO_TRY_COMPARE(loaded.size(), 1);
        const QImage picture = loaded.last().at(1).value<QImage>();
        QCOMPARE(picture.size(), QSize(200, 150));

        const QMap<int, qint64> reads = decoderReads();
        QVERIFY(!reads.isEmpty());
        VloPictureLoader other;
        QSignalSpy otherLoaded(&other, &VloPictureLoader::sigLoaded);
        other.load(2, path, QSize(200, 150));
        VLO_TRY_COMPARE(otherLoaded.size(), 1);
        QCOMPARE(otherLoaded.last().at(1).value<QImage>(), picture);
        QCOMPARE(decoderReads(), reads);

        other.load(3, path, QSize(100, 75));
        VLO_TRY_COMPARE(otherLoaded.size(), 2);
        QCOMPARE(otherLoaded.last().at(1).value<QImage>().size(), QSize(100, 75));
        QVERIFY(decoderReads() != reads);
    }

    // Past their bound of memory the kept pictures shown least recently go first; a picture
    // larger than the bound is not kept and costs the others nothing; a picture of a file changed
    // since is not handed out for the file as it is now.
    void keptPicturesAreBoundedByMemory()
    {
        const QImage picture(QSize(100, 100), QImage::Format_RGB32);
        const QSize size(100, 100);
        VloKeptPictures kept(3 * picture.sizeInBytes());
        for (const QString path : {"a", "b", "c"})
            kept.keep(QStringLiteral("file"), path, size, Qt::IgnoreAspectRatio, picture);
        QVERIFY(
            !kept.find(QStringLiteral("file"), QStringLiteral("a"), size, Qt::IgnoreAspectRatio).isNull());
        kept.keep(QStringLiteral("file"), QStringLiteral("d"), size, Qt::IgnoreAspectRatio, picture);
        kept.keep(QStringLiteral("file"), QStringLiteral("huge"), size, Qt::IgnoreAspectRatio,
                  QImage(QSize(200, 200), QImage::Format_RGB32));
        QStringList held;
        for (const QString path : {"a", "b", "c", "d", "huge"}) {
            if (!kept.find(QStringLiteral("file"), path, size, Qt::IgnoreAspectRatio).isNull())
                held << path;
        }
        QCOMPARE(held, (QStringList{"a", "c", "d"}));
        QVERIFY(
            kept.find(QStringLiteral("changed"), QStringLiteral("a"), size, Qt::IgnoreAspectRatio).isNull());
        QVERIFY(kept.find(QStringLiteral("file"), QStringLiteral("a"), size, Qt::IgnoreAspectRatio).isNull());
    }

    // A file is kept at the size last decoded for each mode: the size it had before gives its
    // memory up, and the other files' pictures stay. The other mode keeps its own.
    void keptAtOneSizePerFile()
    {
        const QImage picture(QSize(100, 100), QImage::Format_RGB32);
        const QSize size(100, 100);
        const QSize zoomed(120, 120);
        VloKeptPictures kept(3 * picture.sizeInBytes());
        kept.keep(QStringLiteral("file"), QStringLiteral("a"), size, Qt::KeepAspectRatio, picture);
        for (const QString path : {"a", "b"})
            kept.keep(QStringLiteral("file"), path, size, Qt::IgnoreAspectRatio, picture);
        kept.keep(QStringLiteral("file"), QStringLiteral("a"), zoomed, Qt::IgnoreAspectRatio, picture);
        QVERIFY(kept.find(QStringLiteral("file"), QStringLiteral("a"), size, Qt::IgnoreAspectRatio).isNull());
        QVERIFY(
            !kept.find(QStringLiteral("file"), QStringLiteral("a"), zoomed, Qt::IgnoreAspectRatio).isNull());
        QVERIFY(!kept.find(QStringLiteral("file"), QStringLiteral("a"), size, Qt::KeepAspectRatio).isNull());
        QVERIFY(
            !kept.find(QStringLiteral("file"), QStringLiteral("b"), size, Qt::IgnoreAspectRatio).isNull());
    }

    // A picture asked for at no size fails alone: the file is not taken for one that fails.
    void emptySizeFailsOnlyItsRequest()
    {
        const QString path = plain(QStringLiteral("empty-size.png"), QSize(60, 40));
        VloPictureLoader loader;
        QSignalSpy loaded(&loader, &VloPictureLoader::sigLoaded);
        loader.load(1, path, QSize(0, 30));
        VLO_TRY_COMPARE(loaded.size(), 1);
        QVERIFY(loaded.last().at(1).value<QImage>().isNull());
        loader.load(2, path, QSize(30, 20));
        VLO_TRY_COMPARE(loaded.size(), 2);
        QCOMPARE(loaded.last().at(1).value<QImage>().size(), QSize(30, 20));
    }

    // Neither a load nor a measure reads the file on the thread that asks, however far into the
    // file the size lies: here behind 64 MB of comments. Once read, the size of the unchanged
    // file is not read again.
    void noFileReadOnTheAskingThread()
    {
        const QString far = m_dir.filePath(QStringLiteral("far.jpg"));
        QVERIFY(PictureFiles::writeJpegWithComments(far, 1000));
        const qint64 before = VloBytesRead::ofThisThread();
        QVERIFY(before >= 0);
        VloPictureLoader loader;
        QSignalSpy measured(&loader, &VloPictureLoader::sigMeasured);
        QSignalSpy sized(&loader, &VloPictureLoader::sigSized);
        QSignalSpy loaded(&loader, &VloPictureLoader::sigLoaded);
        loader.measure(1, far);
        loader.load(2, far, QSize(40, 40), Qt::KeepAspectRatio);
        VLO_TRY_VERIFY(measured.size() == 1 && sized.size() == 1 && loaded.size() == 1);
        const qint64 read = VloBytesRead::ofThisThread() - before;
        qInfo("the asking thread read %lld bytes", read);
        QVERIFY2(read < 1024 * 1024, qPrintable(QString("read %1 bytes").arg(read)));
        QCOMPARE(keysOf(measured), QList<quint64>{1});
        QCOMPARE(keysOf(sized), QList<quint64>{2});
        QCOMPARE(measured.first().at(1).toSize(), QSize(8, 8));
        QCOMPARE(sized.first().at(1).toSize(), QSize(8, 8));
        QCOMPARE(loaded.first().at(1).value<QImage>().size(), QSize(40, 40));

        const qint64 inAll = VloBytesRead::ofThisProcess();
        for (quint64 key = 3; key < 23; ++key)
            loader.measure(key, far);
        VLO_TRY_COMPARE(measured.size(), 21);
        const qint64 again = VloBytesRead::ofThisProcess() - inAll;
        QVERIFY2(again < 1024 * 1024, qPrintable(QString("read %1 bytes for 20 sizes").arg(again)));
    }
};

QTEST_GUILESS_MAIN(TestPictureLoader)
#include "tst_pictureloader.moc"
