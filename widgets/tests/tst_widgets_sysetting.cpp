/*
 * Drives the settings dialog and the update address builder with Qt Test. A case runs in its own
 * temporary application folder, so settings and an update.ini written by one do not reach the
 * next. SettingsView looks the controls up once, right after the dialog is built; the tests then
 * click and type into them and compare the fields, the emitted signals and the stored settings.
 * Addresses opened through the desktop services land in UrlCatcher, whose handlers are registered
 * once before the first case and removed after the last.
 */
#include "SysettingWidget.h"
#include "VelloDeviceDefine.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloModalAnswer.h"
#include "VloUpdateDownload.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

using Triple = QList<int>;

// A private application folder for one case.
class TempAppDir
{
public:
    // Runs after m_dir is built, so the override names a folder that already exists.
    TempAppDir() { VloAppDir::setOverride(m_dir.path()); }
    // The destructor body runs before m_dir deletes its folder, so the override is gone before the
    // folder it names.
    ~TempAppDir() { VloAppDir::setOverride(QString()); }
    // QTemporaryDir can fail to create its folder without throwing, hence the check in init().
    bool isValid() const { return m_dir.isValid(); }
    // Replaces an earlier update.ini. The QFile closes at the end of the function, so the content
    // is on disk before the caller goes on.
    void writeUpdateIni(const QByteArray& content) const
    {
        QFile file(m_dir.filePath("update.ini"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
    }

private:
    QTemporaryDir m_dir;
};

// The parts of the dialog a teacher sees, found by what they show.
struct SettingsView
{
    // The two fields are told apart by their order among the dialog's children, so swapping their
    // creation swaps them here. value() yields null for a missing field instead of asserting.
    explicit SettingsView(SysettingWidget& dialog)
    {
        const QList<QLineEdit*> fields = dialog.findChildren<QLineEdit*>();
        classField = fields.value(0);
        deviceField = fields.value(1);
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            // The screen buttons are checkable as well, since the tests expect them checked. They
            // reach the text comparisons below only under the object name m_langBtn; with another
            // name they would be taken for the Edit button.
            if (button->isCheckable() && button->objectName() != "m_langBtn")
                edit = button;
            else if (button->text() == "Update")
                update = button;
            else if (button->text() == "fullScreen")
                fullScreen = button;
            else if (button->text() == "halfScreen")
                halfScreen = button;
        }
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            labels << label;
        }
    }
    // Matches the whole text, not a part of it. Hidden labels count too, and a label created after
    // this view was built is not searched.
    bool showsText(const QString& text) const
    {
        for (QLabel* label : labels) {
            if (label->text() == text)
                return true;
        }
        return false;
    }
    // Returns the first match, or null if none has this text, so a caller checks the result before
    // using it.
    QLabel* labelWithText(const QString& text) const
    {
        for (QLabel* label : labels) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    }

    QLineEdit* classField = nullptr;
    QLineEdit* deviceField = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* update = nullptr;
    QPushButton* fullScreen = nullptr;
    QPushButton* halfScreen = nullptr;
    QList<QLabel*> labels;
};

// Goes through real key events rather than setText(), so the field's own input limits apply:
// typing "300" into the class field leaves "30". The field must be enabled to receive the keys. An
// empty text just clears it.
void retype(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Turns one recorded emission into comparable numbers. The signal must carry at least three
// arguments, because at() asserts on a missing one.
Triple triple(const QList<QVariant>& arguments)
{
    return {arguments.at(0).toInt(), arguments.at(1).toInt(), arguments.at(2).toInt()};
}

} // namespace

// Records the addresses handed to the desktop instead of opening them.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in the order of arrival and emptied by init(), so a case sees its own addresses.
    QList<QUrl> urls;
public slots:
    // Called by name through setUrlHandler(), so it has to remain a slot called open that takes
    // one QUrl.
    void open(const QUrl& url) { urls << url; }
};

// Holds the state shared by the cases: init() prepares the folder and the address list, cleanup()
// drops the folder again.
class TestSysetting : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppDir> m_app;
    // Registered by pointer with the desktop services, so it must exist until cleanupTestCase()
    // has removed the handlers.
    UrlCatcher m_catcher;

private slots:
    void initTestCase()
    {
        // Schemes that the dialog must refuse are caught too. If one were opened after all, it
        // would show up in the list and fail the comparison instead of starting a program.
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    }
    void cleanupTestCase()
    {
        // The handlers are global to the process and would otherwise keep pointing to a catcher
        // that is destroyed with this object.
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    void init()
    {
        m_app = std::make_unique<TempAppDir>();
        // A failed check in init() makes Qt Test skip the test function, so no case runs without
        // its folder.
        QVERIFY(m_app->isValid());
        m_catcher.urls.clear();
    }
    // The pointer has to be empty before the next init(). make_unique builds the new folder before
    // the assignment destroys an old one, and the old destructor would then clear the override
    // just set.
    void cleanup() { m_app.reset(); }

    void construction_data()
    {
        QTest::addColumn<int>("deviceNum");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("updateAvailable");
        // An invalid QVariant means that StuList is not written at all, which is a different case
        // from a stored 0.
        QTest::addColumn<QVariant>("stuList");
        QTest::addColumn<bool>("halfScreen");
        QTest::newRow("receiver, no StuList") << 12 << "1.2.3.4" << true << QVariant() << false;
        QTest::newRow("StuList 0") << 12 << "1.2.3.4" << false << QVariant(0) << false;
        QTest::newRow("StuList 1") << 12 << "1.2.3.4" << false << QVariant(1) << true;
        // Numbers other than 0 select the half screen, not just 1; text that is no number counts
        // as 0.
        QTest::newRow("StuList 2") << 12 << "1.2.3.4" << false << QVariant(2) << true;
        QTest::newRow("StuList not a number") << 12 << "1.2.3.4" << false << QVariant("x") << false;
        QTest::newRow("no receiver") << 0 << "" << false << QVariant() << false;
    }
    void construction()
    {
        QFETCH(int, deviceNum);
        QFETCH(QString, firmware);
        QFETCH(bool, updateAvailable);
        QFETCH(QVariant, stuList);
        QFETCH(bool, halfScreen);
        if (stuList.isValid())
            VloAppSettings::setValue("StuList", stuList);
        // Built after StuList is stored, because the switch must show the stored state straight
        // after construction.
        SysettingWidget dialog(7, 3, deviceNum, firmware, updateAvailable, nullptr);
        SettingsView view(dialog);
        QCOMPARE(view.classField->text(), QStringLiteral("3"));
        QCOMPARE(view.deviceField->text(), QString::number(deviceNum));
        QVERIFY(!view.classField->isEnabled());
        QVERIFY(!view.deviceField->isEnabled());
        QCOMPARE(view.classField->styleSheet(), QStringLiteral("background:#e1e1e1;"));
        QCOMPARE(view.edit->text(), QStringLiteral("Edit"));
        QVERIFY(!view.edit->isChecked());
        // The dialog is not shown here, so isVisible() would be false for all its children.
        // isVisibleTo() tells whether the button would appear with the dialog. The firmware text
        // decides it, not the device number.
        QCOMPARE(view.edit->isVisibleTo(&dialog), !firmware.isEmpty());
        QCOMPARE(view.update->isVisibleTo(&dialog), updateAvailable);
        QVERIFY(view.showsText("3.1.1"));
        QCOMPARE(view.halfScreen->isChecked(), halfScreen);
        QCOMPARE(view.fullScreen->isChecked(), !halfScreen);
        // Presetting the switch writes nothing back.
        QCOMPARE(VloAppSettings::value("StuList"),
                 stuList.isValid() ? QVariant(stuList.toString()) : QVariant());
    }

    // A row gives the numbers the receiver has, what is typed over them and what the save must
    // lead to.
    void saveNumbers_data()
    {
        QTest::addColumn<int>("classNum");
        QTest::addColumn<int>("deviceNum");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("classInput");
        QTest::addColumn<QString>("deviceInput");
        // Expected emissions as first number, class, device; an empty list means that nothing may
        // be sent.
        QTest::addColumn<QList<Triple>>("sent");
        QTest::addColumn<QString>("warning");
        // The text left in the device field after the save: a refused number gives way to the old
        // one.
        QTest::addColumn<QString>("deviceShown");

        // Needs this exact type, since a table cell must have the type its column was declared
        // with.
        const QList<Triple> none;
        QTest::newRow("new device number") << 3 << 12 << "1.0"
                                           << "3"
                                           << "45" << QList<Triple>{{7, 3, 45}} << ""
                                           << "45";
        QTest::newRow("new class number") << 3 << 12 << "1.0"
                                          << "5"
                                          << "12" << QList<Triple>{{7, 5, 12}} << ""
                                          << "12";
        QTest::newRow("unchanged") << 3 << 12 << "1.0"
                                   << "3"
                                   << "12" << none << ""
                                   << "12";
        // The first number above the range: a warning appears, nothing is sent and the field
        // returns to 12.
        QTest::newRow("device 61") << 3 << 12 << "1.0"
                                   << "3"
                                   << "61" << none << "device num 1-60"
                                   << "12";
        QTest::newRow("device 0") << 3 << 12 << "1.0"
                                  << "3"
                                  << "0" << none << "device num 1-60"
                                  << "12";
        // An empty device field is refused like 0, whereas an empty class field below is sent as
        // 0.
        QTest::newRow("device emptied") << 3 << 12 << "1.0"
                                        << "3"
                                        << "" << none << "device num 1-60"
                                        << "12";
        // The upper end of the range is still accepted.
        QTest::newRow("device 60") << 3 << 12 << "1.0"
                                   << "3"
                                   << "60" << QList<Triple>{{7, 3, 60}} << ""
                                   << "60";
        QTest::newRow("class 255") << 3 << 12 << "1.0"
                                   << "255"
                                   << "12" << QList<Triple>{{7, 255, 12}} << ""
                                   << "12";
        // The last 0 of "300" is not taken, since 300 is above 255. The field holds 30 at the
        // save, and 30 is sent.
        QTest::newRow("class above 255 cannot be typed") << 3 << 12 << "1.0"
                                                         << "300"
                                                         << "12" << QList<Triple>{{7, 30, 12}} << ""
                                                         << "12";
        QTest::newRow("class emptied") << 3 << 12 << "1.0"
                                       << ""
                                       << "12" << QList<Triple>{{7, 0, 12}} << ""
                                       << "12";
        // The x is dropped, which leaves 4; that differs from 12 and is sent.
        QTest::newRow("letters cannot be typed") << 3 << 12 << "1.0"
                                                 << "3"
                                                 << "4x" << QList<Triple>{{7, 3, 4}} << ""
                                                 << "4";
        // A receiver reporting device 0 keeps its device field disabled. Here 0 passes without the
        // warning that a typed 0 causes, so the class can still be changed.
        QTest::newRow("fixed device, class changed") << 3 << 0 << "1.0"
                                                     << "5"
                                                     << "" << QList<Triple>{{7, 5, 0}} << ""
                                                     << "0";
        QTest::newRow("fixed device, class unchanged") << 3 << 0 << "1.0"
                                                       << "3"
                                                       << "" << none << ""
                                                       << "0";
        // Without a firmware text nothing is sent and no warning comes, but the typed 45 stays in
        // the field.
        QTest::newRow("no receiver") << 3 << 12 << ""
                                     << "5"
                                     << "45" << none << ""
                                     << "45";
    }
    void saveNumbers()
    {
        QFETCH(int, classNum);
        QFETCH(int, deviceNum);
        QFETCH(QString, firmware);
        QFETCH(QString, classInput);
        QFETCH(QString, deviceInput);
        QFETCH(QList<Triple>, sent);
        QFETCH(QString, warning);
        QFETCH(QString, deviceShown);
        SysettingWidget dialog(7, classNum, deviceNum, firmware, false, nullptr);
        SettingsView view(dialog);
        // Attached before the first click, because a spy records just what is emitted after its
        // creation.
        QSignalSpy spy(&dialog, &SysettingWidget::sigSetDeviceNum);

        // click() also works on a hidden button, which lets the row without a receiver run through
        // the same steps.
        view.edit->click();
        QCOMPARE(view.edit->text(), QStringLiteral("Save"));
        QVERIFY(view.classField->isEnabled());
        QCOMPARE(view.deviceField->isEnabled(), deviceNum != 0);
        retype(view.classField, classInput);
        // A disabled field takes no keys, so the fixed device number is left alone.
        if (deviceNum != 0)
            retype(view.deviceField, deviceInput);

        // Declared before the answer that writes into it by reference, so it is destroyed after
        // it. It stays empty if no box appears.
        QString shown;
        // Has to be set up before the save: the warning is modal, and the click returns only once
        // the box is closed. The answer reads the message first and then presses the box's button.
        VloModalAnswer answer(VloModalAnswer::inspectThen(
            [&shown](QWidget* box) { shown = box->findChild<QLabel*>("tiplabel")->text(); },
            VloModalAnswer::clickButton("okBtn")));
        view.edit->click();
        // For the rows with an empty warning this proves that no message was read.
        QCOMPARE(shown, warning);
        QCOMPARE(view.edit->text(), QStringLiteral("Edit"));
        QVERIFY(!view.classField->isEnabled());
        QVERIFY(!view.deviceField->isEnabled());
        QList<Triple> got;
        for (const QList<QVariant>& arguments : spy)
            got << triple(arguments);
        QCOMPARE(got, sent);
        // The reboot notice must appear exactly when something was sent, in a label that existed
        // when the view was built.
        QCOMPARE(view.showsText("please reboot"), !sent.isEmpty());
        QCOMPARE(view.deviceField->text(), deviceShown);
    }

    // The clicks alternate between Edit and Save. The second round types nothing, yet 45 still
    // differs from the stored 12, so the same triple goes out once more.
    void savingAgainSendsAgain()
    {
        // The stored numbers change only with the receiver's reports.
        SysettingWidget dialog(7, 3, 12, "1.0", false, nullptr);
        SettingsView view(dialog);
        QSignalSpy spy(&dialog, &SysettingWidget::sigSetDeviceNum);
        view.edit->click();
        retype(view.deviceField, "45");
        view.edit->click();
        view.edit->click();
        view.edit->click();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(triple(spy.at(1)), Triple({7, 3, 45}));
    }

    // Follows one dialog through a removal, a new receiver and a device record, and checks what a
    // save sends after the last two.
    void receiverReports()
    {
        SysettingWidget dialog(7, 3, 12, "1.0", false, nullptr);
        SettingsView view(dialog);
        QSignalSpy spy(&dialog, &SysettingWidget::sigSetDeviceNum);

        dialog.onDeviceOut();
        QVERIFY(!view.edit->isVisibleTo(&dialog));
        QCOMPARE(view.classField->text(), QString());
        QCOMPARE(view.deviceField->text(), QString());
        // The firmware text of the removed receiver must be gone as well, not just the two
        // numbers.
        QVERIFY(!view.showsText("1.0"));

        // A receiver whose class number needs three digits keeps all three through a save.
        dialog.setDeviceInfo(9, 200, 33, "<b>2.0</b>");
        QVERIFY(view.edit->isVisibleTo(&dialog));
        QCOMPARE(view.classField->text(), QStringLiteral("200"));
        QCOMPARE(view.deviceField->text(), QStringLiteral("33"));
        // Looked up by the raw text including its tags; plain text format is what keeps the label
        // from rendering them.
        QLabel* firmware = view.labelWithText("<b>2.0</b>");
        QVERIFY(firmware);
        QCOMPARE(firmware->textFormat(), Qt::PlainText);
        view.edit->click();
        retype(view.deviceField, "34");
        view.edit->click();
        QCOMPARE(spy.count(), 1);
        // The 9 shows that the first number now comes from the new receiver and not from the
        // constructor's 7.
        QCOMPARE(triple(spy.at(0)), Triple({9, 200, 34}));

        // The braces zero the whole record, so the fields not set below have defined values.
        st_device_info info{};
        info.version[0] = 4;
        info.version[1] = 3;
        info.version[2] = 2;
        info.version[3] = 1;
        info.customid = 1;
        info.classid = 254;
        info.deviceid = 33;
        dialog.onDeviceInfo(info);
        QCOMPARE(view.classField->text(), QStringLiteral("254"));
        QCOMPARE(view.deviceField->text(), QStringLiteral("33"));
        QVERIFY(view.showsText("4.3.2.1"));
        // The shown record is not stored: a save compares with the last report (200, 33).
        view.edit->click();
        view.edit->click();
        QCOMPARE(spy.count(), 2);
        // Class 254 comes from the field and differs from 200, so the save sends. The first number
        // is still 9, not the record's customid of 1.
        QCOMPARE(triple(spy.at(1)), Triple({9, 254, 33}));
    }

    // The receiver goes away in the middle of an edit. The typed 45 differs from 12 and would be
    // sent otherwise, so the removal alone must stop it.
    void removedReceiverSendsNothing()
    {
        SysettingWidget dialog(7, 3, 12, "1.0", false, nullptr);
        SettingsView view(dialog);
        QSignalSpy spy(&dialog, &SysettingWidget::sigSetDeviceNum);
        view.edit->click();
        retype(view.deviceField, "45");
        dialog.onDeviceOut();
        view.edit->click();
        QCOMPARE(spy.count(), 0);
    }

    void studentListSwitch()
    {
        SysettingWidget dialog(7, 3, 12, "1.0", false, nullptr);
        SettingsView view(dialog);
        QSignalSpy spy(&dialog, &SysettingWidget::sigChangedStuList);
        // Asked for inside the case, because the folder and with it the path change from case to
        // case.
        const QString file = VloAppSettings::filePath();

        view.halfScreen->click();
        // Read through a separate QSettings on the same file, so the check does not depend on
        // VloAppSettings reading back its own value.
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("StuList").toInt(), 1);
        QVERIFY(view.halfScreen->isChecked() && !view.fullScreen->isChecked());
        // A click on the checked button writes and tells again.
        VloAppSettings::setValue("StuList", 7);
        view.halfScreen->click();
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("StuList").toInt(), 1);
        view.fullScreen->click();
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("StuList").toInt(), 0);
        // One signal per click, the repeated one included; true stands for the half screen.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
        QCOMPARE(spy.at(2).at(0).toBool(), false);
    }

    // A bare name is one that can be appended to the download folder and still denote a file
    // directly inside it.
    void installerName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bare");
        QTest::newRow("plain") << "VellopenSetup_3.2.0.exe" << true;
        QTest::newRow("blanks and brackets") << "Vellopen Setup (3.2).exe" << true;
        QTest::newRow("Chinese") << "安装程序.exe" << true;
        // Not a bare name, although a missing setupName is accepted by downloadUrl(), which then
        // yields the folder.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("parent") << ".." << false;
        // Two dots in a row are refused anywhere in the name, even where they do not mean the
        // parent folder.
        QTest::newRow("parent inside") << "a..b" << false;
        QTest::newRow("folder") << "old/setup.exe" << false;
        QTest::newRow("climbing") << "../../admin/setup.exe" << false;
        QTest::newRow("backslash") << "..\\setup.exe" << false;
        QTest::newRow("query") << "setup.exe?session=1" << false;
        QTest::newRow("fragment") << "setup.exe#x" << false;
        // There is no slash here, so the colon alone has to rule it out.
        QTest::newRow("scheme") << "http:evil.example" << false;
        QTest::newRow("absolute address") << "https://evil.example/setup.exe" << false;
        // Percent escapes for "../": the name must be refused as written, before anything decodes
        // it.
        QTest::newRow("escapes") << "%2e%2e%2fsetup.exe" << false;
        QTest::newRow("line break") << "setup.exe\nHost: x" << false;
    }
    void installerName()
    {
        QFETCH(QString, name);
        QFETCH(bool, bare);
        QCOMPARE(VloUpdateDownload::isBareFileName(name), bare);
    }

    void downloadAddress_data()
    {
        QTest::addColumn<QVariant>("host");
        // A null array means that no update.ini is written. "[General]" without a name is the
        // separate case of a file that lacks the entry.
        QTest::addColumn<QByteArray>("updateIni");
        // An empty text means that there is no address and the Update button opens nothing.
        QTest::addColumn<QString>("url");

        const QByteArray setup = "[General]\nappupdateversion=3.2.0\nsetupName=VellopenSetup.exe\n";
        QTest::newRow("host and name")
            << QVariant("http://127.0.0.1:8080") << setup << "http://127.0.0.1:8080/win/VellopenSetup.exe";
        // The slash at the end of the host must not be doubled before "win".
        QTest::newRow("host with slash")
            << QVariant("https://update.example/") << setup << "https://update.example/win/VellopenSetup.exe";
        QTest::newRow("host with a folder") << QVariant("https://update.example/vellopen") << setup
                                            << "https://update.example/vellopen/win/VellopenSetup.exe";
        QTest::newRow("blank in the name")
            << QVariant("http://h.example") << QByteArray("[General]\nsetupName=Vellopen Setup.exe\n")
            << "http://h.example/win/Vellopen%20Setup.exe";
        QTest::newRow("no name: the folder")
            << QVariant("http://h.example") << QByteArray("[General]\n") << "http://h.example/win/";
        QTest::newRow("no update.ini: the folder")
            << QVariant("http://h.example") << QByteArray() << "http://h.example/win/";
        // A present but refused name gives no address at all; it does not fall back to the folder
        // as a missing one does.
        QTest::newRow("name climbing out")
            << QVariant("http://h.example") << QByteArray("[General]\nsetupName=../../secret\n") << "";
        QTest::newRow("name with a query")
            << QVariant("http://h.example") << QByteArray("[General]\nsetupName=\"a.exe?x=1\"\n") << "";
        QTest::newRow("name is an address")
            << QVariant("http://h.example")
            << QByteArray("[General]\nsetupName=\"http://evil.example/a.exe\"\n") << "";
        QTest::newRow("no host") << QVariant() << setup << "";
        // http and https are the schemes accepted for the host; a host without a scheme is refused
        // too.
        QTest::newRow("file host") << QVariant("file:///etc") << setup << "";
        QTest::newRow("ftp host") << QVariant("ftp://h.example") << setup << "";
        QTest::newRow("host without scheme") << QVariant("h.example") << setup << "";
        QTest::newRow("host with credentials") << QVariant("http://user:pw@h.example") << setup << "";
        QTest::newRow("host with a query") << QVariant("http://h.example/?a=1") << setup << "";
    }
    void downloadAddress()
    {
        QFETCH(QVariant, host);
        QFETCH(QByteArray, updateIni);
        QFETCH(QString, url);
        if (host.isValid())
            VloAppSettings::setValue("UpdateHost", host);
        if (!updateIni.isNull())
            m_app->writeUpdateIni(updateIni);
        // Compared in encoded form, so a blank appears as %20. An empty QUrl gives an empty text,
        // which matches the refused rows.
        QCOMPARE(VloUpdateDownload::downloadUrl().toString(QUrl::FullyEncoded), url);

        SysettingWidget dialog(7, 3, 12, "1.0", true, nullptr);
        // The temporary view lives until the end of this statement, and the button belongs to the
        // dialog, so the click is valid.
        SettingsView(dialog).update->click();
        // The button must open the address just checked, exactly once, or nothing if there is
        // none.
        QCOMPARE(m_catcher.urls, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(url)});
    }
};

// Creates the QApplication that widgets need. The moc output is included after it because the
// Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestSysetting)
#include "tst_widgets_sysetting.moc"
