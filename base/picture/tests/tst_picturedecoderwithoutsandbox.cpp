#include "DecoderProcesses.h"
#include "PictureFiles.h"
#include "VloDecoderPool.h"
#include "VloPictureDecoder.h"
#include "VloStartedProgram.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <seccomp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Decoders on a kernel without Landlock, or without Landlock and seccomp, or one whose Landlock
// refuses to confine. Such a kernel is made for a process of this program of its own: before
// anything else it loads a system-call filter (which every process it starts inherits, across
// exec) under which those calls fail as they do on such a kernel.
namespace {

const char kWithout[] = "--kernel-without";

// The filter for a kernel without `parts` ("landlock", "landlock,seccomp", "landlock-off",
// "landlock-refused", "landlock-query-refused" or "capset-refused"): Landlock's calls fail with
// ENOSYS, or with EOPNOTSUPP where it is switched off at boot, or only confining fails (EPERM) on
// a kernel that has it, or its version query already fails (EPERM, as a container's own filter
// may make it); without seccomp its call fails with ENOSYS too, and prctl's older way to load a
// filter with EINVAL, as on a kernel built without it; setting the process's own capabilities
// may be refused (EPERM).
bool pretendKernelWithout(const QByteArray& parts)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return false;
    bool ok = true;
    const QList<QByteArray> without = parts.split(',');
    if (without.contains("landlock-refused")) {
        ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(landlock_restrict_self), 0) == 0;
    } else if (without.contains("landlock-query-refused")) {
        ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(landlock_create_ruleset), 0) == 0;
    } else if (without.contains("capset-refused")) {
        ok = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(capset), 0) == 0;
    } else {
        const int error = without.contains("landlock-off") ? EOPNOTSUPP : ENOSYS;
        for (int call : {SCMP_SYS(landlock_create_ruleset), SCMP_SYS(landlock_add_rule),
                         SCMP_SYS(landlock_restrict_self)})
            ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), call, 0) == 0;
    }
    if (without.contains("seccomp")) {
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(seccomp), 0) == 0;
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EINVAL), SCMP_SYS(prctl), 1,
                                    SCMP_A0(SCMP_CMP_EQ, PR_SET_SECCOMP)) == 0;
    }
    // libseccomp sets no_new_privs first, which loading a filter without privileges needs.
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

QMutex warningsLock;
QStringList warnings;
QtMessageHandler earlierHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        QMutexLocker locker(&warningsLock);
        warnings << message;
    }
    earlierHandler(type, context, message);
}

} // namespace

// In the process whose kernel lacks `parts`: pictures decode, the program logs once what is
// lacking or failed (`warned`), and each decoder still has its limits.
class TestKernelWithout : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    const QByteArray m_parts;
    const QString m_warned;

public:
    TestKernelWithout(const QByteArray& parts, const QString& warned) : m_parts(parts), m_warned(warned) {}

private slots:
    void initTestCase();
    void decodesWithItsLimitsAlone();
};

void TestKernelWithout::initTestCase()
{
    // The kernel looks as it should: Landlock is missing or refuses, and seccomp is missing too
    // when it should be.
    errno = 0;
    if (m_parts.contains("landlock-refused")) {
        QVERIFY(::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) >= 1);
        QCOMPARE(::syscall(SYS_landlock_restrict_self, -1, 0), -1L);
        QCOMPARE(errno, EPERM);
    } else if (m_parts.contains("capset-refused")) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
        QCOMPARE(::syscall(SYS_capset, &header, none), -1L);
        QCOMPARE(errno, EPERM);
    } else {
        QCOMPARE(::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U), -1L);
        QCOMPARE(errno, m_parts.contains("query-refused") ? EPERM
                        : m_parts.contains("off")         ? EOPNOTSUPP
                                                          : ENOSYS);
    }
    if (m_parts.contains("seccomp")) {
        errno = 0;
        QCOMPARE(::syscall(SYS_seccomp, 0, 0, nullptr), -1L);
        QCOMPARE(errno, ENOSYS);
    }
    earlierHandler = qInstallMessageHandler(keepWarnings);
}

void TestKernelWithout::decodesWithItsLimitsAlone()
{
    const QString page = m_dir.filePath(QStringLiteral("page.jpg"));
    QVERIFY(PictureFiles::writeDocumentPage(page, QSize(1240, 1754)));
    // Many decoders, each of which reports what its kernel lacks: a pool of two, and one whose
    // decoders retire at every picture (the picture's CPU second and two to spare are more than
    // their life's budget).
    // A decoder stays until the picture after its last, so each is seen once its picture is back.
    QSet<int> decoders;
    VloDecoderPool pool(2);
    for (int round = 0; round < 3; ++round) {
        const VloPictureDecoder::Result result = VloPictureDecoder(pool).decode(page, QSize(316, 430));
        QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
        QCOMPARE(result.image.size(), QSize(316, 430));
        for (int pid : DecoderProcesses::running())
            decoders.insert(pid);
    }
    VloDecoderPool retiring(2);
    VloDecoderLimits budget;
    budget.cpuSeconds = 1;
    budget.lifetimeCpuSeconds = 2;
    for (int round = 0; round < 6; ++round) {
        QVERIFY(!VloPictureDecoder(retiring, budget).decode(page, QSize(100, 140)).image.isNull());
        for (int pid : DecoderProcesses::running())
            decoders.insert(pid);
    }
    QVERIFY2(decoders.size() >= 7, qPrintable(QString::number(decoders.size())));

    // The limits hold: a 16-bit picture of 16 megapixels is decoded whole first, 128 MB, more
    // than its decoder's address space.
    const QString deep = m_dir.filePath(QStringLiteral("deep.png"));
    QVERIFY(PictureFiles::writeTransparentPng(deep, QSize(4000, 4000), 16));
    VloDecoderLimits small;
    small.addressSpaceBytes = 128LL * 1024 * 1024;
    const VloPictureDecoder::Result over = VloPictureDecoder(pool, small).decode(deep, QSize(300, 300));
    QVERIFY(over.image.isNull());
    QVERIFY2(over.failure.startsWith(QLatin1String("not ")), qPrintable(over.failure));

    // One line for the program, naming what is lacking or failed.
    QStringList lines;
    {
        QMutexLocker locker(&warningsLock);
        for (const QString& warning : qAsConst(warnings)) {
            if (warning.startsWith(QLatin1String("picture decoder:")))
                lines << warning;
        }
    }
    QCOMPARE(lines, QStringList{QStringLiteral("picture decoder: ") + m_warned});
}

// Runs each kernel in a process of this program of its own.
class TestDecoderWithoutSandbox : public QObject
{
    Q_OBJECT

private slots:
    void decodesWithItsLimitsAlone_data();
    void decodesWithItsLimitsAlone();
};

void TestDecoderWithoutSandbox::decodesWithItsLimitsAlone_data()
{
    QTest::addColumn<QString>("parts");
    QTest::addColumn<QString>("warned");
    const QString limitsAlone = QStringLiteral("; decoders run with their limits alone");
    QTest::newRow("no Landlock") << QStringLiteral("landlock")
                                 << QStringLiteral("the kernel lacks Landlock") + limitsAlone;
    QTest::newRow("no Landlock, no seccomp")
        << QStringLiteral("landlock,seccomp")
        << QStringLiteral("the kernel lacks Landlock and seccomp") + limitsAlone;
    QTest::newRow("Landlock switched off")
        << QStringLiteral("landlock-off") << QStringLiteral("the kernel lacks Landlock") + limitsAlone;
    // Not the kernel's fault: the warning must not say so.
    QTest::newRow("Landlock refuses")
        << QStringLiteral("landlock-refused")
        << QStringLiteral("Landlock failed (%1)").arg(QString::fromLocal8Bit(std::strerror(EPERM))) +
               limitsAlone;
    QTest::newRow("Landlock's version query refused")
        << QStringLiteral("landlock-query-refused")
        << QStringLiteral("Landlock failed (%1)").arg(QString::fromLocal8Bit(std::strerror(EPERM))) +
               limitsAlone;
    QTest::newRow("capabilities kept")
        << QStringLiteral("capset-refused") << QStringLiteral("dropping capabilities failed (its own sets)");
}

void TestDecoderWithoutSandbox::decodesWithItsLimitsAlone()
{
    QFETCH(QString, parts);
    QFETCH(QString, warned);
    errno = 0;
    if (parts == QLatin1String("landlock-refused") &&
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) < 1)
        QSKIP(qPrintable(QStringLiteral("the kernel lacks Landlock: ") +
                         QString::fromLocal8Bit(std::strerror(errno))));
    VloStartedProgram kernel;
    kernel.setProcessChannelMode(QProcess::MergedChannels);
    kernel.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWithout), parts, warned});
    VLO_VERIFY_ENDS(kernel);
}

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], kWithout) == 0) {
        if (!pretendKernelWithout(argv[2])) {
            std::fprintf(stderr, "no system-call filter could be loaded\n");
            return 2;
        }
        QCoreApplication application(argc, argv);
        TestKernelWithout test(argv[2], QString::fromLocal8Bit(argv[3]));
        return QTest::qExec(&test, 1, argv);
    }
    QCoreApplication application(argc, argv);
    TestDecoderWithoutSandbox test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picturedecoderwithoutsandbox.moc"
