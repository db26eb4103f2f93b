/*
 * Lets the user choose a class and a subject, import a class list, and leave with a result. The
 * constructor builds the widgets, lays them out and connects them in that order, then selects the
 * first class. onImport() and onGoClass() report a problem through warn() and leave the dialog
 * open; an accepted choice has its subjects written before the dialog closes. The order of the
 * subject rows matters beyond display, because subjectsToSave() recognises the teacher's own
 * subjects by their position.
 */
#include "VloClassSetWidget.h"

#include "CVloMessagebox.h"
#include "QssWidget.h"
#include "TitleBar.h"
#include "VloClassSetList.h"
#include "VloClassSetListDelegate.h"
#include "VloClassSetListModel.h"
#include "VloComboBox.h"
#include "VloImport.h"
#include "VloShadowFrame.h"
#include "VloSubjectFile.h"
#include "VloUtility.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The rows that are not the teacher's own: the temporary subject first, the built-ins last.
constexpr int kBuiltInSubjects = 5;
constexpr int kSubjectMaxLength = 10;
const QChar kSubjectSeparator = QLatin1Char(',');
const QLatin1String kCommandPrefix("vlo_");

bool isSupportedList(const QString& path)
{
    // Lower case first, so "LIST.CSV" passes. The .xlsx test needs its own length: the last four
    // characters of such a name are "xlsx" without the dot.
    const QString lower = path.toLower();
    return lower.right(4) == QLatin1String(".csv") || lower.right(4) == QLatin1String(".xls") ||
           lower.right(5) == QLatin1String(".xlsx");
}

} // namespace

VloClassSetWidget::VloClassSetWidget(QWidget* parent) : QDialog(parent)
{
    // The window type stays a dialog, so that a parent never turns it into a child widget.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    init();
    setupUI();
    setupConnection();
    setFixedSize(520, 348);
    setContentsMargins(10, 10, 10, 10);
    if (m_model->rowCount() > 0)
        m_pClassLst->setCurrentIndex(m_model->index(0, 0));
}

VloClassSetWidget::~VloClassSetWidget() = default;

int VloClassSetWidget::getSelectClassId()
{
    return m_selectClassId;
}

QString VloClassSetWidget::getSubject()
{
    return m_pCombobox->currentText();
}

void VloClassSetWidget::init()
{
    m_titleBar = new TitleBar(
        *this, TitleBar::TitleBarFlag(TitleBar::TITLEBAR_LEFT_TITLE | TitleBar::TITLEBAR_CLOSE), 0);
    m_titleBar->setLeftTitle(tr("classSet"));
    m_titleBar->setFixedHeight(40);

    m_model = new VloClassSetListModel(this);
    m_delegate = new VloClassSetListDelegate(this);
    // Created without a parent; adding it to the layout in setupUI() gives it one.
    m_pClassLst = new VloClassSetList;
    m_pClassLst->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pClassLst->setMouseTracking(true);
    m_pClassLst->setModel(m_model);
    m_pClassLst->setViewMode(QListView::ListMode);
    m_pClassLst->setItemDelegate(m_delegate);
    m_pClassLst->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pClassLst->setObjectName(QStringLiteral("m_pClassLst"));

    m_pImportBtn = new QPushButton(tr("importclass"), this);
    m_pImportBtn->setObjectName(QStringLiteral("m_pImportBtn"));
    m_pExitBtn = new QPushButton(tr("Exit"), this);
    m_pExitBtn->setObjectName(QStringLiteral("m_pExitBtn"));
    m_pGoClass = new QPushButton(tr("GoClass"), this);
    m_pGoClass->setObjectName(QStringLiteral("m_pGoClass"));

    m_pCombobox = new VloComboBox(this);
    m_pCombobox->setEditable(true);
    m_pCombobox->setObjectName(QStringLiteral("m_pCombobox"));
    // subjectsToSave() relies on this order: one temporary row, then the teacher's own, then the
    // five built-ins. Another built-in here needs kBuiltInSubjects raised as well.
    m_pCombobox->addItemWidget(tr("Temp"), false);
    for (const QString& own : VloSubjectFile::read())
        m_pCombobox->addItemWidget(own, true);
    for (const QString& builtIn : {tr("Chinese"), tr("Maths"), tr("English"), tr("Physics"), tr("Chemistry")})
        m_pCombobox->addItemWidget(builtIn, false);
    // No subject is preselected, so the box shows its placeholder until the user chooses or types
    // one.
    m_pCombobox->setCurrentIndex(-1);
    m_pCombobox->lineEdit()->setMaxLength(kSubjectMaxLength);
    m_pCombobox->lineEdit()->setPlaceholderText(tr("Tip"));
}

void VloClassSetWidget::setupUI()
{
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/vloclassetwidget.qss")));

    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(20, 0, 20, 0);
    bottomRow->setSpacing(10);
    bottomRow->addWidget(m_pImportBtn);
    bottomRow->addWidget(m_pCombobox);
    bottomRow->addStretch();
    bottomRow->addWidget(m_pExitBtn);
    bottomRow->addWidget(m_pGoClass);

    auto* background = new QssWidget;
    background->setObjectName(QStringLiteral("pBackWidget"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(background);

    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 20);
    inner->setSpacing(20);
    inner->addWidget(m_titleBar);
    inner->addWidget(m_pClassLst);
    inner->addLayout(bottomRow);
}

void VloClassSetWidget::setupConnection()
{
    connect(m_pImportBtn, &QPushButton::clicked, this, &VloClassSetWidget::onImport);
    // A result of its own keeps Exit distinct from a rejected dialog, which returns 0.
    connect(m_pExitBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::Cancel); });
    connect(m_pGoClass, &QPushButton::clicked, this, &VloClassSetWidget::onGoClass);
}

void VloClassSetWidget::setVisible(bool visible)
{
    if (visible && !isVisible())
        VloShadowFrame::prepare(this);
    QDialog::setVisible(visible);
}

void VloClassSetWidget::paintEvent(QPaintEvent* event)
{
    VloShadowFrame::paintBand(this);
    QWidget::paintEvent(event);
}

void VloClassSetWidget::onImport()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(),
                                                      tr("excel Files (*.csv *.xls *.xlsx)"));
    if (path.isEmpty())
        return;
    // The file dialog's filter does not rule out a typed name with another ending, hence this
    // check.
    if (!isSupportedList(path)) {
        warn(tr("not support ext!"));
        return;
    }
    // baseName() stops at the first dot: "7a.autumn.csv" is imported under the name "7a".
    if (!VloImport::instance()->import(path, QFileInfo(path).baseName())) {
        const bool csv = path.toLower().right(4) == QLatin1String(".csv");
        warn(csv ? tr("import class fail!") : tr("not support ext!"));
        return;
    }
    m_model->reset();
    // Selects the last row, which relies on the import adding its class at the end; with 4 rows
    // that is row 3.
    const int rows = m_model->rowCount();
    if (rows > 0)
        m_pClassLst->setCurrentIndex(m_model->index(rows - 1, 0));
}

void VloClassSetWidget::onGoClass()
{
    m_selectClassId = m_pClassLst->selectedClassId();
    // 0 is a valid id, the temporary class; a negative one means that no row is selected.
    if (m_selectClassId < 0) {
        warn(tr("No class classes selected"));
        return;
    }
    const QString subject = m_pCombobox->currentText();
    // Trimming serves the emptiness test alone: a subject of blanks is refused, while other text
    // is passed on with its blanks.
    if (subject.trimmed().isEmpty() || subject == tr("Tip")) {
        warn(tr("Tip"));
        return;
    }
    // The file joins the subjects with ",": such a subject would come back as several.
    if (subject.contains(kSubjectSeparator)) {
        warn(tr("A subject cannot contain \",\""));
        return;
    }
    // The interaction program would take the word for a command of the classroom program's.
    if (subject.contains(kCommandPrefix, Qt::CaseInsensitive)) {
        warn(tr("A subject cannot contain \"vlo_\""));
        return;
    }
    VloSubjectFile::write(subjectsToSave(subject));
    accept();
}

// Collects the non-empty rows between the temporary subject and the built-ins. With the rows Temp,
// Art, Music and five built-ins, count() is 8 and rows 1 and 2 are taken. A typed "Drama" gives
// Drama, Art, Music; choosing Maths gives Art, Music, since the listed test covers the temporary
// and built-in rows too.
QStringList VloClassSetWidget::subjectsToSave(const QString& subject) const
{
    QStringList own;
    bool listed = false;
    const int rows = m_pCombobox->count();
    for (int row = 0; row < rows; ++row) {
        const QString text = m_pCombobox->rowText(row);
        // The comparison is exact, so a subject differing in case alone counts as new.
        listed = listed || text == subject;
        if (row >= 1 && row < rows - kBuiltInSubjects && !text.isEmpty())
            own << text;
    }
    if (!listed)
        own.prepend(subject);
    return own;
}

void VloClassSetWidget::warn(const QString& text)
{
    CVloMessagebox::warning(tr("title"), text, QMessageBox::Ok, QMessageBox::Ok, nullptr);
}
