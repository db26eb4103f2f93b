/*
 * Asks for a decision about a writing record and keeps the answer as a name and an index for the
 * caller to read afterwards. Each of the three buttons stores its index and then ends the dialog;
 * only a save also replaces the name. Since cancel and retain both end as rejected, the dialog's
 * result code alone does not tell them apart: getIndex does.
 */
#include "VloNameDlg.h"

#include "CVloMessagebox.h"
#include "QssWidget.h"
#include "TitleBar.h"
#include "VloToolDialogFrame.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The name is stored before init runs, because init fills the edit field from it.
VloNameDlg::VloNameDlg(const QString& name, QWidget* parent) : VloToolWindow(parent), m_name(name)
{
    init();
    setupUI();
    setupConnection();
}

VloNameDlg::~VloNameDlg() = default;

QString VloNameDlg::getName()
{
    return m_name;
}

int VloNameDlg::getIndex()
{
    return m_index;
}

void VloNameDlg::init()
{
    m_titleBar = VloToolDialogFrame::addCaption(*this, tr("save"));

    m_firstLine = new QLabel(tr("Do you want to keep this writing record"), this);
    m_firstLine->setObjectName(QStringLiteral("labelStatic"));
    m_secondLine = new QLabel(tr("You can choose to save this record or delete this record. You can't skip "
                                 "this window for other operations"),
                              this);
    m_secondLine->setObjectName(QStringLiteral("labelStatic2"));
    m_secondLine->setWordWrap(true);
    m_nameCaption = new QLabel(tr("rename"), this);
    m_nameCaption->setObjectName(QStringLiteral("labelStaticName"));

    m_nameEdit = new QLineEdit(m_name, this);
    // This also cuts a longer proposed name to 32 characters in the field, while m_name keeps it
    // whole until a save.
    m_nameEdit->setMaxLength(kMaxNameLength);

    m_saveBtn = new QPushButton(tr("Save"), this);
    m_saveBtn->setObjectName(QStringLiteral("pushButtonSave"));
    m_cancelBtn = new QPushButton(tr("Cancel"), this);
    m_cancelBtn->setObjectName(QStringLiteral("pushButtonCancel"));
    m_retainBtn = new QPushButton(tr("Retain"), this);
    m_retainBtn->setObjectName(QStringLiteral("pushButtonRetain"));
}

void VloNameDlg::setupUI()
{
    QssWidget* background = VloToolDialogFrame::install(this, QStringLiteral(":/qss/vlonamedlg.qss"));

    QHBoxLayout* nameRow = VloToolDialogFrame::row(10, {m_nameCaption, m_nameEdit});
    QHBoxLayout* buttonRow =
        VloToolDialogFrame::row(10, {m_retainBtn, VloToolDialogFrame::kStretch, m_cancelBtn, m_saveBtn});

    auto* content = new QVBoxLayout;
    content->setContentsMargins(20, 20, 20, 20);
    content->setSpacing(12);
    content->addWidget(m_firstLine);
    content->addWidget(m_secondLine);
    // The stretches above and below the name row share the spare height, which holds the row
    // midway between the text and the buttons.
    content->addStretch();
    content->addLayout(nameRow);
    content->addStretch();
    content->addLayout(buttonRow);
    VloToolDialogFrame::stack(background, m_titleBar, content);
}

void VloNameDlg::setupConnection()
{
    connect(m_saveBtn, &QPushButton::clicked, this, &VloNameDlg::onSave);
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] {
        // Written before reject(), which emits the finished signals: a receiver may already ask
        // for the index.
        m_index = IndexCancel;
        reject();
    });
    connect(m_retainBtn, &QPushButton::clicked, this, [this] {
        m_index = IndexRetain;
        reject();
    });
}

void VloNameDlg::onSave()
{
    // Every blank goes, the wide blank of Chinese input too.
    QString name;
    // Blanks inside the name go as well as those at its ends: " Page 1 " becomes "Page1", and a
    // field of blanks alone counts as empty.
    for (const QChar c : m_nameEdit->text()) {
        if (!c.isSpace())
            name += c;
    }
    if (name.isEmpty()) {
        CVloMessagebox::warning(tr("title"), tr("Please input name!"), QMessageBox::Ok, QMessageBox::Ok,
                                nullptr);
        // Leaves the dialog open with the name and index unchanged, so the user can type again.
        return;
    }
    m_name = name;
    m_index = IndexSave;
    accept();
}
