#pragma once

#include <QObject>
#include <QString>
#include <QTextDecoder>

#include <memory>

// Turns what the interaction program writes to its standard output (UTF-8) into signals. The
// child adds no framing, so one read may hold several event texts back to back (or end inside a
// multi-byte character); each text found is recognised on its own, first matching rule winning.
class VloChildEventReader : public QObject
{
    Q_OBJECT
public:
    explicit VloChildEventReader(QObject* parent = nullptr);
    ~VloChildEventReader() override;

    // Handles the bytes of one read of the child's standard output.
    void feed(const QByteArray& bytes);

    // The receiver numbers and firmware text of the last device-information event; zero and
    // empty at start and after the receiver was removed.
    void deviceInfo(int& customId, int& classId, int& deviceId, QString& firmware) const;

signals:
    void sigHideThis();
    void sigDeviceInfo(int customId, int classId, int deviceId, const QString& firmware);
    void sigZValue(bool);
    void sigDeviceOut();
    void sigRename(bool write);
    void sigConverfile(const QString& path);
    void sigGatewayStatus(int status);
    void sigShowChoiseResult(int show);
    void sigVoteResult();
    void sigWriteReslut(const QString& name, const QString& minutes, int knowledgeId);
    void sigDeleteTip(int all);

private:
    void handleEvent(const QString& text);
    void handleDeviceInfo(const QString& text);

    std::unique_ptr<QTextDecoder> m_decoder;
    int m_customId = 0;
    int m_classId = 0;
    int m_deviceId = 0;
    QString m_firmware;
};
