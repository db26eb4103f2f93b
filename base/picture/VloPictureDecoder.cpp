#include "VloPictureDecoder.h"

#include "VloPagePictureCheck.h"
#include "VloPictureFile.h"

#include <QFileInfo>

VloPictureDecoder::VloPictureDecoder(const VloDecoderLimits& limits) : m_limits(limits) {}

QString VloPictureDecoder::program()
{
    // The folder of /proc/self/exe, also before (or without) an application object.
    static const QString path =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() +
        QStringLiteral("/vloPictureDecoder");
    return path;
}

VloPictureDecoder::Result VloPictureDecoder::decode(const QString& path, const QSize& size,
                                                    const std::function<bool()>& cancelled) const
{
    Result result;
    if (size.isEmpty()) {
        result.failure = QStringLiteral("not decoded: an empty size was asked for");
        return result;
    }
    VloPictureFile file(path);
    if (!file.open()) {
        result.failure = (file.isRefusal() ? QStringLiteral("refused: ") : QStringLiteral("not readable: ")) +
                         file.errorString();
        return result;
    }
    // The cheap check first: what it refuses costs no process.
    const VloPagePictureCheck::Verdict verdict =
        VloPagePictureCheck::checkHead(file.head(), file.headIsWhole());
    if (!verdict.accepted()) {
        result.failure = QStringLiteral("refused: ") + verdict.refusal;
        return result;
    }
    VloDecoderProcess decoder(program(), m_limits);
    if (!decoder.run(file, verdict.format, size, cancelled)) {
        result.cancelled = decoder.wasCancelled();
        result.failure = decoder.failure();
        return result;
    }
    // The decoder checks the same bytes again: it must see the size the check saw.
    if (verdict.size.isValid() && decoder.reply().original() != verdict.size) {
        result.failure = QStringLiteral("not decoded: malformed reply: a picture of %1 x %2, not %3 x %4")
                             .arg(decoder.reply().original().width())
                             .arg(decoder.reply().original().height())
                             .arg(verdict.size.width())
                             .arg(verdict.size.height());
        return result;
    }
    result.image = decoder.reply().image();
    result.original = decoder.reply().original();
    return result;
}

QSize VloPictureDecoder::size(const QString& path, QString* failure) const
{
    VloPictureFile file(path);
    QString why;
    QSize size;
    if (!file.open()) {
        why = (file.isRefusal() ? QStringLiteral("refused: ") : QStringLiteral("not readable: ")) +
              file.errorString();
    } else {
        const VloPagePictureCheck::Verdict verdict =
            VloPagePictureCheck::checkHead(file.head(), file.headIsWhole());
        if (!verdict.accepted())
            why = QStringLiteral("refused: ") + verdict.refusal;
        else if (verdict.size.isValid())
            size = verdict.size;
    }
    if (why.isEmpty() && !size.isValid()) {
        const Result measured = decode(path, QSize(1, 1));
        size = measured.original;
        why = measured.failure;
    }
    if (failure)
        *failure = why;
    return size;
}
