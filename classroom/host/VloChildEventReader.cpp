/*
 * Decodes the interaction program's output, cuts it into messages and emits a signal for those it
 * recognises. Each read passes through feed() to handleEvent(), which hands device information on
 * to handleDeviceInfo(). The receiver's numbers and firmware text stay stored between reads, so
 * deviceInfo() can answer at any time without asking the child.
 */
#include "VloChildEventReader.h"

#include "VloLineProtocol.h"

#include <QDebug>
#include <QTextCodec>

VloChildEventReader::VloChildEventReader(QObject* parent)
    : QObject(parent), m_decoder(QTextCodec::codecForName("UTF-8")->makeDecoder())
{
}

VloChildEventReader::~VloChildEventReader() = default;

void VloChildEventReader::feed(const QByteArray& bytes)
{
    // A stateful decoder keeps a character cut by the pipe for the next read.
    const QString text = m_decoder->toUnicode(bytes);
    // A read holding only the first bytes of a cut character gives no text yet; the decoder keeps
    // them.
    if (text.isEmpty())
        return;
    qDebug().noquote() << "=================== " + text;
    const QStringList messages = VloLineProtocol::splitMessages(text, VloLineProtocol::eventWords());
    for (const QString& message : messages)
        handleEvent(message);
}

void VloChildEventReader::deviceInfo(int& customId, int& classId, int& deviceId, QString& firmware) const
{
    customId = m_customId;
    classId = m_classId;
    deviceId = m_deviceId;
    firmware = m_firmware;
}

// Some keywords must be the whole message, others may stand anywhere in it, so the order of the
// tests matters. A text that fits no rule is dropped silently.
void VloChildEventReader::handleEvent(const QString& text)
{
    using P = VloLineProtocol;
    const auto has = [&text](const char* word, Qt::CaseSensitivity cs) {
        return text.contains(QLatin1String(word), cs);
    };
    // Two parts: the keyword and one number.
    const auto number = [&text](int* value) {
        const QStringList parts = text.split(QLatin1Char('-'));
        // "vlo_ocrw-1" gives two parts and the value 1. With any other count the event is dropped
        // and no signal goes out.
        if (parts.size() != 2)
            return false;
        *value = P::toInt(parts.at(1));
        return true;
    };

    int value = 0;
    if (text == QLatin1String("vlo_scm")) {
        emit sigHideThis();
    } else if (has("vlo_devinfo", Qt::CaseSensitive)) {
        handleDeviceInfo(text);
    } else if (text == QLatin1String("vlo_cnsw")) {
        emit sigZValue(false);
    } else if (text == QLatin1String("vlo_deviceout")) {
        // Cleared before the signals, so that a directly connected slot calling deviceInfo()
        // already finds no receiver.
        m_customId = m_classId = m_deviceId = 0;
        m_firmware.clear();
        emit sigDeviceOut();
        emit sigGatewayStatus(-1);
    } else if (text == QLatin1String("vlo_writerename")) {
        emit sigRename(true);
    } else if (text == QLatin1String("vlo_voterename")) {
        emit sigRename(false);
    } else if (has("vlo_convertfile", Qt::CaseSensitive)) {
        // The path is free text and may hold "-": it takes the rest of the message.
        const QStringList parts = P::splitParts(text, 2);
        if (parts.size() == 2)
            emit sigConverfile(parts.at(1));
    } else if (has("vlo_gatewaystatus", Qt::CaseSensitive)) {
        if (number(&value))
            emit sigGatewayStatus(value);
    } else if (has("vlo_ocrw", Qt::CaseInsensitive)) {
        if (number(&value))
            emit sigShowChoiseResult(value);
    } else if (has("vlo_voteresult", Qt::CaseInsensitive)) {
        emit sigVoteResult();
    } else if (has("vlo_writeresult", Qt::CaseInsensitive)) {
        // The record name may hold "-": minutes and knowledge id are taken from the right.
        const QStringList parts = P::splitPartsTextInMiddle(text, 1, 2);
        // "vlo_writeresult-a-b-5-12" gives the name "a-b", the minutes "5", kept as text, and the
        // id 12.
        if (parts.size() == 4)
            emit sigWriteReslut(parts.at(1), parts.at(2), P::toInt(parts.at(3)));
    } else if (has("vlo_deletetip", Qt::CaseInsensitive)) {
        if (number(&value))
            emit sigDeleteTip(value);
    }
}

void VloChildEventReader::handleDeviceInfo(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    // Any other count leaves the stored values as they were.
    if (parts.size() != 4 && parts.size() != 8)
        return;
    m_customId = VloLineProtocol::toInt(parts.at(1));
    m_classId = VloLineProtocol::toInt(parts.at(2));
    m_deviceId = VloLineProtocol::toInt(parts.at(3));
    // The short form carries no firmware: the earlier text stays and nothing is emitted.
    if (parts.size() == 4)
        return;
    m_firmware = QStringLiteral("%1.%2.%3.%4").arg(parts.at(7), parts.at(6), parts.at(5), parts.at(4));
    emit sigDeviceInfo(m_customId, m_classId, m_deviceId, m_firmware);
    if (m_deviceId > 0)
        emit sigGatewayStatus(0);
}
