/*
 * Shows an answer between two fixed labels and lets the user accept or reject the dialog. The
 * constructor stores the answer, then works in a fixed order: the widgets are created, laid out
 * inside the frame from VloToolDialogFrame, and the buttons connected. Layout and connections use
 * the pointers set by the first step, so moving either ahead of it would hand them null pointers.
 */
#include "VloAnswerDlg.h"

#include "QssWidget.h"
#include "TitleBar.h"
#include "VloToolDialogFrame.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VloAnswerDlg::VloAnswerDlg(const QString& answer, QWidget* parent) : VloToolWindow(parent), m_answer(answer)
{
    init();
    setupUI();
    setupConnection();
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
    // Set explicitly because a QLabel by default guesses from the text whether it is rich.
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

    QWidget* const stretch = VloToolDialogFrame::kStretch;
    QHBoxLayout* textRow =
        VloToolDialogFrame::row(10, {m_congratulations, m_answerLabel, m_getToAnswer, stretch});
    QHBoxLayout* buttonRow = VloToolDialogFrame::row(20, {stretch, m_okBtn, m_cancelBtn});

    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 15, 20, 20);
    content->setSpacing(0);
    content->addLayout(textRow);
    // The equal stretches above and below the picture share the spare height, which keeps it
    // midway between the text row and the button row.
    content->addStretch();
    content->addWidget(m_image, 0, Qt::AlignHCenter);
    content->addStretch();
    content->addLayout(buttonRow);
    VloToolDialogFrame::stack(background, m_titleBar, content);
}

void VloAnswerDlg::setupConnection()
{
    connect(m_okBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}
