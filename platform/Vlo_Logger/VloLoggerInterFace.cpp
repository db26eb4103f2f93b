#include "VloLoggerInterFace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>

#include <cstdio>
#include <mutex>

namespace {

enum class Level { Debug = 0, Info = 1, Error = 2, Off = 3 };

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

} // namespace

class VloLoggerSink
{
public:
    // Guards the level and the file: init() may run again while other threads log.
    std::mutex mutex;
    Level threshold = Level::Debug;
    QFile file;

    void write(Level level, const char* text)
    {
        const QByteArray stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8();
        QByteArray line;
        line.reserve(64 + int(qstrlen(text)));
        line += stamp;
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
        if (!file.isOpen() || file.write(line) != line.size())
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
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        bool isLevel = false;
        const Level level = parseLevel(part, &isLevel);
        if (i == 0 && isLevel) {
            threshold = level;
            continue;
        }
        const QString fileKey = QStringLiteral("log4j.appender.%1.File").arg(part);
        const QString fileKeyLower = QStringLiteral("log4j.appender.%1.file").arg(part);
        if (logFile.isEmpty())
            logFile = props.value(fileKey, props.value(fileKeyLower));
    }

    std::unique_lock<std::mutex> lock(m_sink->mutex);
    m_sink->threshold = threshold;
    if (m_sink->file.isOpen())
        m_sink->file.close();
    if (logFile.isEmpty())
        return;
    if (QFileInfo(logFile).isRelative())
        logFile = QFileInfo(configPath).absoluteDir().filePath(logFile);
    QDir().mkpath(QFileInfo(logFile).absolutePath());
    m_sink->file.setFileName(logFile);
    // Unbuffered: each line reaches the file, or fails, when it is written.
    if (!m_sink->file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        lock.unlock();
        m_sink->write(Level::Error, "log file not writable, logging to standard error");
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
