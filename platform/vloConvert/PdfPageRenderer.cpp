#include "PdfPageRenderer.h"

#include <QImage>
#include <QSaveFile>

#include <poppler-qt5.h>

#include <memory>

namespace {
constexpr int kJpegQuality = 90;
} // namespace

PdfPageRenderer::Result PdfPageRenderer::render(const QString& pdfPath, const QString& outDir,
                                                const std::function<void(int)>& pagesKnown,
                                                const std::function<void(int)>& pageDone)
{
    std::unique_ptr<Poppler::Document> document(Poppler::Document::load(pdfPath));
    if (!document || document->isLocked())
        return Result::Unreadable;
    const int count = document->numPages();
    if (count <= 0)
        return Result::Empty;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);

    pagesKnown(count);
    for (int i = 0; i < count; ++i) {
        const int number = i + 1;
        std::unique_ptr<Poppler::Page> page(document->page(i));
        QImage image = page ? page->renderToImage(kDpi, kDpi) : QImage();
        // The picture is announced as soon as its name exists, so it must never be seen half
        // written: it is written aside and renamed into place.
        QSaveFile file(outDir + QLatin1Char('/') + QString::number(number) + QStringLiteral(".jpg"));
        if (image.isNull() || !file.open(QIODevice::WriteOnly) ||
            !image.convertToFormat(QImage::Format_RGB32).save(&file, "JPG", kJpegQuality) || !file.commit()) {
            m_failedPage = number;
            return Result::WriteFailed;
        }
        pageDone(number);
    }
    return Result::Done;
}
