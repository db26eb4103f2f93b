/*
 * Fetches a small settings file from the update host, stores it on disk, and reads the offered
 * version back from it to compare with the program's own. start sends the request, onReadyRead
 * collects the body in m_body, and onFinished judges it. sigFinished is emitted only when the
 * reply was good and stored; every failure ends without a signal. All checks of one object share
 * m_body, so one must end before the next start.
 */
#include "VloUpdateCheck.h"

#include "VloAppSettings.h"
#include "VloLog.h"
#include "VloUpdateDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

VloUpdateCheck::VloUpdateCheck(QObject* parent, int timeoutMs)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timeoutMs(timeoutMs)
{
}

VloUpdateCheck::~VloUpdateCheck() = default;

void VloUpdateCheck::start(const QString& host)
{
    if (host.trimmed().isEmpty())
        return;
    const QUrl folder = VloUpdateDownload::folderUrl(host);
    if (!folder.isValid()) {
        VloLog::instance()->logError("update: the update host is not a plain web address");
        return;
    }
    QUrl url(folder);
    // The name is appended directly, so the folder's path has to end with a slash.
    url.setPath(folder.path() + QStringLiteral("win_svrupdate.txt"));
    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_body.clear();
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    // A reply still running when the time is up is cut off, which counts as a failure.
    QTimer::singleShot(m_timeoutMs, reply, [reply] { reply->abort(); });
}

void VloUpdateCheck::onReadyRead(QNetworkReply* reply)
{
    m_body += reply->readAll();
    if (m_body.size() > kMaxReplyBytes) {
        VloLog::instance()->logError("update: the update information is larger than %lld bytes",
                                     static_cast<long long>(kMaxReplyBytes));
        // Aborting finishes the reply with an error, so onFinished throws the collected bytes
        // away.
        reply->abort();
    }
}

void VloUpdateCheck::onFinished(QNetworkReply* reply)
{
    // The reply is also the context of the timeout timer, so its deletion cancels a timeout still
    // running.
    reply->deleteLater();
    // Picks up bytes not yet read, which is why the size is tested again below. Without an HTTP
    // answer the status is 0 and counts as a failure.
    m_body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299 ||
        m_body.size() > kMaxReplyBytes) {
        m_body.clear();
        return;
    }
    const bool stored = storeReply(m_body);
    m_body.clear();
    if (!stored)
        return;
    const QString version = QSettings(VloUpdateDownload::updateFilePath(), QSettings::IniFormat)
                                .value(QStringLiteral("appupdateversion"))
                                .toString();
    emit sigFinished(isNewer(version, ownVersion()));
}

bool VloUpdateCheck::storeReply(const QByteArray& body)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves the previous file
    // intact.
    QSaveFile file(VloUpdateDownload::updateFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        VloLog::instance()->logError("update: update.ini cannot be written");
        return false;
    }
    return true;
}

// Compares number by number, so "1.10" is newer than 1.9. Parts that are not positive numbers
// count as 0: "1.x.3" is read as 1.0.3, and an empty text is never newer.
bool VloUpdateCheck::isNewer(const QString& downloaded, const QVersionNumber& own)
{
    QVector<int> parts;
    for (const QString& part : downloaded.trimmed().split(QLatin1Char('.'))) {
        bool number = false;
        const int value = part.trimmed().toInt(&number);
        parts << (number && value > 0 ? value : 0);
    }
    // Normalizing drops trailing zeros; without it 1.2.0 would count as newer than 1.2.
    return QVersionNumber::compare(QVersionNumber(parts).normalized(), own.normalized()) > 0;
}

QVersionNumber VloUpdateCheck::ownVersion()
{
    return QVersionNumber::fromString(QStringLiteral(VLO_APP_VERSION));
}
