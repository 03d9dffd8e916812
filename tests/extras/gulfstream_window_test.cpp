// The contracts window against a fake company gate on 127.0.0.1: the grid, its colours, the
// service's message, the alias typed in the grid, and a gate that fails or does not answer.
#include "FakeSite.h"
#include "IniFile.h"
#include "TestSupport.h"
#include "TfrmGulfstream.h"
#include "Win1251.h"
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QString kGate = u"/cgi-bin/gss_gate/xml_send.xml"_s;

QByteArray Reply(const QString &message, const QString &url) {
    return ToCp1251(u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<gss>\n<message>"_s + message +
                    u"</message>\n<message_url>"_s + url +
                    u"</message_url>\n"
                    u"<contract>\n<clnt>12/345</clnt>\n<number>2/1002</number>\n<recommend>15.00</recommend>\n"
                    u"<last_pay>15.00 от 02.03.2024</last_pay>\n<stopped>false</stopped>\n</contract>\n"
                    u"<contract>\n<clnt>12/345</clnt>\n<number>6/1001</number>\n<recommend>40.00</recommend>\n"
                    u"<last_pay>40.00 от 28.01.2024</last_pay>\n<stopped>false</stopped>\n</contract>\n"
                    u"<contract>\n<clnt>12/345</clnt>\n<number>99/7</number>\n<recommend>0</recommend>\n"
                    u"<last_pay>Оплат не было</last_pay>\n<stopped>true</stopped>\n</contract>\n</gss>\n"_s);
}

QString Cell(QTableWidget *g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }
QColor Fore(QTableWidget *g, int r) { return g->item(r, 3)->foreground().color(); }

struct Fixture {
    TempWorkDir wd;
    FakeSite site;
    TIniFile ini;
    QStringList trayMessages;
    int timeoutMs = 30000;
    TGulfstreamHooks Hooks() {
        TGulfstreamHooks h;
        h.Login = [this] {
            TGulfstreamLogin l;
            l.User = u"client 1"_s;
            l.Password = u"p&w"_s;
            l.GateRoot = site.Root();
            l.TimeoutMs = timeoutMs;
            return l;
        };
        h.ShowTrayMessage = [this](const QString &text) { trayMessages << text; };
        h.Today = [] { return QDate(2024, 3, 10); };
        return h;
    }
    QString File() const { return wd.File(GulfstreamFileName); }
};
}  // namespace

TEST(GulfstreamWindow, RequestFillsGridColoursMessageAndFile) {
    Fixture f;
    f.site.Route(kGate, [](const FakeSite::Request &) { return FakeSite::Html(Reply(u"Оплатите договоры"_s, u"http://pay.example/"_s)); });
    TfrmGulfstream w(f.ini, f.File(), f.Hooks());
    EXPECT_EQ(w.windowTitle(), u"Гольфстрим Охранные системы"_s);
    EXPECT_FALSE(w.InfoPanel()->isVisibleTo(&w));
    w.RequestContracts();

    ASSERT_EQ(f.site.Hits(kGate), 1);
    const FakeSite::Request r = f.site.RequestsTo(kGate).first();
    EXPECT_EQ(r.Query, QByteArray("login=client%201&passwd=p%26w"));
    QTableWidget *g = w.Grid();
    ASSERT_EQ(g->rowCount(), 3);
    // Running contracts first, "Охрана" (rank 1) before "Сервис"; the suspended one last.
    EXPECT_EQ(Cell(g, 0, 3), u"6/1001"_s);
    EXPECT_EQ(Cell(g, 0, 2), u"Охрана"_s);
    EXPECT_EQ(Cell(g, 1, 3), u"2/1002"_s);
    EXPECT_EQ(Cell(g, 2, 3), u"99/7"_s);
    EXPECT_EQ(Cell(g, 2, 0), u"3"_s);
    EXPECT_EQ(Fore(g, 0), QColor(255, 0, 0));    // January's payment on 10 March
    EXPECT_EQ(Fore(g, 1), QColor(0, 128, 0));    // this month's, on the 10th
    EXPECT_EQ(g->item(2, 3)->background().color(), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(w.Service().Contracts()[2]->HintText, u"Договор приостановлен"_s);
    EXPECT_TRUE(w.windowTitle().startsWith(u"Гольфстрим Охранные системы: Информация на "_s)) << w.windowTitle().toStdString();
    // The message as a link, once in the tray.
    EXPECT_TRUE(w.InfoPanel()->isVisibleTo(&w));
    EXPECT_TRUE(w.InfoLabel()->text().contains(u"href=\"http://pay.example/\""_s));
    EXPECT_TRUE(w.InfoLabel()->text().contains(u"Оплатите договоры"_s));
    EXPECT_EQ(f.trayMessages, QStringList{u"Оплатите договоры"_s});
    EXPECT_EQ(f.ini.ReadString(u"Gulfstream"_s, u"LastMessge"_s, QString()), u"Оплатите договоры"_s);
    w.RequestContracts();
    EXPECT_EQ(f.trayMessages.size(), 1);  // the same message is not shown again
    EXPECT_TRUE(ReadContractsFile(f.File()).contains(u"12/345\t6/1001\t40.00\t40.00 от 28.01.2024\tFALSE\r\n"_s));

    // Only the alias column can be edited; the alias reaches the file when the window hides.
    EXPECT_FALSE(g->item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(g->item(0, 1)->flags() & Qt::ItemIsEditable);
    w.show();
    g->item(0, 1)->setText(u"Дача"_s);
    w.hide();
    EXPECT_TRUE(ReadContractsFile(f.File()).endsWith(u"\r\n\r\n6/1001=Дача\r\n2/1002=\r\n99/7=\r\n"_s))
        << ReadContractsFile(f.File()).toStdString();
    w.show();
    w.RequestContracts();  // a refresh brings the stored alias back
    EXPECT_EQ(Cell(g, 0, 1), u"Дача"_s);
    w.hide();

    // A new window (next start) has the contracts from the file at once.
    TfrmGulfstream again(f.ini, f.File(), f.Hooks());
    ASSERT_EQ(again.Grid()->rowCount(), 3);
    EXPECT_EQ(Cell(again.Grid(), 0, 1), u"Дача"_s);
    EXPECT_EQ(Cell(again.Grid(), 0, 3), u"6/1001"_s);
    EXPECT_EQ(f.site.Hits(kGate), 3);
    EXPECT_EQ(again.ContextMenu()->actions().size(), 2);

    QTemporaryDir tmp;
    const QString dir = qEnvironmentVariableIsSet("VELLORA_SCREENSHOT_DIR") ? qEnvironmentVariable("VELLORA_SCREENSHOT_DIR")
                                                                            : tmp.path();
    QDir().mkpath(dir);
    TIniFile fresh;  // a first start: no widths kept yet
    TfrmGulfstream shown(fresh, f.File(), f.Hooks());
    shown.show();
    shown.RequestContracts();
    shown.resize(860, 170);
    EXPECT_GE(shown.Grid()->columnWidth(4), 100);
    EXPECT_EQ(shown.Grid()->columnWidth(0), 25);
    const QImage shot = shown.grab().toImage();
    shown.hide();
    ASSERT_GT(shot.width(), 100);
    EXPECT_TRUE(shot.save(dir + u"/gulfstream_contracts.png"_s));
}

// A gate that answers with an error status, refuses the login, sends a page that is not its
// reply, or does not answer at all never empties the list or the file.
TEST(GulfstreamWindow, FailedAnswersKeepContractsAndFile) {
    Fixture f;
    f.timeoutMs = 700;
    const QByteArray before = ToCp1251(u"12/345\t6/1001\t40.00\t40.00 от 28.01.2024\tFALSE\r\n\r\n6/1001=Дача\r\n"_s);
    {
        QFile file(f.File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    struct Case {
        const char *Name;
        FakeSite::Response Answer;
        const char16_t *Shown;  // in the red line under the grid
    };
    FakeSite::Response status500 = FakeSite::Html("<html><body>Internal error</body></html>");
    status500.Status = 500;
    FakeSite::Response hang;
    hang.Hang = true;
    const Case cases[] = {
        {"500", status500, u"Сервис договоров не ответил: ответ 500"},
        {"refused", FakeSite::Html(ToCp1251(u"<gss>\n<ERROR>Неверный логин или пароль</ERROR>\n</gss>"_s)),
         u"Неверный логин или пароль"},
        {"not the gate", FakeSite::Html("<html><body>Maintenance</body></html>"), nullptr},
        {"no answer", hang, u"Сервис договоров не ответил: нет ответа за 1 с"},
    };
    TfrmGulfstream w(f.ini, f.File(), f.Hooks());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const FakeSite::Response answer = c.Answer;
        f.site.Route(kGate, [answer](const FakeSite::Request &) { return answer; });
        w.RequestContracts();
        QFile file(f.File());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
        ASSERT_EQ(w.Grid()->rowCount(), 1);
        EXPECT_EQ(Cell(w.Grid(), 0, 3), u"6/1001"_s);
        EXPECT_EQ(Cell(w.Grid(), 0, 1), u"Дача"_s);
        if (c.Shown) {
            EXPECT_TRUE(w.InfoPanel()->isVisibleTo(&w));
            EXPECT_TRUE(w.InfoLabel()->text().contains(QString::fromUtf16(c.Shown))) << w.InfoLabel()->text().toStdString();
            EXPECT_TRUE(w.InfoLabel()->text().contains(u"#FF0000"_s));
        } else {
            EXPECT_FALSE(w.InfoPanel()->isVisibleTo(&w));
        }
    }
    // The service's own refusal went to the tray; the failed calls did not.
    EXPECT_EQ(f.trayMessages, QStringList{u"Неверный логин или пароль"_s});
    // Hiding the window writes the contracts it holds, which are the ones loaded.
    w.show();
    w.hide();
    QFile file(f.File());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
