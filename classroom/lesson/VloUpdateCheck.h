#pragma once

#include <QObject>
#include <QVersionNumber>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the update host for the update information "<host>/win/win_svrupdate.txt", keeps it as
// "update.ini" in the application folder and tells whether it names a newer version than ours.
//
// "update.ini" is replaced only by a complete 2xx reply of at most 64 KiB that arrived in time,
// and atomically, so a failed, cut or oversized download leaves the previous file as it was.
class VloUpdateCheck : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;
    static constexpr int kDefaultTimeoutMs = 10000;

    explicit VloUpdateCheck(QObject* parent = nullptr, int timeoutMs = kDefaultTimeoutMs);
    ~VloUpdateCheck() override;

    // Nothing when the host is empty or not a plain web address.
    void start(const QString& host);

    // Each part compared as a number, missing parts counting 0, text that is no number as 0.
    static bool isNewer(const QString& downloaded, const QVersionNumber& own);
    static QVersionNumber ownVersion();

signals:
    // Once per started check that got a usable reply.
    void sigFinished(bool updateAvailable);

private:
    void onReadyRead(QNetworkReply* reply);
    void onFinished(QNetworkReply* reply);
    bool storeReply(const QByteArray& body);

    QNetworkAccessManager* m_network = nullptr;
    int m_timeoutMs = kDefaultTimeoutMs;
    QByteArray m_body;
};
