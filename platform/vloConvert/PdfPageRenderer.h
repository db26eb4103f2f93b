#pragma once

#include <QString>

#include <functional>

// Renders every page of a PDF into "1.jpg", "2.jpg", ... in a folder with Poppler.
class PdfPageRenderer
{
public:
    enum class Result
    {
        Done,
        Unreadable,
        Empty,
        WriteFailed
    };

    // Resolution of the page pictures: A4 gives 1240 x 1754 pixels.
    static constexpr double kDpi = 150.0;

    // pagesKnown gets the page count before the first page is rendered, pageDone each page's
    // number (from 1) right after its picture is complete on disk.
    Result render(const QString& pdfPath, const QString& outDir, const std::function<void(int)>& pagesKnown,
                  const std::function<void(int)>& pageDone);
    // The number of the page that could not be written, after WriteFailed.
    int failedPage() const { return m_failedPage; }

private:
    int m_failedPage = 0;
};
