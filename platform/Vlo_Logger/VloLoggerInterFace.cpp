#include "VloLoggerInterFace.h"

#include "RollingLogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <cstdio>
#include <limits>
#include <mutex>

namespace {

enum class Level
{
    Debug = 0,
    Info = 1,
    Error = 2,
    Off = 3
};

Level parseLevel(const QString& text, bool* ok)
{
    const QString t = text.trimmed().toUpper();
    *ok = true;
    if (t == QLatin1String("ALL") || t == QLatin1String("TRACE") || t == QLatin1String("DEBUG"))
        return Level::Debug;
    if (t == QLatin1String("INFO"))
        return Level::Info;
    if (t == QLatin1String("WARN") || t == QLatin1String("ERROR") || t == QLatin1String("FATAL"))
        return Level::Error;
    if (t == QLatin1String("OFF"))
        return Level::Off;
    *ok = false;
    return Level::Debug;
}

const char* levelName(Level level)
{
    switch (level) {
    case Level::Debug:
        return "DEBUG";
    case Level::Info:
        return "INFO";
    default:
        return "ERROR";
    }
}

// Java properties: "key=value" or "key: value", '#' and '!' start comments, a trailing
// backslash continues the line.
QHash<QString, QString> readProperties(QFile& file)
{
    QHash<QString, QString> props;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString pending;
    while (!in.atEnd()) {
        QString line = in.readLine();
        if (!pending.isEmpty())
            line = pending + line.trimmed();
        pending.clear();
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#') || trimmed.startsWith('!'))
            continue;
        if (trimmed.endsWith('\\')) {
            pending = trimmed.left(trimmed.size() - 1);
            continue;
        }
        int sep = -1;
        for (int i = 0; i < trimmed.size(); ++i) {
            if (trimmed[i] == '=' || trimmed[i] == ':') {
                sep = i;
                break;
            }
        }
        if (sep <= 0)
            continue;
        props.insert(trimmed.left(sep).trimmed(), trimmed.mid(sep + 1).trimmed());
    }
    return props;
}

// An appender's option; like log4j, the option's name is matched without regard to case
// ("File" and "file").
QString appenderOption(const QHash<QString, QString>& props, const QString& appender, const QString& option)
{
    const QString key = QStringLiteral("log4j.appender.%1.%2").arg(appender, option);
    const auto exact = props.constFind(key);
    if (exact != props.constEnd())
        return exact.value();
    for (auto it = props.constBegin(); it != props.constEnd(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QString();
}

constexpr qint64 kDefaultMaxFileSize = 10 * 1024 * 1024;

// log4j's file size: a byte count, or a count followed by KB, MB or GB (any case). Anything
// else, or a size that is not positive, means the default.
qint64 parseMaxFileSize(const QString& text)
{
    QString number = text.trimmed().toUpper();
    qint64 unit = 1;
    if (number.endsWith(QLatin1String("KB")))
        unit = qint64(1) << 10;
    else if (number.endsWith(QLatin1String("MB")))
        unit = qint64(1) << 20;
    else if (number.endsWith(QLatin1String("GB")))
        unit = qint64(1) << 30;
    if (unit != 1)
        number.chop(2);
    bool ok = false;
    const qint64 count = number.trimmed().toLongLong(&ok);
    if (!ok || count <= 0 || count > std::numeric_limits<qint64>::max() / unit)
        return kDefaultMaxFileSize;
    return count * unit;
}

// "yyyy-MM-dd hh:mm:ss.zzz", local time. Formatted by hand: QDateTime::toString() goes through
// the system locale, which Qt sets up on first use without guarding it against other threads, so
// two threads logging at start could get an empty text.
QByteArray timeStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    char text[32];
    const int length =
        std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d.%03d", date.year(), date.month(),
                      date.day(), time.hour(), time.minute(), time.second(), time.msec());
    return QByteArray(text, qBound(0, length, int(sizeof(text)) - 1));
}

} // namespace

class VloLoggerSink
{
public:
    // Guards the level and the file: init() may run again while other threads log.
    std::mutex mutex;
    Level threshold = Level::Debug;
    RollingLogFile file;

    void write(Level level, const char* text)
    {
        QByteArray line;
        line.reserve(64 + int(qstrlen(text)));
        line += timeStamp();
        line += " [";
        line += levelName(level);
        line += "] ";
        line += text ? text : "";
        line += '\n';
        std::lock_guard<std::mutex> lock(mutex);
        if (level < threshold)
            return;
        // A line the file cannot take (a full disk) goes to standard error, so that the error
        // being reported is not lost with it.
        if (!file.isOpen() || !file.write(line))
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
};

VloLoggerInterFace::VloLoggerInterFace() : m_sink(new VloLoggerSink) {}

VloLoggerInterFace::~VloLoggerInterFace()
{
    delete m_sink;
}

void VloLoggerInterFace::init(const QString& configPath)
{
    QFile config(configPath);
    if (!config.open(QIODevice::ReadOnly | QIODevice::Text)) {
        {
            std::lock_guard<std::mutex> lock(m_sink->mutex);
            m_sink->file.close();
            m_sink->threshold = Level::Debug;
        }
        m_sink->write(Level::Error, "log configuration not readable, logging to standard error");
        return;
    }
    const QHash<QString, QString> props = readProperties(config);

    // "log4j.rootLogger=LEVEL, appender1, appender2"
    QString root = props.value(QStringLiteral("log4j.rootLogger"));
    const QStringList parts = root.split(',', Qt::SkipEmptyParts);
    Level threshold = Level::Debug;
    QString logFile;
    qint64 maxFileSize = kDefaultMaxFileSize;
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        bool isLevel = false;
        const Level level = parseLevel(part, &isLevel);
        if (i == 0 && isLevel) {
            threshold = level;
            continue;
        }
        if (logFile.isEmpty()) {
            logFile = appenderOption(props, part, QStringLiteral("File"));
            maxFileSize = parseMaxFileSize(appenderOption(props, part, QStringLiteral("MaxFileSize")));
        }
    }

    std::unique_lock<std::mutex> lock(m_sink->mutex);
    m_sink->threshold = threshold;
    m_sink->file.close();
    if (logFile.isEmpty())
        return;
    if (QFileInfo(logFile).isRelative())
        logFile = QFileInfo(configPath).absoluteDir().filePath(logFile);
    QDir().mkpath(QFileInfo(logFile).absolutePath());
    // Unbuffered: each line reaches the file, or fails, when it is written.
    if (!m_sink->file.open(logFile, maxFileSize)) {
        lock.unlock();
        m_sink->write(Level::Error, "log file not writable or not a regular file, logging to standard error");
    }
}

void VloLoggerInterFace::logDebug(const char* text)
{
    m_sink->write(Level::Debug, text);
}

void VloLoggerInterFace::loginfo(const char* text)
{
    m_sink->write(Level::Info, text);
}

void VloLoggerInterFace::logError(const char* text)
{
    m_sink->write(Level::Error, text);
}
