#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTest>
#include <QVector>

// Writes a handwriting file of the strokes (points in pen units) for one pen and knowledge point
// under the application folder `app`, where the page functions look for it.
inline void writeStrokes(const QString& app, int knowledgeId, int device,
                         const QVector<QVector<QPoint>>& strokes)
{
    QString text = QStringLiteral("0000{\"Trace\":[");
    for (int s = 0; s < strokes.size(); ++s) {
        text += s ? ",[" : "[";
        for (int p = 0; p < strokes[s].size(); ++p)
            text += QStringLiteral("%1{\"x\":%2,\"y\":%3}")
                        .arg(p ? "," : "")
                        .arg(strokes[s][p].x())
                        .arg(strokes[s][p].y());
        text += "]";
    }
    text += "]}";
    const QString path = QStringLiteral("%1/storage/%2/%3/%4_%5.tmp")
                             .arg(app)
                             .arg(knowledgeId & 31)
                             .arg(knowledgeId & 224)
                             .arg(knowledgeId)
                             .arg(device);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// `count` upright strokes side by side along the paper's short side.
inline void writeHandwriting(const QString& app, int knowledgeId, int device, int count)
{
    QVector<QVector<QPoint>> strokes;
    for (int s = 0; s < count; ++s) {
        QVector<QPoint> stroke;
        for (int y = 1000; y <= 15000; y += 700)
            stroke << QPoint(2000 + 90 * s, y);
        strokes << stroke;
    }
    writeStrokes(app, knowledgeId, device, strokes);
}
