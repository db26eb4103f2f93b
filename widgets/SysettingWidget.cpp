/*
 * Shows the system settings and turns the teacher's changes into signals and a stored setting. The
 * constructor creates the widgets, lays them out, connects them and only then fills in values.
 * setDeviceInfo() and onDeviceOut() change the stored receiver numbers together with the fields.
 * The edit button switches between typing and saving; a save compares the fields with the stored
 * numbers and emits sigSetDeviceNum() when they differ and the device number is acceptable. The
 * student list choice is written to the settings at once.
 */
#include "SysettingWidget.h"

#include "CVloMessagebox.h"
#include "QssWidget.h"
#include "TitleBar.h"
#include "VelloDeviceDefine.h"
#include "VloAppSettings.h"
#include "VloShadowFrame.h"
#include "VloUpdateDownload.h"
#include "VloUtility.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QString kReadOnlyLook = QStringLiteral("background:#e1e1e1;");
const QString kEditingLook = QStringLiteral("background:white;");
const QString kStuListKey = QStringLiteral("StuList");
// These values are stored under the StuList key, so changing them would change the meaning of
// settings already saved.
constexpr int kFullScreen = 0;
constexpr int kHalfScreen = 1;
constexpr int kMinDeviceNum = 1;
constexpr int kMaxDeviceNum = 60;

int fieldValue(const QLineEdit* field)
{
    // An emptied field counts as 0.
    return field->text().toInt(nullptr, 10);
}

// The layout has no parent yet; the layout it is added to takes ownership.
QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// A device number of 0 marks that number as not editable. init() must run before setupUI() and
// setupConnection(), which use the widgets it creates.
SysettingWidget::SysettingWidget(int customId, int classNum, int deviceNum, const QString& firmware,
                                 bool updateAvailable, QWidget* parent)
    : QDialog(parent), m_deviceNumEditable(deviceNum != 0), m_customId(customId), m_classNum(classNum),
      m_deviceNum(deviceNum)
{
    // The window type stays a dialog, so that a parent never turns it into a child widget.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    init();
    setupUI();
    setupConnection();

    m_classNumEdit->setText(QString::number(m_classNum));
    m_deviceNumEdit->setText(QString::number(m_deviceNum));
    showReadOnly();
    m_editBtn->setChecked(false);
    // Keeps the background widget 10 units inside the dialog's edge.
    setContentsMargins(10, 10, 10, 10);

    // Checking from code emits no clicked(), so nothing is written back here.
    if (VloAppSettings::value(kStuListKey).toInt() == kFullScreen)
        m_fullScreenBtn->setChecked(true);
    else
        m_halfScreenBtn->setChecked(true);

    m_updateBtn->setVisible(updateAvailable);
    m_firmwareVersion->setText(firmware);
    m_softwareVersion->setText(QStringLiteral(VLO_SOFTWARE_VERSION));
    // An empty firmware text stands for no receiver, so the button stays hidden until
    // setDeviceInfo() shows it.
    m_editBtn->setVisible(!firmware.isEmpty());
}

SysettingWidget::~SysettingWidget() = default;

void SysettingWidget::init()
{
    m_titleBar = new TitleBar(
        *this, TitleBar::TitleBarFlag(TitleBar::TITLEBAR_LEFT_TITLE | TitleBar::TITLEBAR_CLOSE), 0);
    m_titleBar->setLeftTitle(tr("SystemSet"));
    m_titleBar->setFixedHeight(40);

    m_classNumLabel = new QLabel(tr("gatewayNum:"), this);
    m_deviceNumLabel = new QLabel(tr("deviceNum:"), this);
    m_deviceVersionLabel = new QLabel(tr("gatewayUp:"), this);
    // Firmware texts come from the receiver: never rich text.
    m_firmwareVersion = new QLabel(this);
    m_firmwareVersion->setTextFormat(Qt::PlainText);
    m_softwareVersionLabel = new QLabel(tr("softwarUp:"), this);
    m_softwareVersion = new QLabel(this);
    m_stuListLabel = new QLabel(tr("Screen Set:"), this);
    m_aboutLabel = new QLabel(tr("Vellopen smart pen classroom"), this);

    // The class number is a byte of the receiver: three digits up to 255, so that a save never
    // sends a shortened number.
    m_classNumEdit = new QLineEdit(this);
    m_classNumEdit->setMaxLength(3);
    // The last alternative allows 0 to 99 without a leading zero, so 256 and 007 can't be typed;
    // the field can still be emptied.
    m_classNumEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9]")), m_classNumEdit));
    m_deviceNumEdit = new QLineEdit(this);
    m_deviceNumEdit->setMaxLength(2);
    // Two digits allow 0 to 99; the range of 1 to 60 is checked in saveNumbers().
    m_deviceNumEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+")), m_deviceNumEdit));

    m_editBtn = new QPushButton(tr("Edit"), this);
    // The checked state is the edit mode, which clicked() hands to slotEditBtnClicked().
    m_editBtn->setCheckable(true);
    m_deviceTip = new QLabel(this);
    m_updateBtn = new QPushButton(tr("Update"), this);

    m_fullScreenBtn = new QPushButton(tr("fullScreen"), this);
    m_halfScreenBtn = new QPushButton(tr("halfScreen"), this);
    // A button group is exclusive by default, so checking one button unchecks the other.
    m_stuListGroup = new QButtonGroup(this);
    for (QPushButton* button : {m_fullScreenBtn, m_halfScreenBtn}) {
        button->setObjectName(QStringLiteral("m_langBtn"));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        m_stuListGroup->addButton(button);
    }
    m_screenTip = new QLabel(this);

    // The loop variable is a reference to the pointer, so the array itself is filled for setupUI()
    // to use.
    for (QLabel*& separator : m_separators) {
        separator = new QLabel(this);
        separator->setObjectName(QStringLiteral("m_labelSplitero"));
    }
}

void SysettingWidget::setupUI()
{
    // Set on the dialog, so the rules reach its child widgets too.
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/sysettingwidget.qss")));

    QHBoxLayout* classRow = row(0);
    classRow->addWidget(m_classNumLabel);
    classRow->addWidget(m_classNumEdit);
    classRow->addStretch();

    QHBoxLayout* deviceRow = row(0);
    deviceRow->addWidget(m_deviceNumLabel);
    deviceRow->addWidget(m_deviceNumEdit);
    deviceRow->addSpacing(20);
    deviceRow->addWidget(m_editBtn);
    deviceRow->addSpacing(20);
    deviceRow->addWidget(m_deviceTip);
    deviceRow->addStretch();

    QHBoxLayout* stuListRow = row(0);
    stuListRow->addWidget(m_stuListLabel);
    stuListRow->addWidget(m_fullScreenBtn);
    stuListRow->addSpacing(20);
    stuListRow->addWidget(m_halfScreenBtn);
    stuListRow->addSpacing(20);
    stuListRow->addWidget(m_screenTip);
    stuListRow->addStretch();

    QHBoxLayout* firmwareRow = row(20);
    firmwareRow->addWidget(m_deviceVersionLabel);
    firmwareRow->addWidget(m_firmwareVersion);
    firmwareRow->addStretch();

    QHBoxLayout* softwareRow = row(20);
    softwareRow->addWidget(m_softwareVersionLabel);
    softwareRow->addWidget(m_softwareVersion);
    softwareRow->addWidget(m_updateBtn);
    softwareRow->addStretch();

    QHBoxLayout* aboutRow = row(0);
    aboutRow->addWidget(m_aboutLabel);
    aboutRow->addStretch();

    auto* topBlock = new QVBoxLayout;
    topBlock->setContentsMargins(0, 0, 0, 0);
    topBlock->setSpacing(35);
    topBlock->addLayout(classRow);
    topBlock->addLayout(deviceRow);

    auto* mainBlock = new QVBoxLayout;
    mainBlock->setContentsMargins(20, 20, 20, 27);
    mainBlock->setSpacing(20);
    mainBlock->addLayout(topBlock);
    mainBlock->addWidget(m_separators[0]);
    mainBlock->addLayout(stuListRow);
    mainBlock->addWidget(m_separators[1]);
    mainBlock->addLayout(firmwareRow);
    mainBlock->addWidget(m_separators[2]);
    mainBlock->addLayout(softwareRow);
    mainBlock->addWidget(m_separators[3]);
    mainBlock->addLayout(aboutRow);

    // Created without a parent; adding it to outer hands it to the dialog. Adding mainBlock to
    // inner then moves the labels, fields and buttons from the dialog to this background.
    auto* background = new QssWidget;
    background->setObjectName(QStringLiteral("pSystemSetBackWidget"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(background);
    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(m_titleBar);
    inner->addLayout(mainBlock);
}

void SysettingWidget::setupConnection()
{
    connect(m_editBtn, &QPushButton::clicked, this, &SysettingWidget::slotEditBtnClicked);
    connect(m_fullScreenBtn, &QPushButton::clicked, this,
            [this](bool checked) { onStudentList(checked, kFullScreen); });
    connect(m_halfScreenBtn, &QPushButton::clicked, this,
            [this](bool checked) { onStudentList(checked, kHalfScreen); });
    connect(m_updateBtn, &QPushButton::clicked, this, &SysettingWidget::onUpdate);
}

// The stored numbers are the baseline that saveNumbers() compares with, so they and the fields are
// set together. A device number of 0 keeps the device field locked at the next edit.
void SysettingWidget::setDeviceInfo(int customId, int classNum, int deviceNum, const QString& firmware)
{
    m_customId = customId;
    m_classNum = classNum;
    m_deviceNum = deviceNum;
    m_deviceNumEditable = deviceNum != 0;
    m_classNumEdit->setText(QString::number(classNum));
    m_deviceNumEdit->setText(QString::number(deviceNum));
    m_firmwareVersion->setText(firmware);
    m_editBtn->show();
}

// Clearing the firmware text also stops a save, because saveNumbers() takes an empty one as no
// receiver.
void SysettingWidget::onDeviceOut()
{
    m_customId = 0;
    m_classNum = 0;
    m_deviceNum = 0;
    m_classNumEdit->clear();
    m_deviceNumEdit->clear();
    m_firmwareVersion->clear();
    m_editBtn->hide();
    update();
}

// The stored numbers stay as they are, so a later save compares these fields with the numbers held
// before this call.
void SysettingWidget::onDeviceInfo(const st_device_info& info)
{
    m_classNumEdit->setText(QString::number(info.classid));
    m_deviceNumEdit->setText(QString::number(info.deviceid));
    m_firmwareVersion->setText(QStringLiteral("%1.%2.%3.%4")
                                   .arg(info.version[0])
                                   .arg(info.version[1])
                                   .arg(info.version[2])
                                   .arg(info.version[3]));
}

void SysettingWidget::showTip()
{
    m_screenTip->setText(tr("please reboot"));
}

// The button has already switched when this runs: checked is its new state.
void SysettingWidget::slotEditBtnClicked(bool checked)
{
    m_classNumEdit->setEnabled(checked);
    if (m_deviceNumEditable)
        m_deviceNumEdit->setEnabled(checked);
    if (checked) {
        m_classNumEdit->setStyleSheet(kEditingLook);
        if (m_deviceNumEditable)
            m_deviceNumEdit->setStyleSheet(kEditingLook);
        m_editBtn->setText(tr("Save"));
        return;
    }
    // The fields are locked first, since saveNumbers() may open a message box; a disabled field's
    // text can still be read.
    showReadOnly();
    saveNumbers();
}

void SysettingWidget::showReadOnly()
{
    m_classNumEdit->setEnabled(false);
    m_deviceNumEdit->setEnabled(false);
    m_classNumEdit->setStyleSheet(kReadOnlyLook);
    m_deviceNumEdit->setStyleSheet(kReadOnlyLook);
    m_editBtn->setText(tr("Edit"));
}

void SysettingWidget::saveNumbers()
{
    // Without a receiver there is nothing to compare or send.
    if (m_firmwareVersion->text().isEmpty())
        return;
    const int classNum = fieldValue(m_classNumEdit);
    const int deviceNum = fieldValue(m_deviceNumEdit);
    // With a fixed device number only the class number decides whether to send; the device number
    // goes along without a range check.
    if (!m_deviceNumEditable) {
        if (classNum == m_classNum)
            return;
        emit sigSetDeviceNum(m_customId, classNum, deviceNum);
        m_deviceTip->setText(tr("please reboot"));
        return;
    }
    if (classNum == m_classNum && deviceNum == m_deviceNum)
        return;
    // Emitting does not update the stored numbers; they change in setDeviceInfo() or
    // onDeviceOut().
    if (deviceNum >= kMinDeviceNum && deviceNum <= kMaxDeviceNum) {
        emit sigSetDeviceNum(m_customId, classNum, deviceNum);
        m_deviceTip->setText(tr("please reboot"));
        return;
    }
    // Reached for 61, or for an emptied field, which counts as 0. Nothing is sent, and the device
    // field goes back to the stored number.
    m_deviceNumEdit->setText(QString::number(m_deviceNum));
    CVloMessagebox::warning(tr("title"), tr("device num 1-60"), QMessageBox::Ok, QMessageBox::Ok, nullptr);
}

void SysettingWidget::onStudentList(bool checked, int value)
{
    if (!checked)
        return;
    // Saved before the signal goes out, so a slot that reads the setting finds the new value.
    VloAppSettings::setValue(kStuListKey, value);
    emit sigChangedStuList(value == kHalfScreen);
}

void SysettingWidget::onUpdate()
{
    // An invalid URL is dropped without a message; a valid one goes to the desktop's own handler.
    const QUrl url = VloUpdateDownload::downloadUrl();
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void SysettingWidget::setVisible(bool visible)
{
    // Tested before the base call, which makes isVisible() true, so showing an already open dialog
    // skips the preparation.
    if (visible && !isVisible())
        VloShadowFrame::prepare(this);
    QDialog::setVisible(visible);
}

void SysettingWidget::paintEvent(QPaintEvent* event)
{
    // Child widgets are painted after their parent, so the background widget lies over what is
    // drawn here.
    VloShadowFrame::paintBand(this);
    QWidget::paintEvent(event);
}
