/*
 * Serves tiny HTTP answers to the tests from within their own event loop, so no thread is needed.
 * Each accepted socket gets its own handlers, is answered once its request header is there, and is
 * closed and deleted afterwards.
 */
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A page server on 127.0.0.1 for pages that must not come from qrc:. "/redirect" answers with a
// redirect to "/target"; every other path gets a small page.
class TinyHttpServer : public QTcpServer
{
public:
    TinyHttpServer()
    {
        // No port is given, so the system picks a free one; url() reads it back with serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }

private:
    static void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /target HTTP/1.1" splits at the spaces, and element 1 is "/target"; a line without
        // spaces gives an empty path.
        const QByteArray path = request.split(' ').value(1);
        QByteArray response;
        if (path == "/redirect") {
            response =
                "HTTP/1.1 302 Found\r\nLocation: /target\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            const QByteArray body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>" +
                                    path + "</p><input id=\"text\"></body></html>";
            response =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }
        socket->write(response);
        // The socket closes after the pending bytes are written, which then leads to
        // deleteLater().
        socket->disconnectFromHost();
    }
};
