#include "BrowserTestSupport.h"
#include "PlayerPageFunctions.h"
#include "QCefQuery.h"
#include "QCefWebPage.h"
#include "VloPageRequestDispatcher.h"
#include "VloWait.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

struct Request
{
    QString text;
    qint64 at;
};

// The pen writes across the middle of its long side, then touches once near the top.
QByteArray knownHandwriting()
{
    QByteArray text = "0000{\"Trace\":[[";
    for (int y = 1000; y <= 15000; y += 500)
        text += QByteArray(y > 1000 ? "," : "") + "{\"x\":11300,\"y\":" + QByteArray::number(y) + "}";
    text += "],[{\"x\":20000,\"y\":8325}]]}";
    return text;
}

// One stroke of 3000 points: its replay takes seconds at the highest speed, far longer than a
// few clicks take on a busy machine.
QByteArray longHandwriting()
{
    QByteArray text = "0000{\"Trace\":[[";
    for (int i = 0; i < 3000; ++i)
        text += QByteArray(i > 0 ? "," : "") + "{\"x\":" + QByteArray::number(1000 + i * 5) +
                ",\"y\":" + QByteArray::number(1000 + (i % 2) * 3000) + "}";
    text += "]]}";
    return text;
}

} // namespace

class TestPlayerPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QCefWebView* m_view = nullptr;
    QList<Request> m_requests;
    QElapsedTimer m_clock;

    // A whole replay of the known handwriting: twice the suite's wait, since the replay itself
    // takes its time.
    static constexpr int kReplayMs = 2 * VloWait::kWaitMs;

    QVariant js(const QString& script) { return BrowserTest::eval(m_view, script); }

    // A script counting the dark pixels of the canvas within a rectangle.
    static QString inkScript(const QRect& area, int alpha = 100)
    {
        return QStringLiteral("(function () { var c = document.getElementById('canvas');"
                              "var d = c.getContext('2d').getImageData(%1, %2, %3, %4).data, n = 0;"
                              "for (var i = 3; i < d.length; i += 4) if (d[i] > %5) ++n; return n; })()")
            .arg(area.x())
            .arg(area.y())
            .arg(area.width())
            .arg(area.height())
            .arg(alpha);
    }
    int ink(const QRect& area, int alpha = 100) { return js(inkScript(area, alpha)).toInt(); }
    QSize canvasSize()
    {
        const QVariantList size = js("[canvas.width, canvas.height]").toList();
        return QSize(size.value(0).toInt(), size.value(1).toInt());
    }
    bool playing() { return js("$('#pauseBtn').is(':visible')").toBool(); }

    void loadPage(const QString& traceFile)
    {
        PlayerPageFunctions::setTraceFile(traceFile);
        // A new URL each time, so every case starts on a freshly loaded page.
        static int loads = 0;
        QVERIFY(BrowserTest::load(
            m_view, QUrl(QStringLiteral("qrc://resources/player.html?w=530&h=720&n=%1").arg(++loads))));
        m_requests.clear();
    }

private slots:
    void initTestCase()
    {
        m_clock.start();
        QCefSetQueryHandler([this](QCefWebView* view, const QString& request, const QCefQueryReply& reply) {
            m_requests.append({request, m_clock.elapsed()});
            const VloPageAnswer answer = VloPageRequestDispatcher::dispatch(
                view->syncMethods(), VloPageRequestDispatcher::Signatures::Player, request);
            answer.ok ? reply.success(answer.text) : reply.failure(answer.code, answer.message);
        });
        for (const auto& [name, text] :
             {std::make_pair("4_7.tmp", knownHandwriting()), std::make_pair("long.tmp", longHandwriting())}) {
            QFile file(m_dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(text), qint64(text.size()));
        }

        m_view = new QCefWebView(nullptr, true, 0);
        m_view->setBroswerType(1);
        m_view->setSyncMethods(PlayerPageFunctions::table());
        m_view->resize(530, 720);
        m_view->show();
    }
    void cleanupTestCase() { delete m_view; }

    void canvasFillsTheViewHeight()
    {
        loadPage(m_dir.filePath("4_7.tmp"));
        // The view's height is the least height; the width follows the page's proportions.
        const QSize size = canvasSize();
        QVERIFY(size.height() >= 720);
        QCOMPARE(size.width(), int(size.height() / (22600.0 / 16650.0)));
    }

    void replayDrawsUpright()
    {
        loadPage(m_dir.filePath("4_7.tmp"));
        js("$('#playBtn').click()");
        VLO_TRY_COMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests.first().text, QStringLiteral("requestplaycontent:"));
        VLO_TRY_VERIFY_WITH_TIMEOUT(
            js("$('#progressFill')[0].style.width").toString() == QLatin1String("100%"), kReplayMs);
        VLO_TRY_VERIFY(!playing());
        const QSize size = canvasSize();
        const int middle = size.height() / 2;
        // The line crosses the canvas at half its height, left to right, its last piece included.
        QVERIFY(ink(QRect(0, middle - 3, size.width(), 6)) > size.width() * 7 / 10);
        QVERIFY(ink(QRect(size.width() * 85 / 100, middle - 3, size.width() * 5 / 100, 6)) > 0);
        QCOMPARE(ink(QRect(0, middle + 10, size.width(), size.height() / 4)), 0);
        // The single touch is a dot near the top.
        const QPoint dot(int(8325 * size.width() / 16650.0), int((22600 - 20000) * size.height() / 22600.0));
        QVERIFY(ink(QRect(dot - QPoint(3, 3), QSize(7, 7)), 40) > 0);
        QCOMPARE(js("$('#progressFill')[0].style.width").toString(), QStringLiteral("100%"));
    }

    void playAfterTheEndStartsAgain()
    {
        loadPage(m_dir.filePath("4_7.tmp"));
        js("$('#playBtn').click()");
        VLO_TRY_VERIFY_WITH_TIMEOUT(!playing(), kReplayMs);
        const int full = ink(QRect(QPoint(0, 0), canvasSize()));
        // Counted in the same script as the click, before the replay can draw again.
        const QRect canvas(QPoint(0, 0), canvasSize());
        QVERIFY(js("$('#playBtn').click(); " + inkScript(canvas)).toInt() < full / 2); // cleared first
        VLO_TRY_VERIFY_WITH_TIMEOUT(!playing(), kReplayMs);
        QCOMPARE(m_requests.size(), 1); // the strokes stay loaded
    }

    void speedSteps()
    {
        // A replay that lasts while the speed changes.
        loadPage(m_dir.filePath("long.tmp"));
        QStringList labels;
        for (int i = 0; i < 5; ++i) {
            js("$('#speedBtn').click()");
            labels << js("$('#speedLabel').text()").toString();
            // The first click started the replay once the strokes came; later clicks only speed it.
            VLO_TRY_VERIFY(playing());
        }
        QCOMPARE(labels, (QStringList{"2x", "5x", "10x", "2x", "5x"}));
        QCOMPARE(m_requests.size(), 1);
        js("$('#pauseBtn').click()");
        QVERIFY(!playing());
        QCOMPARE(js("$('#speedLabel').text()").toString(), QString());
        QVERIFY(js("$('#downloadBtn').is(':visible') && $('#playBtn').is(':visible')").toBool());
    }

    void exportOverlay()
    {
        loadPage(m_dir.filePath("4_7.tmp"));
        js("$('#downloadBtn').click()");
        QVERIFY(js("$('#exportBox').is(':visible')").toBool());
        QCOMPARE(js("$('#exportPercent').text()").toString(), QStringLiteral("1%"));
        VLO_TRY_COMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests.first().text, QStringLiteral("exportvideo:"));

        m_view->page()->runJavaScript("setProgress(37)");
        VLO_TRY_COMPARE(js("$('#exportPercent').text()").toString(), QStringLiteral("37%"));

        const qint64 closedAt = m_clock.elapsed();
        js("$('#exportClose').click()");
        QVERIFY(!js("$('#exportBox').is(':visible') || $('#exportMask').is(':visible')").toBool());
        VLO_TRY_COMPARE(m_requests.size(), 2);
        QCOMPARE(m_requests.last().text, QStringLiteral("stopexportvideo"));
        QVERIFY(m_requests.last().at - closedAt >= 480);

        js("$('#downloadBtn').click()");
        m_view->page()->runJavaScript("hideExportVideoTip()");
        VLO_TRY_VERIFY(!js("$('#exportBox').is(':visible')").toBool());

        // A failed export: the overlay goes and the message box says why.
        js("$('#downloadBtn').click()");
        m_view->page()->runJavaScript("hideExportVideoTip(); showMessage(\"export fail\")");
        VLO_TRY_VERIFY(js("$('#messageBox').is(':visible')").toBool());
        QVERIFY(!js("$('#exportBox').is(':visible') || $('#exportMask').is(':visible')").toBool());
        QCOMPARE(js("$('#messageText').text()").toString(), QStringLiteral("export fail"));
        js("$('#messageOk').click()");
        QVERIFY(!js("$('#messageBox').is(':visible')").toBool());
    }

    void unreadableFileShowsTheMessage()
    {
        loadPage(m_dir.filePath("missing.tmp"));
        js("$('#playBtn').click()");
        VLO_TRY_COMPARE(m_requests.size(), 1);
        VLO_TRY_VERIFY(js("$('#messageBox').is(':visible')").toBool());
        QCOMPARE(js("$('#messageText').text()").toString(), QStringLiteral("播放失败, 未获取到数据!"));
        QVERIFY(!playing());
        js("$('#messageOk').click()");
        QVERIFY(!js("$('#messageBox').is(':visible')").toBool());
    }
};

VLO_BROWSER_TEST_MAIN(TestPlayerPage)
#include "tst_playerpage.moc"
