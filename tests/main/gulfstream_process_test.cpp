// The contracts service in the running program: switched on in the user's settings file, the
// tray program asks the company's gate (here a fake one on 127.0.0.1) in every request cycle
// and keeps the contracts in "gulfstream.txt"; an answer that fails leaves the file alone.
#include "FakeSite.h"
#include "Passw.h"
#include "ProcessSupport.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QString kGate = u"/cgi-bin/gss_gate/xml_send.xml"_s;

// "QueryNow" from a second start, this process serving the fake gate meanwhile; returns when
// the gate has been asked `hits` times in all.
bool QueryNow(const ProcessWorkDir &wd, const QString &exe, FakeSite &site, int hits) {
    RunOptions o;
    o.Exe = exe;
    o.ServeEvents = true;
    o.TimeoutMs = 30000;
    if (RunVellora(wd, {u"WorkDir="_s + wd.dir.path(), u"QueryNow"_s}, o) != 0) return false;
    return Serve([&] { return site.Hits(kGate) >= hits; }, 30000);
}
}  // namespace

TEST(GulfstreamProcess, EveryCycleRefreshesTheContractsFile) {
    ProcessWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    wd.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n[Gulfstream]\r\nEnabled=1\r\nUserName=client\r\n"
                               u"Password="_s + EncodePass(u"se&cret"_s) + u"\r\nGate="_s + site.Root() + u"/\r\n"_s);
    const QString before = u"12/345\t6/1001\t40.00\t40.00 от 28.01.2024\tFALSE\r\n\r\n6/1001=Дача\r\n"_s;
    wd.Write(u"gulfstream.txt"_s, before);
    site.Route(kGate, [](const FakeSite::Request &) {
        return FakeSite::Html(ToCp1251(u"<gss>\n<message>Спасибо</message>\n<contract>\n<clnt>12/345</clnt>\n"
                                       u"<number>6/1001</number>\n<recommend>40.00</recommend>\n"
                                       u"<last_pay>40.00 от 05.03.2024</last_pay>\n<stopped>false</stopped>\n"
                                       u"</contract>\n<contract>\n<clnt>12/345</clnt>\n<number>2/1002</number>\n"
                                       u"<recommend>15.00</recommend>\n<last_pay>Оплат не было</last_pay>\n"
                                       u"<stopped>false</stopped>\n</contract>\n</gss>\n"_s));
    });
    const QString exe = wd.OwnExe();
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {u"WorkDir="_s + wd.dir.path()}, exe));
    // The settings (which switch the contracts on) are loaded a second after the start.
    ASSERT_TRUE(WaitFor([&] { return wd.Log().contains(u"Загрузка истории баланса"_s); })) << wd.Log().toStdString();

    ASSERT_TRUE(QueryNow(wd, exe, site, 1)) << wd.Log().toStdString();
    EXPECT_EQ(site.RequestsTo(kGate).first().Query, QByteArray("login=client&passwd=se%26cret"));
    const QString fresh = u"12/345\t6/1001\t40.00\t40.00 от 05.03.2024\tFALSE\r\n"
                          u"12/345\t2/1002\t15.00\tОплат не было\tFALSE\r\n\r\n6/1001=Дача\r\n2/1002=\r\n"_s;
    EXPECT_TRUE(Serve([&] { return wd.ReadText(u"gulfstream.txt"_s) == fresh; }, 10000))
        << wd.ReadText(u"gulfstream.txt"_s).toStdString();

    // The gate fails: the file stays as the last good answer left it; the log says why.
    site.Route(kGate, [](const FakeSite::Request &) {
        FakeSite::Response r = FakeSite::Html("<html><body>Service Unavailable</body></html>");
        r.Status = 503;
        return r;
    });
    ASSERT_TRUE(QueryNow(wd, exe, site, 2));
    EXPECT_TRUE(Serve([&] { return wd.Log().contains(u"Сервис договоров не ответил: ответ 503"_s); }, 10000))
        << wd.Log().toStdString();
    EXPECT_EQ(wd.ReadText(u"gulfstream.txt"_s), fresh);

    RunOptions o;
    o.Exe = exe;
    o.ServeEvents = true;
    EXPECT_EQ(RunVellora(wd, {u"WorkDir="_s + wd.dir.path(), u"Close"_s}, o), 0);
    ASSERT_TRUE(Serve([&] { return p.state() == QProcess::NotRunning; }, 15000)) << wd.Log().toStdString();
    EXPECT_EQ(wd.ReadText(u"gulfstream.txt"_s), fresh);
    EXPECT_FALSE(wd.Log().contains(u"se&cret"_s));
    // The service's last message is remembered in the settings file at exit; the failed call
    // was told in the window only.
    EXPECT_TRUE(wd.ReadText(u"Options.ini"_s).contains(u"LastMessge=Спасибо"_s));
}
