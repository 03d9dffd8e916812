// The settings dialog from a real settings folder: its checks before saving, OK, Apply and
// Cancel against the files on disk, the phone rows, the operator chooser, the extended phone
// settings, the proxy dialog and Qt's own buttons in Russian.
#include "Columns.h"
#include "DesktopIntegration.h"
#include "PhoneTableModel.h"
#include "SetupBinding.h"
#include "SetupFixture.h"
#include "TfrmExSetupPhone.h"
#include "TfrmIssaUrlChoose.h"
#include "TfrmProxyServerSetup.h"
#include "TfrmSetup.h"
#include "common.h"
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Automatic re-request off, refresh period 2 and the web server off; the tests that click
// cbAutoReRquest start from it unchecked.
const QString Options = u"[Connection]\r\ncbAutoReRquest=0\r\nPeriodical=1\r\ncbRefreshTime=2\r\n"
                        u"[WWW]\r\nEnabled=0\r\nPort=19778\r\n"_s;

// Types text into a cell of the phone table as a user does: the cell's editor, then Enter.
void TypeIntoCell(QTableView *view, int slot, int column, const QString &text) {
    const QModelIndex i = view->model()->index(TPhoneTableModel::RowOfSlot(slot), column);
    view->scrollTo(i);
    view->setCurrentIndex(i);
    view->edit(i);
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    // selectAll makes the typing replace the cell's old text instead of adding to it; the last
    // visible line edit in the viewport is taken as the editor.
    editor->selectAll();
    TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Switches a row's check box (monitor or tray) with the keyboard.
void ToggleCell(QTableView *view, int slot, int column) {
    const QModelIndex i = view->model()->index(TPhoneTableModel::RowOfSlot(slot), column);
    view->scrollTo(i);
    view->setCurrentIndex(i);
    // setCurrentIndex must come first: the key goes to the view and acts on its current cell.
    QTest::keyClick(view, Qt::Key_Space);
}

}  // namespace

class SetupDialogTest : public SetupFolderTest {};

TEST_F(SetupDialogTest, CancelChangesNothingOnDiskAndPutsTheRowsBack) {
    // The second phone is loaded unmonitored; the toggle below switches it on, and Cancel must
    // switch it off again.
    Load(Options, PhoneSection(u"9160000001"_s, u"secret"_s, u"МтсЛК"_s) + PhoneSection(u"n2"_s, u"x"_s, u"МтсЛК"_s, false));
    const QByteArray options = FileBytes(File(u"Options.ini"_s)), phones = FileBytes(File(u"phones.ini"_s));
    {
        TfrmSetup dlg(OptionsIni());
        dlg.show();
        TypeIntoCell(dlg.PhonesView(), 1, TPhoneTableModel::ColNumber, u"9999999999"_s);
        ToggleCell(dlg.PhonesView(), 2, TPhoneTableModel::ColMonitor);
        // Edits reach the phone arrays at once, so Cancel has to put memory back as well as leave
        // the files alone.
        EXPECT_EQ(PhonePointer(1).Number, u"9999999999"_s);
        EXPECT_TRUE(PhonePointer(2).Monitor);
        dlg.findChild<QCheckBox *>(u"cbAutoReRquest"_s)->click();
        dlg.findChild<QPushButton *>(u"bnCancel"_s)->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(FileBytes(File(u"Options.ini"_s)), options);
    EXPECT_EQ(FileBytes(File(u"phones.ini"_s)), phones);
    EXPECT_EQ(PhonePointer(1).Number, u"9160000001"_s);
    EXPECT_FALSE(PhonePointer(2).Monitor);
    EXPECT_FALSE(::Setup().Checked(TSetting::cbAutoReRquest));
}

// Slot 2 is switched on and filled in, an option is changed, then OK; the checks read the files
// back from disk.
TEST_F(SetupDialogTest, OkWritesThePhonesAndTheSettings) {
    Load(Options, PhoneSection(u"9160000001"_s, u"secret"_s, u"МтсЛК"_s));
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    ToggleCell(dlg.PhonesView(), 2, TPhoneTableModel::ColMonitor);
    TypeIntoCell(dlg.PhonesView(), 2, TPhoneTableModel::ColNumber, u"9160000002"_s);
    TypeIntoCell(dlg.PhonesView(), 2, TPhoneTableModel::ColPassword, u"pw2"_s);
    TypeIntoCell(dlg.PhonesView(), 2, TPhoneTableModel::ColAlias, u"Дача"_s);
    dlg.findChild<QCheckBox *>(u"cbAutoReRquest"_s)->click();
    dlg.findChild<QPushButton *>(u"bnOK"_s)->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << m_answers.Messages.join(u" | "_s).toStdString();

    // What the program reads back from the files; the new phone got the list's first operator.
    ResetPhoneArrays();
    // The phones are reloaded from disk after clearing, so the checks see what was written and not
    // what the dialog left in memory.
    ASSERT_TRUE(LoadPhonesInfoFromIni(File(u"phones.ini"_s), PhoneSlotCount));
    EXPECT_TRUE(PhonePointer(2).Monitor);
    EXPECT_EQ(PhonePointer(2).Number, u"9160000002"_s);
    EXPECT_EQ(PhonePointer(2).Password, u"pw2"_s);
    EXPECT_EQ(PhonePointer(2).Alias, u"Дача"_s);
    EXPECT_EQ(PhonePointer(2).Region, OperatorList().first()->ShortName);
    // The untouched first phone keeps its password through the rewrite.
    EXPECT_EQ(PhonePointer(1).Password, u"secret"_s);
    TIniFile written;
    written.LoadFromFile(File(u"Options.ini"_s));
    EXPECT_TRUE(written.ReadBool(u"Connection"_s, u"cbAutoReRquest"_s, false));
    EXPECT_EQ(written.ReadInteger(u"Connection"_s, u"cbRefreshTime"_s, -1), 2);
    // Settings the user did not touch are written as they were loaded (here: their defaults).
    EXPECT_EQ(written.ReadString(u"Mark"_s, u"edBalanceLessThen"_s, QString()), u"2.5"_s);
    EXPECT_EQ(written.ReadString(u"Tray Icon Params"_s, u"FontName"_s, QString()), u"Arial"_s);
    EXPECT_EQ(written.ReadString(u"Tray Icon Params"_s, u"FontSize"_s, QString()), u"8"_s);
    EXPECT_EQ(written.ReadString(u"Send Mail"_s, u"MailAddress"_s, QString()), DefaultMailAddress());
    EXPECT_EQ(written.ReadString(u"Additional"_s, u"AverageDays"_s, QString()), u"30"_s);
}

// The checks before saving, each from a phones file as a user could have it: the first
// failure keeps the dialog open, shows its message and leaves the files as they were.
TEST_F(SetupDialogTest, ChecksBeforeSavingStopWithTheirMessages) {
    struct Case {
        // Www, when set, replaces the whole options text, so those cases load without the Options
        // defaults.
        QString Name, Phones, Www, Expected;  // Expected empty: the save goes through
    };
    // The password is given scrambled with EncodePass, in the form the options file holds it.
    const QString www = u"[WWW]\r\nEnabled=1\r\nPort=%1\r\nPassword=%2\r\n"_s;
    // Logins clash whatever their letter case, and the message names the later one; a " #01"
    // suffix makes a distinct login; an own operator needs no password; 15 characters is the
    // longest password; the web server password allows letters, digits and "#" but not "-".
    const QList<Case> cases{
        {u"same login in another case"_s,
         PhoneSection(u"Abc"_s, u"p"_s, u"МтсЛК"_s) + PhoneSection(u"aBC"_s, u"p"_s, u"МтсЛК"_s), QString(),
         u"Логин aBC повторяется. "_s},
        {u"suffix keeps logins apart"_s,
         PhoneSection(u"abc"_s, u"p"_s, u"МтсЛК"_s) + PhoneSection(u"abc #01"_s, u"p"_s, u"МтсЛК"_s), QString(), QString()},
        {u"empty login"_s, PhoneSection(QString(), u"p"_s, u"МтсЛК"_s), QString(), u"Не заполнен номер телефона/логин!"_s},
        {u"empty password"_s, PhoneSection(u"abc"_s, QString(), u"МтсЛК"_s), QString(), u"Незаполнен пароль"_s},
        {u"empty password of a custom operator"_s,
         PhoneSection(u"abc"_s, QString(), u"Custom"_s, true, u"Custom_URL=http://127.0.0.1:1/\r\n"_s), QString(), QString()},
        {u"16-character password"_s, PhoneSection(u"abc"_s, u"0123456789abcdef"_s, u"МтсЛК"_s), QString(),
         u"Длина пароля не должна превышать 15 символов. Длина данного пароля: 16"_s},
        {u"web server port 0"_s, PhoneSection(u"abc"_s, u"p"_s, u"МтсЛК"_s), www.arg(u"0"_s, EncodePass(u"abc"_s)),
         u"Номер порта должен быть больше нуля"_s},
        {u"web server password with -"_s, PhoneSection(u"abc"_s, u"p"_s, u"МтсЛК"_s), www.arg(u"8080"_s, EncodePass(u"a-b"_s)),
         u"В пароле присутствуют недопустимые символы. Используйте только англ.буквы и цифры"_s},
        {u"web server password of letters, digits and #"_s, PhoneSection(u"abc"_s, u"p"_s, u"МтсЛК"_s),
         www.arg(u"8080"_s, EncodePass(u"ab#1"_s)), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        // Phones and settings are cleared before each case so that no earlier case's rows or
        // options leak in.
        ResetPhoneArrays();
        ::Setup().Clear();
        m_answers.Messages.clear();
        Load(c.Www.isEmpty() ? Options : c.Www, c.Phones);
        const QByteArray phones = FileBytes(File(u"phones.ini"_s));
        TfrmSetup dlg(OptionsIni());
        dlg.show();
        // Apply is called directly; its result tells whether the save went through.
        const bool saved = dlg.bnApplyClick();
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(saved) << m_answers.Messages.join(u" | "_s).toStdString();
            continue;
        }
        EXPECT_FALSE(saved);
        ASSERT_FALSE(m_answers.Messages.isEmpty());
        // Only the first message is compared, and only as a prefix, because the first failing
        // check stops the save.
        EXPECT_TRUE(m_answers.Messages.first().startsWith(c.Expected)) << m_answers.Messages.first().toStdString();
        EXPECT_EQ(FileBytes(File(u"phones.ini"_s)), phones);
        // Cancel puts the rows back before the next case loads its own.
        dlg.bnCancelClick();
    }
}

TEST_F(SetupDialogTest, AFailedSaveLeavesThePreviousFiles) {
    Load(Options, PhoneSection(u"9160000001"_s, u"secret"_s, u"МтсЛК"_s));
    const QByteArray options = FileBytes(File(u"Options.ini"_s)), phones = FileBytes(File(u"phones.ini"_s));
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    TypeIntoCell(dlg.PhonesView(), 1, TPhoneTableModel::ColAlias, u"Новый"_s);
    dlg.findChild<QCheckBox *>(u"cbAutoReRquest"_s)->click();
    // The disk fails in the middle of writing.
    SetAtomicWriteInterruptHook([] { throw std::runtime_error("нет места на диске"); });
    // bnOKClick runs the whole save and returns false when the interrupted write throws.
    const bool ok = dlg.bnOKClick();
    // The hook is cleared right away so that the second OK below writes normally.
    SetAtomicWriteInterruptHook({});
    EXPECT_FALSE(ok);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_FALSE(m_answers.Messages.isEmpty());
    EXPECT_TRUE(m_answers.Messages.last().startsWith(u"Настройки не сохранены"_s)) << m_answers.Messages.last().toStdString();
    // Both files keep their previous bytes.
    EXPECT_EQ(FileBytes(File(u"phones.ini"_s)), phones);
    EXPECT_EQ(FileBytes(File(u"Options.ini"_s)), options);
    // The user's edit is still there to be saved again.
    EXPECT_EQ(PhonePointer(1).Alias, u"Новый"_s);
    // The same dialog saves again from the edits it still holds, this time without a failure.
    EXPECT_TRUE(dlg.bnOKClick());
    ResetPhoneArrays();
    ASSERT_TRUE(LoadPhonesInfoFromIni(File(u"phones.ini"_s), PhoneSlotCount));
    EXPECT_EQ(PhonePointer(1).Alias, u"Новый"_s);
}

// Apply saves and reports it; Cancel afterwards undoes only what came after the Apply.
TEST_F(SetupDialogTest, ApplyThenCancelKeepsTheAppliedContent) {
    Load(Options, PhoneSection(u"9160000001"_s, u"secret"_s, u"МтсЛК"_s));
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    TypeIntoCell(dlg.PhonesView(), 1, TPhoneTableModel::ColAlias, u"Мама"_s);
    ASSERT_TRUE(dlg.bnApplyClick());
    EXPECT_EQ(m_answers.Messages.value(0), u"Настройки программы сохранены"_s);
    const QByteArray applied = FileBytes(File(u"phones.ini"_s));
    TypeIntoCell(dlg.PhonesView(), 1, TPhoneTableModel::ColAlias, u"Папа"_s);
    dlg.bnCancelClick();
    EXPECT_EQ(FileBytes(File(u"phones.ini"_s)), applied);
    // Cancel goes back to the applied alias, not to the one loaded at the start.
    EXPECT_EQ(PhonePointer(1).Alias, u"Мама"_s);
}

TEST_F(SetupDialogTest, DraggingRowFiveOntoRowTwoShiftsTheRowsBetween) {
    QString phones;
    for (int i = 1; i <= 5; ++i) phones += PhoneSection(u"n%1"_s.arg(i), u"p"_s, u"МтсЛК"_s);
    Load(Options, phones);
    const QByteArray before = FileBytes(File(u"phones.ini"_s));
    TfrmSetup dlg(OptionsIni());
    TPhoneTableModel *m = dlg.PhonesModel();
    // The model is driven directly, without showing the dialog: the dragged row's data is dropped
    // onto slot 2's row with row and column -1, which means onto that item.
    std::unique_ptr<QMimeData> drag(m->mimeData({m->index(TPhoneTableModel::RowOfSlot(5), 0)}));
    ASSERT_TRUE(m->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, m->index(TPhoneTableModel::RowOfSlot(2), 0)));
    QStringList order;
    for (int i = 1; i <= 5; ++i) order << PhonePointer(i).Number;
    // Slot 5's phone lands in slot 2, and slots 2 to 4 each move down by one.
    EXPECT_EQ(order, (QStringList{u"n1"_s, u"n5"_s, u"n2"_s, u"n3"_s, u"n4"_s}));
    EXPECT_EQ(FileBytes(File(u"phones.ini"_s)), before);  // nothing saved before OK
    dlg.bnCancelClick();
    // Cancel restores the order that held before the drag.
    EXPECT_EQ(PhonePointer(2).Number, u"n2"_s);
}

TEST_F(SetupDialogTest, ControlsReactToEachOther) {
    Load(Options, PhoneSection(u"n1"_s, u"p"_s, u"МтсЛК"_s));
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    auto *period = dlg.findChild<QComboBox *>(u"cbRefreshTime"_s);
    auto *a = dlg.findChild<QLabel *>(u"lblRefresh_a"_s), *b = dlg.findChild<QLabel *>(u"lblRefresh_b"_s);
    period->setCurrentText(u"24"_s);
    // With 24 the labels read "Каждые" and "часа"; with 5 the unit becomes "часов".
    EXPECT_EQ(a->text() + u' ' + b->text(), u"Каждые часа"_s);
    period->setCurrentText(u"5"_s);
    EXPECT_EQ(b->text(), u"часов"_s);
    // The schedule's times only with the schedule chosen and their box on.
    dlg.findChild<QRadioButton *>(u"rbConnection_Task"_s)->click();
    // Choosing the schedule disables the period box.
    EXPECT_FALSE(period->isEnabled());
    auto *task1 = dlg.findChild<QCheckBox *>(u"cbTask_1"_s);
    EXPECT_FALSE(dlg.findChild<QWidget *>(u"dtTask_1"_s)->isEnabled());
    task1->click();
    // A time becomes editable only after its own box is checked.
    EXPECT_TRUE(dlg.findChild<QWidget *>(u"dtTask_1"_s)->isEnabled());
    // Mail fields follow "Пересылать баланс на e-mail".
    auto *send = dlg.findChild<QCheckBox *>(u"cbSendMail"_s);
    EXPECT_FALSE(dlg.findChild<QLineEdit *>(u"edMailAddress"_s)->isEnabled());
    send->click();
    EXPECT_TRUE(dlg.findChild<QLineEdit *>(u"edMailAddress"_s)->isEnabled());
    // Turning mail on enables the address, but the SMTP login stays disabled.
    EXPECT_FALSE(dlg.findChild<QLineEdit *>(u"edSmtpLogin"_s)->isEnabled());
    // A row's fields only for a monitored phone.
    TPhoneTableModel *m = dlg.PhonesModel();
    // With only one phone loaded, row 0 is editable and row 1 is not even enabled.
    EXPECT_TRUE(m->flags(m->index(0, TPhoneTableModel::ColNumber)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(1, TPhoneTableModel::ColNumber)) & Qt::ItemIsEnabled);
    // "Баланс" cannot be switched off; the tray choice is one of a group.
    auto *balance = dlg.findChild<QCheckBox *>(u"cbBalance"_s);
    balance->click();
    // The box stays checked after the click.
    EXPECT_TRUE(balance->isChecked());
    ToggleCell(dlg.PhonesView(), 1, TPhoneTableModel::ColTrayShow);
    EXPECT_TRUE(PhonePointer(1).TrayShow);
    // Putting the phone in the tray moves the group's choice off rbTrayNotShow; choosing
    // rbTrayShowMinimal then takes the phone out of the tray again.
    EXPECT_FALSE(dlg.findChild<QRadioButton *>(u"rbTrayNotShow"_s)->isChecked());
    dlg.findChild<QRadioButton *>(u"rbTrayShowMinimal"_s)->click();
    EXPECT_FALSE(PhonePointer(1).TrayShow);
    dlg.bnCancelClick();
}

// The mail page's test button sends with the settings as the dialog shows them now, and
// says what came of it; the settings themselves stay as they were until OK.
TEST_F(SetupDialogTest, TestMailButtonSendsWithTheShownSettings) {
    Load(Options, PhoneSection(u"n1"_s, u"p"_s, u"МтсЛК"_s));
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    dlg.findChild<QCheckBox *>(u"cbSendMail"_s)->click();
    auto *server = dlg.findChild<QLineEdit *>(u"edSmtpServer"_s);
    server->setText(u"smtp.test.example"_s);
    auto *button = dlg.findChild<QPushButton *>(u"bnSendTestMail"_s);
    // Checking cbSendMail above enables the test button.
    ASSERT_TRUE(button->isEnabled());
    // Without a mail report in the program the button says so, never "sent".
    SettingsHooks().SendTestMail = nullptr;
    button->click();
    EXPECT_EQ(m_answers.Messages.value(0), u"Отправка почты в этой сборке недоступна"_s);
    QString seenServer;
    bool seenOnlyRed = true;
    QString answer = u"Сервер не отвечает"_s;
    // The hook reads the global settings at call time, so finding the typed server there shows
    // that the dialog hands its shown values over for the send.
    SettingsHooks().SendTestMail = [&](bool onlyRed) {
        seenServer = ::Setup().Text(TSetting::edSmtpServer);
        seenOnlyRed = onlyRed;
        return answer;
    };
    button->click();
    EXPECT_EQ(seenServer, u"smtp.test.example"_s);
    EXPECT_FALSE(seenOnlyRed);
    // A non-empty string from the hook is shown as it is; an empty one, below, means success.
    EXPECT_EQ(m_answers.Messages.value(1), u"Сервер не отвечает"_s);
    answer.clear();
    button->click();
    EXPECT_EQ(m_answers.Messages.value(2), u"Тестовое письмо успешно отправлено !"_s);
    // The hook is reset so that no later test calls this lambda, whose locals captured by
    // reference end with the test.
    SettingsHooks().SendTestMail = nullptr;
    // Afterwards the global server is the default again, since nothing was confirmed with OK.
    EXPECT_EQ(::Setup().Text(TSetting::edSmtpServer), DefaultSmtpServer());
    dlg.bnCancelClick();
}

TEST_F(SetupDialogTest, NamedColumnSetsAreSavedAndChosen) {
    // A stored 2 loads as partially checked.
    Load(Options + u"[Hint Window]\r\ncbTarifPlan=2\r\n"_s, PhoneSection(u"n1"_s, u"p"_s, u"МтсЛК"_s));
    TfrmSetup dlg(OptionsIni());
    auto *tarif = dlg.findChild<QCheckBox *>(u"cbTarifPlan"_s);
    ASSERT_TRUE(tarif);
    EXPECT_EQ(tarif->checkState(), Qt::PartiallyChecked);
    tarif->setCheckState(Qt::Checked);
    auto *name = dlg.findChild<QComboBox *>(u"cbParamSet"_s);
    name->setEditText(u"Коротко"_s);
    dlg.findChild<QPushButton *>(u"bnSaveParamSet"_s)->click();
    // The set is saved under "ParamSet: " plus its name, and a fully checked box is stored as 1,
    // not as Qt's value 2.
    EXPECT_EQ(OptionsIni().ReadInteger(u"ParamSet: Коротко"_s, u"cbTarifPlan"_s, -1), 1);
    EXPECT_EQ(OptionsIni().ReadString(u"ParamSet"_s, u"Current"_s, QString()), u"Коротко"_s);
    tarif->setCheckState(Qt::Unchecked);
    const int i = name->findText(u"Коротко"_s);
    ASSERT_GE(i, 0);
    name->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which only user choices fire, so the signal is
    // emitted by hand to load the set.
    emit name->activated(i);
    // Loading the set brings back the checked state saved in it.
    EXPECT_EQ(tarif->checkState(), Qt::Checked);
    dlg.bnCancelClick();
}

// The operator chooser: an unknown short name selects the first entry; an own operator needs
// its address; switching an own operator to a built-in one and back finds it empty.
TEST_F(SetupDialogTest, OperatorChooserSelectsAndChecks) {
    Load(Options, PhoneSection(u"n1"_s, u"p"_s, u"НетТакого"_s));
    {
        TfrmIssaUrlChoose dlg(OptionsIni());
        dlg.Prepare(u"НетТакого"_s, {}, u"p"_s, u"n1"_s, QString());
        EXPECT_EQ(dlg.ShortName(), OperatorList().first()->ShortName);
        dlg.ShowCustomPage(true);
        EXPECT_EQ(dlg.ShortName(), u"Custom"_s);
        // On the own operator page the OK button reads "Создать", and without an address it
        // refuses and keeps the dialog open.
        EXPECT_EQ(dlg.findChild<QPushButton *>(u"bnOK"_s)->text(), u"Создать"_s);
        dlg.findChild<QPushButton *>(u"bnOK"_s)->click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(m_answers.Messages.value(0), u"Заполните URL адрес"_s);
    }
    TPhonePointer &p = PhonePointer(1);
    p.Region = u"Custom"_s;
    p.CustomOperator.URL = u"http://127.0.0.1:1/x"_s;
    p.CustomOperator.Balance.Enabled = true;
    // The own operator is first switched to the first built-in one, then back to an own operator;
    // ApplyTo copies each choice into the phone.
    for (const QString &next : {OperatorList().first()->Name, u"Custom"_s}) {
        TfrmIssaUrlChoose dlg(OptionsIni());
        dlg.Prepare(p.Region, p.CustomOperator, p.Password, p.Number, p.ExSetup.AddUrl);
        if (next == u"Custom"_s) {
            dlg.ShowCustomPage(true);
            // Coming back from the built-in operator, the own page starts empty.
            EXPECT_TRUE(dlg.findChild<QLineEdit *>(u"edRequestURL"_s)->text().isEmpty());
            dlg.findChild<QLineEdit *>(u"edRequestURL"_s)->setText(u"http://127.0.0.1:1/y"_s);
        } else {
            // While the phone still has its own operator, the chooser shows the stored address.
            EXPECT_EQ(dlg.findChild<QLineEdit *>(u"edRequestURL"_s)->text(), u"http://127.0.0.1:1/x"_s);
            ASSERT_TRUE(dlg.SelectItem(next));
        }
        dlg.findChild<QPushButton *>(u"bnOK"_s)->click();
        ASSERT_EQ(dlg.result(), QDialog::Accepted);
        dlg.ApplyTo(p);
    }
    EXPECT_EQ(p.Region, u"Custom"_s);
    // The balance rule switched on before is off after the round trip, and only the new address is
    // kept.
    EXPECT_FALSE(p.CustomOperator.Balance.Enabled);
    EXPECT_EQ(p.CustomOperator.URL, u"http://127.0.0.1:1/y"_s);
}

TEST_F(SetupDialogTest, ExtendedPhoneSettingsReadNumbersAndKeepGroups) {
    Load(Options, PhoneSection(u"n1"_s, u"p"_s, u"МтсЛК"_s, true, u"Indication=Семья\r\n"_s));
    // The group from the file is already among the known group names.
    ASSERT_TRUE(PhoneGroupNames().contains(u"Семья"_s));
    TfrmSetup setup(OptionsIni());
    // The same group is chosen twice to show that it is listed only once afterwards.
    for (const QString &group : {u"Работа"_s, u"Работа"_s}) {
        // Registered before EditExSetup opens the modal dialog; the handler fills the dialog in
        // and presses OK.
        WhenModal<TfrmExSetupPhone>([group](TfrmExSetupPhone *d) {
            d->findChild<QComboBox *>(u"cbIndication"_s)->setEditText(group);
            // Clicked only when unchecked, since a click toggles, so the box ends checked on both
            // passes.
            if (!d->findChild<QCheckBox *>(u"cbMultDiv"_s)->isChecked()) d->findChild<QCheckBox *>(u"cbMultDiv"_s)->click();
            auto *c = d->findChild<QLineEdit *>(u"edmdConstant"_s);
            c->clear();
            // A decimal comma is accepted: "0,5" is read as 0.5.
            TypeText(c, u"0,5"_s);
            d->findChild<QPushButton *>(u"bnOK"_s)->click();
        });
        setup.EditExSetup(1);
    }
    EXPECT_DOUBLE_EQ(PhonePointer(1).ExSetup.mdConstant, 0.5);
    EXPECT_EQ(PhonePointer(1).ExSetup.Indication, u"Работа"_s);
    EXPECT_EQ(PhoneGroupNames().count(u"Работа"_s), 1);
    EXPECT_TRUE(PhoneHasExSetup(1));
    setup.bnCancelClick();
}

TEST_F(SetupDialogTest, ProxyDialogStoresAndAppliesTheChoice) {
    // A second [Connection] section sets no proxy with authorisation on.
    Load(Options + u"[Connection]\r\nProxy_Type=NoProxy\r\nProxy_UseAuthor=1\r\n"_s, PhoneSection(u"n1"_s, u"p"_s, u"МтсЛК"_s));
    {
        TfrmProxyServerSetup dlg(OptionsIni());
        // "No proxy" with authorisation on: the box is cleared when the dialog shows.
        EXPECT_FALSE(dlg.findChild<QCheckBox *>(u"cbProxy_UseAuthor"_s)->isChecked());
        dlg.findChild<QRadioButton *>(u"rbProxy_Manual"_s)->click();
        dlg.findChild<QLineEdit *>(u"edProxy_Manual"_s)->setText(u"proxy.example.com:3128"_s);
        dlg.findChild<QCheckBox *>(u"cbProxy_UseAuthor"_s)->click();
        dlg.findChild<QLineEdit *>(u"edProxy_UserName"_s)->setText(u"ivan"_s);
        dlg.findChild<QLineEdit *>(u"edProxy_UserPass"_s)->setText(u"tajna"_s);
        dlg.findChild<QPushButton *>(u"bnOK"_s)->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    // Accepting shows a message advising a restart of the program for the change to take hold.
    EXPECT_EQ(m_answers.Messages.value(0), u"Для гарантированного изменения настроек прокси-сервера надо перезагрузить программу"_s);
    EXPECT_EQ(OptionsIni().ReadString(u"Connection"_s, u"Proxy_Type"_s, QString()), u"Manual"_s);
    EXPECT_EQ(OptionsIni().ReadString(u"Connection"_s, u"Proxy_Manual"_s, QString()), u"proxy.example.com:3128"_s);
    EXPECT_EQ(OptionsIni().ReadString(u"Connection"_s, u"ProxyUserName"_s, QString()), u"ivan"_s);
    const QString scramble = OptionsIni().ReadString(u"Connection"_s, u"ProxyPassword"_s, QString());
    EXPECT_NE(scramble, u"tajna"_s);
    // The password is stored scrambled and decodes back to what was typed.
    EXPECT_EQ(DecodePass(scramble), u"tajna"_s);
    // The choice is applied at once, with host and port split from "proxy.example.com:3128".
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), u"proxy.example.com"_s);
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), 3128);
    // The settings, as loaded anew from the file, hold the choice.
    ::Setup().Clear();
    LoadIniFile();
    // The reloaded settings hold the proxy password decoded.
    EXPECT_EQ(::Setup().Text(TSetting::edProxy_UserPass), u"tajna"_s);
    // The application-wide proxy is reset so that later tests in the process are not sent through
    // it.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

TEST_F(SetupDialogTest, HelpLinkFollowsThePageChangesColourAndOpensItsAddress) {
    Load(Options, PhoneSection(u"9160000001"_s, u"secret"_s, u"МтсЛК"_s));
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    auto *help = dlg.findChild<QLabel *>(u"lblHelp"_s);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), u"Подробнее >>>"_s);
    EXPECT_TRUE(help->isVisible());
    // The link starts on the phones page's address and follows whichever page is shown.
    EXPECT_TRUE(help->toolTip().endsWith(u"/faq/settings-phones.html"_s)) << help->toolTip().toStdString();
    dlg.ShowPage(u"E-Mail"_s);
    const QString mailPage = help->toolTip();
    EXPECT_TRUE(mailPage.endsWith(u"/faq/settings-mail.html"_s)) << mailPage.toStdString();

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), help->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(help, &enter);
    // Hovering turns the link red, and leaving turns it blue again.
    EXPECT_TRUE(help->styleSheet().contains(u"red"_s));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(help, &leave);
    EXPECT_TRUE(help->styleSheet().contains(u"blue"_s));

    // The click opens the mail page's address with the program's query appended, and only that one
    // address.
    QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(m_answers.Opened.size(), 1);
    EXPECT_EQ(m_answers.Opened.first().toString(), mailPage + u"?Vellora-16.17.test"_s);
    EXPECT_EQ(dlg.result(), 0);  // the dialog stays open
}

// Without a query, the program's query follows "?"; after an existing query it follows "&"; an
// address with an anchor opens unchanged.
TEST(HelpLinks, OnlyAddressesWithoutAnchorGetTheProgramsQuery) {
    const struct {
        QString address, opened;
    } cases[] = {
        {u"https://site.example/faq/a.html"_s, u"https://site.example/faq/a.html?Vellora-16.17.test"_s},
        {u"https://site.example/faq/a.html?x=1"_s, u"https://site.example/faq/a.html?x=1&Vellora-16.17.test"_s},
        {u"https://site.example/faq/a.html#mail"_s, u"https://site.example/faq/a.html#mail"_s},
    };
    for (const auto &c : cases) EXPECT_EQ(HelpLinkTarget(c.address), c.opened) << c.address.toStdString();
}

TEST(QtTranslations, StandardButtonsSpeakRussian) {
    // The test fails with that note when Qt's Russian translations cannot be installed.
    ASSERT_TRUE(InstallQtTranslations()) << "qt6-translations-l10n is not installed";
    QMessageBox box(QMessageBox::Question, u"Vellora"_s, u"Настроить программу сейчас?"_s,
                    QMessageBox::Yes | QMessageBox::No);
    // remove('&') drops the keyboard mnemonic markers before the comparison.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(u'&'), u"Да"_s);
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(u'&'), u"Нет"_s);
}
