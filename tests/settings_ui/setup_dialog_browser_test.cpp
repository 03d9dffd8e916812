// A new user's way, without editing any file: in the settings dialog switch on a phone, type
// its login and password, define an own ("Custom") operator in the operator chooser, try its
// rule in the rule tester against a fake site, save; then the program's batch export asks the
// site for that phone.
#include "FakeSite.h"
#include "Globals.h"
#include "PhoneTableModel.h"
#include "ProcessSupport.h"
#include "SetupFixture.h"
#include "TfrmCustomTest.h"
#include "TfrmIssaUrlChoose.h"
#include "TfrmSetup.h"
#include "CustomTest.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Opens the slot's cell editor, takes the last visible line edit in the viewport, types and
// commits with Return; ASSERT_NE leaves only this helper, so the test goes on after a failure.
void TypeIntoCell(QTableView *view, int slot, int column, const QString &text) {
    const QModelIndex i = view->model()->index(TPhoneTableModel::RowOfSlot(slot), column);
    view->setCurrentIndex(i);
    view->edit(i);
    QLineEdit *editor = nullptr;
    for (QLineEdit *e : view->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}
}  // namespace

class SetupEndToEndTest : public SetupFolderTest {};

TEST_F(SetupEndToEndTest, ACustomOperatorPhoneAddedInTheDialogIsRequestedByTheBatchExport) {
    ProcessWorkDir wd;
    // Ends with a slash, because the files below are named by plain concatenation onto it.
    const QString work = wd.dir.path() + u'/';
    SetWorkDir(work);
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    // Only the login typed in the dialog gets a non-zero amount, so a balance of 1234.50 in the
    // output shows that the request was made for that phone.
    site.Route(u"/balance"_s, [](const FakeSite::Request &r) {
        FakeSite::Response resp;
        const QString amount = r.QueryValue(u"login"_s) == u"9160001122"_s ? u"1 234,50"_s : u"0"_s;
        resp.Body = ToCp1251(u"<html><body><p>Абонент</p><p>Баланс: <b>%1</b> руб.</p></body></html>"_s.arg(amount));
        return resp;
    });
    wd.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n"_s);
    wd.Write(u"phones.ini"_s, PhoneSection(u"9160000000"_s, u"old"_s, u"МтсЛК"_s, false));
    OpenOptionsIni(work + u"Options.ini"_s);
    ASSERT_TRUE(LoadPhonesInfoFromIni(work + u"phones.ini"_s, PhoneSlotCount));
    LoadIniFile();

    TfrmSetup dlg(OptionsIni());
    dlg.show();
    QTableView *view = dlg.PhonesView();
    // The row is switched on first: a row's fields are editable only for a monitored phone, so
    // otherwise the typing below would find no editor.
    const QModelIndex monitor = view->model()->index(TPhoneTableModel::RowOfSlot(2), TPhoneTableModel::ColMonitor);
    view->setCurrentIndex(monitor);
    QTest::keyClick(view, Qt::Key_Space);
    TypeIntoCell(view, 2, TPhoneTableModel::ColNumber, u"9160001122"_s);
    TypeIntoCell(view, 2, TPhoneTableModel::ColPassword, u"pw"_s);

    // The operator button of the row opens the chooser; the rule tester runs from there.
    TCustomRuleTrial trial;
    QString tested, selected;
    bool chooserSeen = false;
    // Registered before the click that opens the chooser; the handler runs inside the chooser's
    // modal loop, so what it sees is carried out through the captured variables.
    WhenModal<TfrmIssaUrlChoose>([&](TfrmIssaUrlChoose *c) {
        chooserSeen = true;
        c->ShowCustomPage(true);
        c->findChild<QLineEdit *>(u"edRequestURL"_s)->setText(site.Url(u"/balance"_s));
        c->findChild<QLineEdit *>(u"edQueryString"_s)->setText(u"login=[login]"_s);
        c->findChild<QRadioButton *>(u"rbGET"_s)->click();
        c->findChild<QCheckBox *>(u"cbBalanceEnabled"_s)->click();
        c->findChild<QLineEdit *>(u"edBalanceStringBefore"_s)->setText(u"<b>"_s);
        c->findChild<QLineEdit *>(u"edBalanceStringAfter"_s)->setText(u"</b>"_s);
        c->findChild<QPushButton *>(u"bnTestCustom"_s)->click();
        TfrmCustomTest *t = c->TestWindow();
        // The tester loads the page on its own; if it does not load within 30 seconds, the
        // captured values stay empty and the checks below fail instead of waiting on.
        if (t && QTest::qWaitFor([t] { return t->Loaded(); }, 30000)) {
            tested = t->Url();
            trial = t->TestRule(0);
            selected = t->SelectedSource();
        }
        // OK is clicked whatever the trial gave, so the modal loop ends.
        c->findChild<QPushButton *>(u"bnOK"_s)->click();
    });
    const QModelIndex op = view->model()->index(TPhoneTableModel::RowOfSlot(2), TPhoneTableModel::ColOperator);
    view->scrollTo(op);
    // Scrolled into view first so that the centre of the cell's rectangle lies inside the viewport
    // where the click lands.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(op).center());
    ASSERT_TRUE(chooserSeen);
    EXPECT_TRUE(tested.startsWith(site.Url(u"/balance?login=9160001122&r"_s))) << tested.toStdString();
    EXPECT_TRUE(trial.Ok) << trial.Message.toStdString();
    EXPECT_EQ(trial.Message, u"1234.50"_s);
    // The tester marks the raw text on the page, while the trial reports it cleaned into a number.
    EXPECT_EQ(selected, u"1 234,50"_s);
    EXPECT_EQ(PhonePointer(2).Region, u"Custom"_s);

    dlg.findChild<QPushButton *>(u"bnOK"_s)->click();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << m_answers.Messages.join(u" | "_s).toStdString();

    // The tester's own request is counted here, so a larger count afterwards can only come from
    // the batch export.
    const int hitsBefore = site.Hits(u"/balance"_s);
    const QString out = work + u"info.txt"_s;
    RunOptions o;
    // Events are served while waiting so the fake site, which lives in this process, can answer
    // the child program.
    o.ServeEvents = true;
    o.TimeoutMs = 240000;
    EXPECT_EQ(RunVellora(wd, {u"WorkDir="_s + wd.dir.path(), u"/OutFile="_s + out}, o), 0);
    EXPECT_GT(site.Hits(u"/balance"_s), hitsBefore);
    EXPECT_EQ(site.RequestsTo(u"/balance"_s).last().QueryValue(u"login"_s), u"9160001122"_s);
    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QStringList lines = text.split(u"\r\n"_s);
    ASSERT_GE(lines.size(), 5) << text.toStdString();
    // The fourth line of the output is the header that names the columns, and the data lines
    // follow from the fifth on; the Balance column must not be the first.
    const QStringList head = lines[3].split(u'\t');
    const int bal = int(head.indexOf(u"Balance"_s));
    ASSERT_GT(bal, 0);
    bool found = false;
    for (const QString &l : lines.mid(4)) {
        const QStringList f = l.split(u'\t');
        if (f.size() > bal && f.join(u'\t').contains(u"9160001122"_s)) {
            found = true;
            // The batch export writes four decimals: 1234.50 comes out as "1234.5000".
            EXPECT_EQ(f[bal], u"1234.5000"_s) << l.toStdString();
        }
    }
    EXPECT_TRUE(found) << text.toStdString();
}
