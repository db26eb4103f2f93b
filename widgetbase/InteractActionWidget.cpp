/*
 * Lays out four checkable buttons for activities that exclude each other: while one runs, its
 * button alone stays enabled and stops it. The constructor creates the buttons, marks the one that
 * matches the start status and lets applyStatus lock the rest. A click changes the button's own
 * look first, then the enabled state of all four, and emits the matching signal last, so listeners
 * meet a panel that is up to date.
 */
#include "InteractActionWidget.h"

#include "ToolBarButton.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const int kIdle = 1;
const int kVote = 2;
const int kWrite = 3;
const int kSelect = 6;
const int kAnswer = 7;

QLabel* separator()
{
    auto* label = new QLabel;
    label->setObjectName("sparator");
    return label;
}

} // namespace

InteractActionWidget::InteractActionWidget(int status, QWidget* parent) : QssWidget(parent)
{
    setStyleSheet(ReadAllText(":/qss/interactaction.qss"));
    auto* title = new QLabel(tr("interact"));
    title->setObjectName("pTitleLabel");

    struct ButtonLook
    {
        // A reference to the member pointer, so the loop below fills m_pWriteBtn and the others,
        // which hold no valid value before it.
        ToolBarButton*& button;
        QString text;
        const char* name;
        const char* image;
    } looks[] = {
        {m_pWriteBtn, tr("write"), "pWriteBtn", ":/images/handwritten.png"},
        {m_pSelectBtn, tr("select"), "pSelectBtn", ":/images/select.png"},
        {m_pVoteBtn, tr("vote"), "pVoteBtn", ":/images/vote.png"},
        {m_pAnswerBtn, tr("answer"), "pAnswerBtn", ":/images/raise.png"},
    };
    for (ButtonLook& s : looks) {
        s.button = new ToolBarButton(s.text, nullptr);
        s.button->setObjectName(s.name);
        s.button->setImage(s.image);
        s.button->setCheckable(true);
        s.button->setTextColor(Qt::black);
    }

    // The running activity's button offers to stop it.
    struct Running
    {
        int status;
        ToolBarButton* button;
        QString stopText;
        QString startText;
        void (InteractActionWidget::*signal)(bool);
    };
    // Copies the button pointers, so it has to come after the loop that creates them.
    const Running buttons[] = {
        {kWrite, m_pWriteBtn, tr("stop write"), tr("write"), &InteractActionWidget::sigClickedWrite},
        {kSelect, m_pSelectBtn, tr("stop select"), tr("select"), &InteractActionWidget::sigClickedMulitVote},
        {kVote, m_pVoteBtn, tr("stop vote"), tr("vote"), &InteractActionWidget::sigClickedVote},
        {kAnswer, m_pAnswerBtn, tr("stop answer"), tr("answer"), &InteractActionWidget::sigClickedAnswer},
    };
    for (const Running& r : buttons) {
        if (status == r.status) {
            r.button->setButtonText(r.stopText);
            r.button->setTextColor(Qt::white);
            // setChecked does not emit clicked, so showing a running activity sends no signal.
            r.button->setChecked(true);
        }
        // r is captured by value because the array is gone once the constructor returns. From
        // idle, a click on vote shows "stop vote", applies status 2 and emits
        // sigClickedVote(true); the next click applies 1 and emits false.
        connect(r.button, &ToolBarButton::clicked, this, [this, r](bool checked) {
            r.button->setButtonText(checked ? r.stopText : r.startText);
            r.button->setTextColor(checked ? Qt::white : Qt::black);
            applyStatus(checked ? r.status : kIdle);
            emit(this->*r.signal)(checked);
        });
    }
    applyStatus(status);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_pWriteBtn);
    row->addWidget(separator());
    row->addWidget(m_pSelectBtn);
    row->addWidget(separator());
    row->addWidget(m_pVoteBtn);
    row->addWidget(separator());
    row->addWidget(m_pAnswerBtn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    // The parentless buttons and separators become children of this widget here.
    layout->addLayout(row);
}

InteractActionWidget::~InteractActionWidget() = default;

// Changes only which buttons are enabled; texts, colours and check marks stay as they are.
void InteractActionWidget::applyStatus(int status)
{
    bool write, select, vote, answer;
    switch (status) {
    case kIdle:
        write = select = vote = answer = true;
        break;
    case kVote:
        write = select = answer = false;
        vote = true;
        break;
    case kWrite:
        select = vote = answer = false;
        write = true;
        break;
    case kSelect:
        write = vote = answer = false;
        select = true;
        break;
    case kAnswer:
        write = select = vote = false;
        answer = true;
        break;
    default:
        // Has to return: the four flags are not set on this path.
        return;
    }
    m_pWriteBtn->setEnabled(write);
    m_pSelectBtn->setEnabled(select);
    m_pVoteBtn->setEnabled(vote);
    m_pAnswerBtn->setEnabled(answer);
}
