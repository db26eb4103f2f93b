/*
 * Turns a path into a scaled picture or a declared size, keeping the cheap header check in the
 * calling process and the decoding in a pooled one. Both decode and size open a VloPictureFile and
 * judge its head with VloPagePictureCheck; only decode goes on to borrow a decoder from the pool,
 * which reads on from the same open file. Each outcome ends up as a picture, a failure text or a
 * flag, never as an exception thrown here.
 */
#include "VloPictureDecoder.h"

#include "VloDecoderPool.h"
#include "VloDecoderProcess.h"
#include "VloPagePictureCheck.h"
#include "VloPictureFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// The prefix tells a file over the size limit ("refused: a file of more than 64 MB") from one that
// could not be opened or read.
QString openFailure(const VloPictureFile& file)
{
    return (file.isRefusal() ? QStringLiteral("refused: ") : QStringLiteral("not readable: ")) +
           file.errorString();
}

} // namespace

VloPictureDecoder::VloPictureDecoder() : VloPictureDecoder(VloDecoderLimits::fromEnvironment()) {}

VloPictureDecoder::VloPictureDecoder(const VloDecoderLimits& limits)
    : m_pool(VloDecoderPool::shared()), m_limits(limits)
{
}

VloPictureDecoder::VloPictureDecoder(VloDecoderPool& pool, const VloDecoderLimits& limits)
    : m_pool(pool), m_limits(limits)
{
}

// Worked out on the first call and kept in a function-local static, whose initialisation C++
// guards against concurrent callers.
QString VloPictureDecoder::program()
{
    // The folder of /proc/self/exe, also before (or without) an application object.
    static const QString path =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() +
        QStringLiteral("/vloPictureDecoder");
    return path;
}

VloPictureDecoder::Result VloPictureDecoder::decode(const QString& path, const QSize& size,
                                                    const std::function<bool()>& cancelled,
                                                    const VloFileIdentity& expected) const
{
    Result result;
    // QSize counts as empty when either side is zero or less, so the sides sent to the decoder are
    // at least 1.
    if (size.isEmpty()) {
        result.failure = QStringLiteral("not decoded: an empty size was asked for");
        return result;
    }
    VloPictureFile file(path);
    if (!file.open()) {
        result.failure = openFailure(file);
        result.byChance = file.failedByChance();
        return result;
    }
    // The identity is that of the open descriptor, so a file put under the name after this
    // comparison is not the one decoded. An invalid `expected` skips the comparison.
    if (expected.isValid() && file.identity() != expected) {
        result.otherFile = true;
        return result;
    }
    // The cheap check first: what it refuses costs no decoder.
    const VloPagePictureCheck::Verdict verdict =
        VloPagePictureCheck::checkHead(file.head(), file.headIsWhole());
    if (!verdict.accepted()) {
        result.failure = QStringLiteral("refused: ") + verdict.refusal;
        return result;
    }
    // The callback reports through `result`, captured by reference. A run that failed still counts
    // as run; only a false return from the pool itself is turned into a cancellation below.
    const bool ran = m_pool.with(
        [&](VloDecoderProcess& decoder) {
            if (!decoder.run(file, verdict.format, size, m_limits, cancelled)) {
                result.cancelled = decoder.wasCancelled();
                result.failure = decoder.failure();
                result.byChance = decoder.failedByChance();
                return;
            }
            // The decoder checks the same bytes again: it must see the size the check saw.
            if (verdict.size.isValid() && decoder.reply().original() != verdict.size) {
                // A JPEG whose frame lies past the head has no valid size in its verdict; it skips
                // this comparison and takes the decoder's word for the original size.
                result.failure =
                    QStringLiteral("not decoded: malformed reply: a picture of %1 x %2, not %3 x %4")
                        .arg(decoder.reply().original().width())
                        .arg(decoder.reply().original().height())
                        .arg(verdict.size.width())
                        .arg(verdict.size.height());
                return;
            }
            result.image = decoder.reply().image();
            result.original = decoder.reply().original();
        },
        cancelled);
    if (!ran)
        result.cancelled = true;
    return result;
}

QSize VloPictureDecoder::size(const QString& path, QString* failure, bool* byChance) const
{
    VloPictureFile file(path);
    QString why;
    QSize size;
    if (!file.open()) {
        why = openFailure(file);
    } else {
        VloPagePictureCheck::Verdict verdict =
            VloPagePictureCheck::checkHead(file.head(), file.headIsWhole());
        // A JPEG whose frame lies beyond the head: its segments are walked on through the file.
        if (verdict.accepted() && !verdict.size.isValid()) {
            // Counts the head bytes already handed over. The walk starts at the file's first byte,
            // but the descriptor already stands behind the head, so the head is replayed first:
            // with 262144 bytes kept, `at` 262000 and `max` 1000, the last 144 come from memory
            // and the next call reads the file.
            qint64 at = 0;
            verdict = VloPagePictureCheck::checkJpegFrame([&file, &at](char* data, qint64 max) -> qint64 {
                const QByteArray& head = file.head();
                if (at < head.size()) {
                    const qint64 step = std::min<qint64>(max, head.size() - at);
                    std::memcpy(data, head.constData() + at, size_t(step));
                    at += step;
                    return step;
                }
                // The check expects 0 at the end and knows no negative count; an error becomes an
                // end here and stays in the file's errorString().
                return std::max<qint64>(file.readNext(data, max), 0);
            });
        }
        // Asked before the verdict, since a read error looks like a cut-short JPEG to the check
        // and would otherwise be reported as the picture's refusal.
        if (!file.errorString().isEmpty())
            why = openFailure(file);
        else if (!verdict.accepted())
            why = QStringLiteral("refused: ") + verdict.refusal;
        else
            size = verdict.size;
    }
    if (failure)
        *failure = why;
    if (byChance)
        *byChance = file.failedByChance();
    return size;
}
