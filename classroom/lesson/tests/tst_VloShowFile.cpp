#include "VloShowFile.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

const char kFileManager[] = "org.freedesktop.FileManager1";

// The file manager's side of the request, on a connection and a thread of its own, so that it
// answers while the request blocks the GUI thread.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown()
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId)
        QMutexLocker lock(&m_mutex);
        m_shown << uris;
    }

private:
    QMutex m_mutex;
    QStringList m_shown;
};

// Takes the folders the desktop is asked to open.
class FolderOpener : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// The request to show a new recording, over a private session bus.
class tst_VloShowFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileManagerShowsTheFile();
    void withoutFileManagerTheFolderOpens();

private:
    QTemporaryDir m_dir;
    VloStartedProgram m_bus;
    QThread m_managerThread;
    FakeFileManager* m_manager = nullptr;
    FolderOpener m_opener;
    QString m_address;
    QString m_file;
};

void tst_VloShowFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    QVERIFY2(!daemon.isEmpty(), "dbus-daemon is needed");
    m_bus.start(daemon, {"--session", "--nofork", "--print-address=1",
                         "--address=unix:path=" + m_dir.filePath("bus")});
    QVERIFY(m_bus.waitForStarted());
    VLO_TRY_VERIFY(m_bus.canReadLine());
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());

    m_manager = new FakeFileManager;
    m_manager->moveToThread(&m_managerThread);
    m_managerThread.start();
    QDBusConnection manager = QDBusConnection::connectToBus(m_address, QStringLiteral("filemanager"));
    QVERIFY(
        manager.registerObject("/org/freedesktop/FileManager1", m_manager, QDBusConnection::ExportAllSlots));

    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
    // A name a file manager must receive encoded.
    m_file = m_dir.filePath(QStringLiteral("录像 1/20240301093000.mp4"));
}

void tst_VloShowFile::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QDBusConnection::disconnectFromBus(QStringLiteral("filemanager"));
    m_managerThread.quit();
    m_managerThread.wait();
    delete m_manager;
    // The test's own bus: ended with the test.
    m_bus.killOnPurpose();
}

void tst_VloShowFile::fileManagerShowsTheFile()
{
    QDBusConnection manager(QStringLiteral("filemanager"));
    QVERIFY(manager.registerService(kFileManager));
    m_opener.opened.clear();
    QVERIFY(VloShowFile::show(m_file));
    const QStringList shown = m_manager->shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(!shown.first().contains(' '), qPrintable(shown.first()));
    QCOMPARE(QUrl(shown.first()).toLocalFile(), m_file);
    QCOMPARE(m_opener.opened, QList<QUrl>());
    QVERIFY(manager.unregisterService(kFileManager));
}

void tst_VloShowFile::withoutFileManagerTheFolderOpens()
{
    VLO_TRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kFileManager));
    const int before = m_manager->shown().size();
    m_opener.opened.clear();
    // Whether the desktop's handler shows anything is unknown: the caller is told so.
    QVERIFY(!VloShowFile::show(m_file));
    QCOMPARE(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("录像 1")))});
    QCOMPARE(m_manager->shown().size(), before);

    // A test's own handler takes the request instead.
    QStringList asked;
    VloShowFile::setHandler([&asked](const QString& path) { return asked << path, true; });
    QVERIFY(VloShowFile::show(m_file));
    VloShowFile::setHandler({});
    QCOMPARE(asked, QStringList{m_file});
    QCOMPARE(m_opener.opened.size(), 1);
}

QTEST_MAIN(tst_VloShowFile)
#include "tst_VloShowFile.moc"
