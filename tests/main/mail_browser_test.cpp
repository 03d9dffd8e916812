// The mail report of the program itself: started in tray mode with mail after every cycle in
// its "Options.ini", a phone of a fake operator site on 127.0.0.1 and a real mail server
// (aiosmtpd) on 127.0.0.1; a remote "QueryNow" runs a cycle, the report arrives there.
#include "FakeSite.h"
#include "LocalSmtp.h"
#include "Passw.h"
#include "ProcessSupport.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSecret = u"Пароль почты 7&x"_s;

// Waits while this process serves the fake site; false after the time-out.
template <class F>
bool WaitServing(F &&condition, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (condition()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return condition();
}

void RemoteCommand(const ProcessWorkDir &wd, const QString &command, const QString &exe) {
    EXPECT_EQ(RunVellora(wd, {u"WorkDir="_s + wd.dir.path(), command}, nullptr, 30000, exe), 0) << command.toStdString();
}

// One custom phone whose balance page is on the fake site.
void WritePhone(const ProcessWorkDir &wd, const FakeSite &site) {
    wd.Write(u"phones.ini"_s, u"[Phone] #1\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9160000001\r\nPassword=%1\r\n"
                              u"Alias=Мама\r\nCustom_URL=%2/account\r\nCustom_RequestMethod=GET\r\n"
                              u"Custom_BalanceEnabled=1\r\nCustom_BalanceParseMethod=RegExpr\r\n"
                              u"Custom_BalanceRegExpr=(?-s)Баланс: (.*)\r\n"_s.arg(EncodePass(u"p1"_s), site.Root()));
}

void ServeBalance(FakeSite &site) {
    site.Route(u"/account"_s, [](const FakeSite::Request &) {
        return FakeSite::Html(ToCp1251(u"<html><body>Баланс: 1234.5\r\n</body></html>"_s));
    });
}

}  // namespace

TEST(MailProcess, TrayProgramMailsTheReportOfACycle) {
    ProcessWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    ServeBalance(site);
    LocalSmtpServer::Options o;
    o.StartTls = true;
    o.Login = u"robot"_s;
    o.Password = kSecret;
    LocalSmtpServer server(o);
    ASSERT_TRUE(server.Listening()) << server.StartError().toStdString();
    wd.Write(u"Options.ini"_s,
             u"[Connection]\r\ncbExecAfterRun=0\r\n\r\n[Send Mail]\r\nSendMail=1\r\nMailAddress=Начальник <boss@example.com>\r\n"
             u"FromAddress=robot@example.org\r\nSmtpServer=%1\r\nMailAuth=1\r\nSmtpLogin=robot\r\nSmtpPassword=%2\r\n"
             u"AsPlainText=1\r\nEveryRequest=1\r\nCaFile=%3\r\n"_s.arg(server.Address(), EncodePass(kSecret),
                                                                     server.CertFile()));
    WritePhone(wd, site);
    const QString exe = wd.OwnExe();
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {u"WorkDir="_s + wd.dir.path()}, exe));
    RemoteCommand(wd, u"QueryNow"_s, exe);
    EXPECT_TRUE(server.WaitForMessages(1, 180000)) << wd.Log().toStdString();
    const QList<TReceivedMail> got = server.Messages();
    if (!got.isEmpty()) {
        const TReceivedMail &m = got.first();
        EXPECT_TRUE(m.Tls);
        EXPECT_EQ(m.Login, u"robot"_s);
        EXPECT_EQ(m.RcptTos, QStringList{u"boss@example.com"_s});
        EXPECT_EQ(m.DecodedHeader("To"), u"Начальник <boss@example.com>"_s);
        EXPECT_EQ(m.Header("Content-Type"), QByteArray("text/plain; charset=Windows-1251"));
        EXPECT_TRUE(m.Header("Subject").startsWith("Balance "));
        EXPECT_EQ(FromCp1251(m.Body()), u"Мама           : 1"_s + QChar(0x00A0) + u"234.5\r\n"_s);
    }
    EXPECT_EQ(server.AuthLog(), QStringList{u"LOGIN robot ok"_s});
    RemoteCommand(wd, u"Close"_s, exe);
    EXPECT_TRUE(p.waitForFinished(15000));
    const QString log = wd.Log();
    EXPECT_TRUE(log.contains(u"Письмо с информацией о балансе отправлено на boss@example.com (телефонов: 1)"_s))
        << log.toStdString();
    // The password stays scrambled in the settings file and never reaches the log.
    EXPECT_FALSE(log.contains(kSecret));
    EXPECT_FALSE(wd.ReadText(u"Options.ini"_s).contains(kSecret));
    EXPECT_FALSE(wd.ReadText(u"Errors.txt"_s).contains(kSecret));
}

// A server that cannot be reached: the reason is in the log and the error journal, the
// program goes on, and the next cycle's report reaches the server once it listens.
TEST(MailProcess, FailedReportIsJournalledAndTheNextCycleMailsAgain) {
    ProcessWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    ServeBalance(site);
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    wd.Write(u"Options.ini"_s,
             u"[Connection]\r\ncbExecAfterRun=0\r\n\r\n[Send Mail]\r\nSendMail=1\r\nMailAddress=boss@example.com\r\n"
             u"FromAddress=robot@example.org\r\nSmtpServer=127.0.0.1:%1\r\nAsHtml=1\r\nAsPlainText=0\r\n"
             u"EveryRequest=1\r\nTimeout=3\r\n"_s.arg(port));
    WritePhone(wd, site);
    const QString exe = wd.OwnExe();
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {u"WorkDir="_s + wd.dir.path()}, exe));
    RemoteCommand(wd, u"QueryNow"_s, exe);
    const QString reason = u"Письмо с информацией о балансе не отправлено по причине: 127.0.0.1:%1: "_s.arg(port);
    EXPECT_TRUE(WaitServing([&] { return wd.ReadText(u"Errors.txt"_s).contains(reason); }, 180000))
        << wd.Log().toStdString();
    EXPECT_TRUE(wd.Log().contains(u"ERR\t"_s + reason)) << wd.Log().toStdString();

    LocalSmtpServer::Options o;
    o.Port = port;
    LocalSmtpServer server(o);
    ASSERT_TRUE(server.Listening()) << server.StartError().toStdString();
    RemoteCommand(wd, u"QueryNow"_s, exe);
    EXPECT_TRUE(server.WaitForMessages(1, 180000)) << wd.Log().toStdString();
    if (!server.Messages().isEmpty()) {
        const QByteArray body = server.Messages().first().Body();
        EXPECT_TRUE(body.contains(ToCp1251(u"<tr bgcolor=#FFFFE1><td>Мама</td><td> - </td>"_s))) << body.toStdString();
    }
    RemoteCommand(wd, u"Close"_s, exe);
    EXPECT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
}

// Closing the program while the mail server keeps silent ends the program at once instead
// of after the server's time-out.
TEST(MailProcess, CloseDuringASilentServerEndsTheProgramPromptly) {
    ProcessWorkDir wd;
    FakeSite site;
    ASSERT_TRUE(site.Listening());
    ServeBalance(site);
    LocalSmtpServer::Options o;
    o.Silent = true;
    LocalSmtpServer server(o);
    ASSERT_TRUE(server.Listening()) << server.StartError().toStdString();
    wd.Write(u"Options.ini"_s,
             u"[Connection]\r\ncbExecAfterRun=0\r\n\r\n[Send Mail]\r\nSendMail=1\r\nMailAddress=boss@example.com\r\n"
             u"FromAddress=robot@example.org\r\nSmtpServer=%1\r\nEveryRequest=1\r\nTimeout=120\r\n"_s.arg(server.Address()));
    WritePhone(wd, site);
    const QString exe = wd.OwnExe();
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {u"WorkDir="_s + wd.dir.path()}, exe));
    RemoteCommand(wd, u"QueryNow"_s, exe);
    const QString sending = u"Отправка письма с информацией о балансе на boss@example.com через 127.0.0.1:%1"_s.arg(server.Port());
    EXPECT_TRUE(WaitServing([&] { return wd.Log().contains(sending); }, 180000)) << wd.Log().toStdString();
    QElapsedTimer t;
    t.start();
    RemoteCommand(wd, u"Close"_s, exe);
    EXPECT_TRUE(p.waitForFinished(15000));
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The send was ended and said so; the program closed its own way, not by the forced end.
    const QString log = wd.Log();
    EXPECT_TRUE(log.contains(u"не отправлено по причине: 127.0.0.1:%1: отправка прервана: программа закрывается"_s
                                 .arg(server.Port())))
        << log.toStdString();
    EXPECT_FALSE(log.contains(u"Выходим через HALT"_s)) << log.toStdString();
}
