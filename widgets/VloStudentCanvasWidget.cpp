#include "VloStudentCanvasWidget.h"

#include "StretchWidget.h"
#include "VelloCanvasWidget.h"
#include "VelloDeviceDefine.h"
#include "VloPreviewInfo.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The pen page, in pen units: x runs along its long side.
constexpr int kPageWidth = 22600;
constexpr int kPageHeight = 16650;
constexpr int kThumbSide = 425;
constexpr int kThumbShort = 313;
constexpr double kStudentPenWidth = 1.2;
} // namespace

VloStudentCanvasWidget::VloStudentCanvasWidget(int seat, QWidget* parent) : QWidget(parent), m_seat(seat)
{
    m_penDown = 0;
    init();
    setupUI();
    setupConnection();
    m_answerLabel->hide();
    m_prevPageButton->hide();
    m_pageLabel->hide();
    m_nextPageButton->hide();
    // Portrait, in the shape of the turned page: strokes drawn before the seat is first laid out
    // keep their place when the canvas takes the seat's size.
    QSize size(kThumbShort, kThumbSide);
    m_canvas->setCanvasSize(size);
}

VloStudentCanvasWidget::~VloStudentCanvasWidget() = default;

void VloStudentCanvasWidget::init()
{
    m_frame = new StretchWidget(this);
    m_canvas = new VelloCanvasWidget(VelloCanvasWidget::CANVAS_WINDOW_STUDENT, m_frame);
    m_canvas->setCurrentDeviceSize(kPageWidth, kPageHeight);
    // The page is shown a quarter turn round, its long side running down the seat.
    m_canvas->setCanvasDirection(CANVAS_DIRECTION_ROTATED);
    m_canvas->setPenStatus(PEN_MODE_PEN);
    m_canvas->setPenWidthF(kStudentPenWidth);

    m_tipLabel = new QLabel(tr("Number"), this);
    m_tipLabel->setObjectName(QStringLiteral("labelTip"));
    // Names come from class lists and answers from pens: plain text only.
    m_tipLabel->setTextFormat(Qt::PlainText);
    m_tipLabel->setAlignment(Qt::AlignCenter);

    m_prevPageButton = new QPushButton(m_frame);
    m_prevPageButton->setObjectName(QStringLiteral("buttonLeft"));
    m_pageLabel = new QLabel(QStringLiteral("1/1"), m_frame);
    m_pageLabel->setObjectName(QStringLiteral("labelPage"));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_nextPageButton = new QPushButton(m_frame);
    m_nextPageButton->setObjectName(QStringLiteral("buttonRight"));

    m_answerLabel = new QLabel(QStringLiteral("ABCD"), this);
    m_answerLabel->setObjectName(QStringLiteral("labelAnswer"));
    m_answerLabel->setTextFormat(Qt::PlainText);
    m_answerLabel->setAlignment(Qt::AlignCenter);
}

void VloStudentCanvasWidget::setupUI()
{
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/vlostudentcanvaswidget.qss")));

    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(0, 0, 0, 0);
    pageRow->setSpacing(30);
    pageRow->addStretch();
    pageRow->addWidget(m_prevPageButton);
    pageRow->addWidget(m_pageLabel);
    pageRow->addWidget(m_nextPageButton);
    pageRow->addStretch();

    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(0, 0, 0, 28);
    frameLayout->setSpacing(0);
    frameLayout->addStretch();
    frameLayout->addLayout(pageRow);

    auto* seatLayout = new QVBoxLayout(this);
    seatLayout->setContentsMargins(0, 20, 0, 0);
    seatLayout->setSpacing(0);
    seatLayout->addWidget(m_frame);
}

void VloStudentCanvasWidget::setupConnection()
{
    // The page buttons stay hidden and have no action; a seat shows one page.
}

void VloStudentCanvasWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_tipLabel->move(50, 0);
    m_tipLabel->setStyleSheet(QStringLiteral("font-size : 18px"));
    m_answerLabel->setStyleSheet(QStringLiteral("font-size : 120px"));
    // A seat that has not been laid out yet has no room for a canvas; squeezed to nothing, the
    // canvas would put every pen point on its edge. It keeps its size until the seat has one.
    QSize size = m_frame->size();
    if (!size.isEmpty())
        m_canvas->setCanvasSize(size);
    m_answerLabel->move((width() - m_answerLabel->width()) / 2,
                        (height() - m_answerLabel->height() - 20) / 2 + 20);
}

void VloStudentCanvasWidget::setTitle(int seat, const QString& name)
{
    m_tipLabel->setText(QStringLiteral("%1 %2").arg(seat + 1, 2, 10, QLatin1Char('0')).arg(name));
}

void VloStudentCanvasWidget::addImage(const QString& path)
{
    if (path.isEmpty())
        return;
    m_canvas->addImage(path, false, 0, 0);
    updateThumb();
}

void VloStudentCanvasWidget::addImage(const QPixmap& picture, const QString& path)
{
    if (path.isEmpty())
        return;
    m_canvas->addImage(picture, path, false, 0, 0);
    if (m_canvas->getItemCount() == 0)
        return;
    updateThumb();
}

bool VloStudentCanvasWidget::isExistPixmap() const
{
    return m_canvas->canvasExistImageItem();
}

int VloStudentCanvasWidget::getItemCount() const
{
    return m_canvas->getItemCount();
}

void VloStudentCanvasWidget::clearImage()
{
    m_canvas->clearImage();
}

void VloStudentCanvasWidget::setAnswer(const QString& text)
{
    m_answerLabel->setText(text);
    m_answerLabel->setVisible(!text.isEmpty());
}

void VloStudentCanvasWidget::onRecvData(const pen_info& sample)
{
    const QPointF point(sample.x, sample.y);
    const float width = static_cast<float>(m_canvas->penWidthF());
    if (sample.state != 0) {
        if (m_penDown == 0) {
            m_penDown = 1;
            m_canvas->beginDrawLine(point, width, 0);
        } else {
            m_canvas->doingDrawLine(point, width, 1);
        }
    } else if (m_penDown == 1) {
        m_penDown = 0;
        m_canvas->endDrawLine(1);
        updateThumb();
    }
}

void VloStudentCanvasWidget::setPenStatus(penMode mode)
{
    m_canvas->setPenStatus(mode);
}

void VloStudentCanvasWidget::save(const QString& folder)
{
    const QString path = QStringLiteral("%1/%2.jpg").arg(folder).arg(m_seat);
    // Like the thumbnail, the picture fits a square: here the side is the seat's height.
    m_canvas->getCanvasPixmap(height(), width()).save(path);
}

void VloStudentCanvasWidget::clear()
{
    m_canvas->clearPalette();
}

void VloStudentCanvasWidget::updateThumb()
{
    // A seat outside the wall has no place in the preview store.
    if (m_seat < 0 || m_seat >= VloPreviewInfo::kSeatCount)
        return;
    VloPreviewInfo::instance()->m_images[m_seat] =
        m_canvas->getCanvasPixmap(kThumbSide, kThumbShort).toImage();
    emit sigUpdateThumb();
}
