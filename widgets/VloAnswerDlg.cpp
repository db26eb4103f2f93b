#include "VloAnswerDlg.h"

#include "QssWidget.h"
#include "TitleBar.h"
#include "VloShadowFrame.h"
#include "VloToolDialogFrame.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VloAnswerDlg::VloAnswerDlg(const QString& answer, QWidget* parent) : QDialog(parent), m_answer(answer)
{
    // The window type stays a dialog, so that a parent never turns it into a child widget.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    init();
    setupUI();
    setupConnection();
    setContentsMargins(10, 10, 10, 10);
}

VloAnswerDlg::~VloAnswerDlg() = default;

void VloAnswerDlg::init()
{
    m_titleBar = VloToolDialogFrame::addCaption(*this, tr("answer"));

    m_okBtn = new QPushButton(tr("Ok"), this);
    m_okBtn->setObjectName(QStringLiteral("pushButtonOk"));
    m_cancelBtn = new QPushButton(tr("Cancel"), this);
    m_cancelBtn->setObjectName(QStringLiteral("pushButtonCancel"));
    m_congratulations = new QLabel(tr("Congratulations"), this);
    m_congratulations->setObjectName(QStringLiteral("labelStatic"));
    // Answers come from the pens: never rich text.
    m_answerLabel = new QLabel(this);
    m_answerLabel->setObjectName(QStringLiteral("labelTip"));
    m_answerLabel->setTextFormat(Qt::PlainText);
    m_answerLabel->setText(m_answer);
    m_getToAnswer = new QLabel(tr("get to answer"), this);
    m_getToAnswer->setObjectName(QStringLiteral("labelStatic"));
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("labelImage"));
}

void VloAnswerDlg::setupUI()
{
    QssWidget* background = VloToolDialogFrame::install(this, QStringLiteral(":/qss/vloanswerdlg.qss"));

    auto* textRow = new QHBoxLayout;
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(10);
    textRow->addWidget(m_congratulations);
    textRow->addWidget(m_answerLabel);
    textRow->addWidget(m_getToAnswer);
    textRow->addStretch();

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(20);
    buttonRow->addStretch();
    buttonRow->addWidget(m_okBtn);
    buttonRow->addWidget(m_cancelBtn);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 15, 20, 20);
    content->setSpacing(0);
    content->addLayout(textRow);
    content->addStretch();
    content->addWidget(m_image, 0, Qt::AlignHCenter);
    content->addStretch();
    content->addLayout(buttonRow);

    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(m_titleBar);
    inner->addLayout(content);
}

void VloAnswerDlg::setupConnection()
{
    connect(m_okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void VloAnswerDlg::setVisible(bool visible)
{
    if (visible && !isVisible())
        VloShadowFrame::prepare(this);
    QDialog::setVisible(visible);
}

void VloAnswerDlg::paintEvent(QPaintEvent* event)
{
    VloShadowFrame::paintBand(this);
    QDialog::paintEvent(event);
}
