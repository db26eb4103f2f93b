/*
 * Drives the recorder through its C functions against a real X11 screen and checks the files it
 * writes with ffprobe and ffmpeg. The cases share one recorder, made in initTestCase(), so each
 * must leave it stopped for the next. PULSE_SERVER decides what the recorder hears: it names a
 * socket that does not exist, except while the tone case starts a recording against its own sound
 * server. Log messages arrive on the recorder's threads and are gathered in a list under a mutex.
 */
#include "MediaFileRecorder.h"
#include "MediaProbe.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <functional>

using MediaFileRecorder::RecordInfo;

namespace {
// Recorders live as long as the process: the test keeps to one, as a program does.
MediaFileRecorder::ScreenAudioRecorder* g_recorder = nullptr;
// Read and written under g_logMutex only, since collectLog() may run while a case looks at the
// list.
QStringList g_log;
QMutex g_logMutex;

// An entry is the level's number, a space and the text, so an info message starts with "1 ". The
// text is copied into a QString because the pointer is valid during the call only.
void collectLog(MediaFileRecorder::SDK_LOG_LEVEL level, const wchar_t* text)
{
    QMutexLocker lock(&g_logMutex);
    g_log.append(QString::number(level) + QLatin1Char(' ') + QString::fromWCharArray(text));
}

// A valid block at the area's own size, 15 frames per second, with sound. The cases change single
// fields of it or pass an odd area to reach the edges.
RecordInfo recordInfo(const QString& path, int left, int top, int right, int bottom)
{
    RecordInfo info;
    const QByteArray bytes = path.toUtf8();
    // The terminating zero is not copied: it comes from the zero-filled array, so the path must
    // stay below 1024 bytes in UTF-8.
    std::memcpy(info.file_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    info.mode = 1;
    info.left = left;
    info.top = top;
    info.right = right;
    info.bottom = bottom;
    info.width = right - left;
    info.height = bottom - top;
    info.frame_rate = 15;
    info.record_sound = 1;
    return info;
}
} // namespace

// A PulseAudio server of the test's own whose default input hears a 440 Hz tone: ffmpeg plays
// the tone into a null sink, whose monitor is the only (so the default) input.
class ToneSoundServer
{
public:
    // Empty when the tone plays into the server, else what went wrong.
    QString start()
    {
        const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (pulseaudio.isEmpty() || ffmpeg.isEmpty() || !m_dir.isValid())
            return QStringLiteral("no pulseaudio, no ffmpeg or no temporary folder");
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        m_server = QStringLiteral("unix:") + socket;
        m_env = QProcessEnvironment::systemEnvironment();
        // The home and runtime folders lie in the temporary folder, so server and clients keep
        // away from the user's own PulseAudio files.
        m_env.insert(QStringLiteral("HOME"), m_dir.path());
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        m_env.insert(QStringLiteral("PULSE_SERVER"), m_server);
        m_env.remove(QStringLiteral("DISPLAY"));
        m_serverProcess.setProcessEnvironment(m_env);
        m_serverProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // "-n" skips the default start script, so just the two modules named here are loaded.
        // Anonymous access spares the clients a cookie, and the idle time of -1 keeps the server
        // running while no client is connected.
        m_serverProcess.start(pulseaudio, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                           "--log-level=error", "-L",
                                           "module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                                           "-L", "module-null-sink"});
        if (!m_serverProcess.waitForStarted(kStartMs))
            return QStringLiteral("pulseaudio did not start");
        // A started process is not yet a listening one; the socket file is the sign that clients
        // can connect.
        if (!waitUntil([&] { return QFileInfo::exists(socket); }))
            return QStringLiteral("pulseaudio made no socket");
        m_player.setProcessEnvironment(m_env);
        m_player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // "-re" plays the tone at its natural speed. Without it ffmpeg would produce the samples
        // as fast as the output takes them.
        m_player.start(ffmpeg, {"-v", "error", "-re", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000", "-f", "pulse", "tone"});
        if (!m_player.waitForStarted(kStartMs))
            return QStringLiteral("ffmpeg did not start");
        // Until the player's stream is connected, the input hears nothing.
        if (!waitUntil([&] { return m_player.state() != QProcess::Running || hasPlayingStream(); }))
            return QStringLiteral("the tone's stream never reached the server");
        return m_player.state() == QProcess::Running ? QString() : QStringLiteral("ffmpeg ended");
    }
    ~ToneSoundServer()
    {
        // The player goes first, then the server it plays into. Waiting after each kill means both
        // have normally ended before the members are destroyed; for a process that was not
        // started, both calls do nothing.
        for (QProcess* process : {&m_player, &m_serverProcess}) {
            process->kill();
            process->waitForFinished(VloWait::kChildWaitMs);
        }
    }
    QString server() const { return m_server; }
    // Whether a client records from the server's input: its stream has reached the server.
    bool hasRecordingStream() const { return !pactl({"list", "short", "source-outputs"}).isEmpty(); }

private:
    // Bounds each step of start() by itself, not all of them together.
    static constexpr int kStartMs = VloWait::kChildWaitMs;

    // Tries the condition before it looks at the deadline, so the condition runs at least once. A
    // condition that blocks, as one calling pactl can, may carry the wait past the bound.
    static bool waitUntil(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(kStartMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }
    // What pactl answers to `arguments` on this server; empty when it fails.
    QByteArray pactl(const QStringList& arguments) const
    {
        QProcess pactl;
        pactl.setProcessEnvironment(m_env);
        pactl.start(QStringLiteral("pactl"), arguments);
        // A failed call and an empty list give the same answer, so callers that poll simply take
        // it as "no stream yet" and try again.
        if (!pactl.waitForFinished(kStartMs) || pactl.exitCode() != 0)
            return QByteArray();
        return pactl.readAllStandardOutput().trimmed();
    }
    // A client stream plays into a sink of the server.
    bool hasPlayingStream() const { return !pactl({"list", "short", "sink-inputs"}).isEmpty(); }

    // Declared first and so destroyed last: the folder holds the server's socket and home, and is
    // removed after the process objects are gone.
    QTemporaryDir m_dir;
    QProcess m_serverProcess;
    QProcess m_player;
    QString m_server;
    QProcessEnvironment m_env;
};

// Records the Xvfb screen for real and reads the files back with ffprobe.
class TestScreenAudioRecorder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this once before the cases, and a failure here keeps them from running.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        // No sound server unless a case starts one: the recordings get silence.
        qputenv("PULSE_SERVER", "unix:" + m_dir.filePath(QStringLiteral("no-server")).toUtf8());
        MR_SetLogCallBack(collectLog);
        g_recorder = MR_CreateScreenAudioRecorder();
        QVERIFY(g_recorder);
    }

    // The area is 321 by 241 pixels (331 - 10 and 261 - 20), which must come out as 320 by 240.
    // Sound is asked for, but PULSE_SERVER leads nowhere, so the file must still hold an AAC
    // track, and a silent one.
    void odd_sizedAreaIsRecordedAtEvenSizeWithSilentSound()
    {
        auto* recorder = g_recorder;
        const QString path = m_dir.filePath(QStringLiteral("area.mp4"));
        const RecordInfo info = recordInfo(path, 10, 20, 331, 261);
        QCOMPARE(MR_SetRecordInfo(recorder, &info), int(MR_OK));
        // The file's length is the time the recorder ran, which a busy machine stretches past
        // the second asked for: measure it on both sides of the calls.
        QElapsedTimer outside;
        outside.start();
        QCOMPARE(MR_StartRecord(recorder), int(MR_OK));
        QElapsedTimer inside;
        inside.start();
        QTest::qWait(1000);
        const double insideSeconds = inside.elapsed() / 1000.0;
        QCOMPARE(MR_StopRecord(recorder), int(MR_OK));
        const double outsideSeconds = outside.elapsed() / 1000.0;

        const MediaProbe probe = MediaProbe::read(path);
        QVERIFY(probe.ok);
        const MediaProbe::Stream* video = probe.first(QStringLiteral("video"));
        QVERIFY(video);
        QCOMPARE(video->codec, QStringLiteral("h264"));
        QCOMPARE(video->width, 320);
        QCOMPARE(video->height, 240);
        const MediaProbe::Stream* audio = probe.first(QStringLiteral("audio"));
        QVERIFY(audio);
        QCOMPARE(audio->codec, QStringLiteral("aac"));
        // With 1.0 s measured inside and 1.3 s outside, a length between 0.6 s and 2.1 s passes.
        // The margins leave room for frame and sound block boundaries at both ends.
        QVERIFY2(probe.seconds > insideSeconds - 0.4 && probe.seconds < outsideSeconds + 0.8,
                 qPrintable(QStringLiteral("%1 s recorded, %2 to %3 s running")
                                .arg(probe.seconds)
                                .arg(insideSeconds)
                                .arg(outsideSeconds)));
        // Digital silence measures about -91 dB. A NaN from a failed measurement fails this
        // comparison too.
        QVERIFY(MediaProbe::meanVolume(path) < -80);
    }

    // Plays a tone into a private sound server, records from it, and tells the tone from the
    // silence that stands in for missing sound by the mean volume.
    void defaultSoundInputIsRecorded()
    {
        ToneSoundServer server;
        const QString notStarted = server.start();
        QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
        auto* recorder = g_recorder;
        const QString path = m_dir.filePath(QStringLiteral("tone.mp4"));
        const RecordInfo info = recordInfo(path, 0, 0, 64, 64);
        // The recorder's stream reaches the server on the recorder's own time, which a busy
        // machine stretches; then the sound comes in the stream's fragments, silence standing in
        // until the first. So the tone is recorded for twice as long each time until a
        // recording holds it, or the bound has passed.
        const QDeadlineTimer deadline(VloWait::kChildWaitMs);
        double volume = qQNaN();
        // Written as !(volume > -40) and not as volume <= -40, because a NaN must also lead to
        // another try; it is the value before the first one. The spans run 2000, 4000, 8000 ms and
        // so on.
        for (int spanMs = 2000; !(volume > -40) && !deadline.hasExpired(); spanMs *= 2) {
            QCOMPARE(MR_SetRecordInfo(recorder, &info), int(MR_OK));
            const QByteArray before = qgetenv("PULSE_SERVER");
            qputenv("PULSE_SERVER", server.server().toUtf8());
            const int started = MR_StartRecord(recorder);
            // Put back before `started` is checked: a failing QCOMPARE returns from the case, and
            // the later cases would inherit this server's address.
            qputenv("PULSE_SERVER", before);
            QCOMPARE(started, int(MR_OK));
            // Waits for whatever is left of the overall bound, not for a fresh one in each round.
            const bool reached = VloWait::until([&] { return server.hasRecordingStream(); },
                                                int(std::max<qint64>(deadline.remainingTime(), 0)));
            if (reached)
                QTest::qWait(spanMs);
            // Stopped before `reached` is checked, since a failing check returns at once and would
            // leave the shared recorder running for the next case.
            QCOMPARE(MR_StopRecord(recorder), int(MR_OK));
            QVERIFY2(reached, "the recorder's stream never reached the sound server");
            QVERIFY(MediaProbe::read(path).first(QStringLiteral("audio")));
            volume = MediaProbe::meanVolume(path);
            qInfo("%d ms recorded: %.1f dB", spanMs, volume);
        }
        QMutexLocker lock(&g_logMutex);
        QVERIFY2(volume > -40, qPrintable(QString::number(volume) + "\n" + g_log.join("\n")));
    }

    // Walks the recorder through its states (no block held, recording, paused, stopped) and tries
    // in each the calls that do not fit it.
    void callsOutOfOrderAreRefused()
    {
        auto* recorder = g_recorder;
        // A fresh block holds no path: refused, and the block held before is dropped too.
        const RecordInfo fresh;
        QCOMPARE(MR_SetRecordInfo(recorder, &fresh), int(MR_ERROR_INFO));
        // Without a block held, the start fails for want of information and not because of the
        // recorder's state.
        QCOMPARE(MR_StartRecord(recorder), int(MR_ERROR_INFO));
        QCOMPARE(MR_SuspendRecord(recorder), int(MR_ERROR_STATE));
        QCOMPARE(MR_ResumeRecord(recorder), int(MR_ERROR_STATE));
        QCOMPARE(MR_StopRecord(recorder), int(MR_ERROR_STATE));
        QCOMPARE(MR_StartRecord(nullptr), int(MR_ERROR_HANDLE));
        QCOMPARE(MR_SetRecordInfo(recorder, nullptr), int(MR_ERROR_INFO));

        const RecordInfo info = recordInfo(m_dir.filePath(QStringLiteral("order.mp4")), 0, 0, 64, 64);
        QCOMPARE(MR_SetRecordInfo(recorder, &info), int(MR_OK));
        QCOMPARE(MR_StartRecord(recorder), int(MR_OK));
        QCOMPARE(MR_StartRecord(recorder), int(MR_ERROR_STATE));
        QCOMPARE(MR_SetRecordInfo(recorder, &info), int(MR_ERROR_STATE));
        QCOMPARE(MR_ResumeRecord(recorder), int(MR_ERROR_STATE));
        QCOMPARE(MR_SuspendRecord(recorder), int(MR_OK));
        QCOMPARE(MR_SuspendRecord(recorder), int(MR_ERROR_STATE));
        // A paused recording may be stopped; the recorder can then record again.
        QCOMPARE(MR_StopRecord(recorder), int(MR_OK));
        // No new block is handed over here: the one set above is still held after a stop. Both
        // recordings go to order.mp4, and the probe reads the file after the second.
        QCOMPARE(MR_StartRecord(recorder), int(MR_OK));
        QCOMPARE(MR_StopRecord(recorder), int(MR_OK));
        QVERIFY(MediaProbe::read(m_dir.filePath(QStringLiteral("order.mp4"))).ok);
    }

    // Each text in `change` selects one branch of the case below. A row without a matching branch
    // would leave the block valid, and the case would fail because MR_SetRecordInfo accepts it.
    void invalidRecordInfoIsRefused_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::newRow("empty path") << QByteArray("path");
        QTest::newRow("path without end") << QByteArray("unterminated");
        QTest::newRow("mode 0") << QByteArray("mode");
        QTest::newRow("empty area") << QByteArray("area");
        QTest::newRow("frame rate 0") << QByteArray("rate0");
        QTest::newRow("frame rate 61") << QByteArray("rate61");
        QTest::newRow("no frame size") << QByteArray("size");
    }
    void invalidRecordInfoIsRefused()
    {
        QFETCH(QByteArray, change);
        // Starts from a valid block and spoils one thing per row, so that a refusal can be put
        // down to that thing alone. For "area", right becomes equal to left while the frame size
        // stays 64 by 64; for "unterminated", all 1024 bytes are filled and no zero is left.
        RecordInfo info = recordInfo(m_dir.filePath(QStringLiteral("invalid.mp4")), 0, 0, 64, 64);
        if (change == "path")
            info.file_path[0] = '\0';
        else if (change == "unterminated")
            std::memset(info.file_path, 'a', sizeof info.file_path);
        else if (change == "mode")
            info.mode = 0;
        else if (change == "area")
            info.right = info.left;
        else if (change == "rate0")
            info.frame_rate = 0;
        else if (change == "rate61")
            info.frame_rate = 61;
        else if (change == "size")
            info.width = 0;
        auto* recorder = g_recorder;
        QCOMPARE(MR_SetRecordInfo(recorder, &info), int(MR_ERROR_INFO));
        // The refused block must not leave an earlier one in force, such as the valid one from the
        // case before, or this start would record into that file.
        QCOMPARE(MR_StartRecord(recorder), int(MR_ERROR_INFO));
    }

    // Both rows hold blocks that are valid in form; what is wrong with them shows only against the
    // file system or the screen.
    void startFailuresLeaveNoFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("expected");
        QTest::newRow("folder missing")
            << m_dir.filePath(QStringLiteral("missing/out.mp4")) << 0 << int(MR_ERROR_FILE);
        QTest::newRow("area off the screen")
            << m_dir.filePath(QStringLiteral("off.mp4")) << 100000 << int(MR_ERROR_SCREEN);
    }
    void startFailuresLeaveNoFile()
    {
        QFETCH(QString, path);
        QFETCH(int, left);
        QFETCH(int, expected);
        auto* recorder = g_recorder;
        const RecordInfo info = recordInfo(path, left, 0, left + 64, 64);
        // Accepted, because the folder and the screen are not checked until the start.
        QCOMPARE(MR_SetRecordInfo(recorder, &info), int(MR_OK));
        QCOMPARE(MR_StartRecord(recorder), expected);
        QVERIFY(!QFileInfo::exists(path));
        // A failed start must leave the recorder idle, so there is nothing to stop.
        QCOMPARE(MR_StopRecord(recorder), int(MR_ERROR_STATE));
    }

    void logCallbackGetsWideText()
    {
        {
            // The inner block gives the mutex back before the recorder is called. Held any longer,
            // it would block collectLog() and with it the recorder's thread that is logging.
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        auto* recorder = g_recorder;
        // Characters outside ASCII test both ways the path travels: as UTF-8 in the block and as
        // wide text in the message.
        const QString path = m_dir.filePath(QStringLiteral("录像 ü.mp4"));
        const RecordInfo info = recordInfo(path, 0, 0, 64, 64);
        QCOMPARE(MR_SetRecordInfo(recorder, &info), int(MR_OK));
        QCOMPARE(MR_StartRecord(recorder), int(MR_OK));
        QCOMPARE(MR_StopRecord(recorder), int(MR_OK));
        QVERIFY(QFileInfo::exists(path));
        QMutexLocker lock(&g_logMutex);
        // The list must hold the whole message as one entry, with the level 1 (info) in front.
        QVERIFY2(g_log.contains(QStringLiteral("1 recording into ") + path), qPrintable(g_log.join('\n')));
    }
};

// Makes the main function that runs the slots. As the class with Q_OBJECT stands in a .cpp file,
// moc's output has to be included after it.
QTEST_MAIN(TestScreenAudioRecorder)
#include "tst_screenaudiorecorder.moc"
