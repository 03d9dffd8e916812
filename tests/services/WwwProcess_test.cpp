// The web page of the program itself: started in tray mode with [WWW] Enabled in its
// "Options.ini", driven over HTTP from this computer (127.0.0.1) and from "another" one
// (127.0.0.2), then closed with a remote "Close".
#include "Passw.h"
#include "ProcessSupport.h"
#include "WwwTestClient.h"
#include <QRegularExpression>
#include <QTcpServer>

namespace {

// The port the program's log says the page opened on; 0 until it says so.
quint16 PortFromLog(const ProcessWorkDir &wd, const QString &pattern) {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(wd.Log());
    return m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
}

void CloseProgram(const ProcessWorkDir &wd, QProcess &p) {
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("Close")}), 0);
    EXPECT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
}

const QByteArray kTableMark = "<table id=\"InfoTable\"";
const QByteArray kHtml = "text/html; charset=windows-1251";

}  // namespace

TEST(WwwProcess, TrayProgramServesThePageBehindItsPassword) {
    ProcessWorkDir wd;
    const QString password = QStringLiteral("Пароль 1");
    wd.Write(QStringLiteral("Options.ini"), QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\n\r\n[WWW]\r\nEnabled=1\r\n"
                                                           "Port=0\r\nPassword=%1\r\n")
                                                .arg(EncodePass(password)));
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}, wd.OwnExe()));
    quint16 port = 0;
    EXPECT_TRUE(WaitFor([&] { return (port = PortFromLog(wd, QStringLiteral("Веб-страница открыта на порту (\\d+)"))) != 0; }))
        << wd.Log().toStdString();
    if (port != 0) {
        // The sign-in form, in its charset, posting back to where it came from.
        const THttpReply form = TWwwTestClient::Get(port, "/");
        EXPECT_EQ(form.Status, 200);
        EXPECT_EQ(form.Header("Content-Type"), kHtml);
        EXPECT_TRUE(form.Body.contains("<form action=\"/\" method=\"POST\">\r\n"));
        EXPECT_TRUE(form.Body.contains(ToCp1251(QStringLiteral("Введите пароль"))));
        // The password as the form posts it (Windows-1251), and in the address as a browser
        // sends it (UTF-8), from this computer and from another.
        const QByteArray posted = "passw=" + ToCp1251(password).toPercentEncoding();
        for (const QString &from : {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")}) {
            const THttpReply table = TWwwTestClient::Post(port, "/", posted, from);
            EXPECT_EQ(table.Status, 200) << from.toStdString();
            EXPECT_EQ(table.Header("Content-Type"), kHtml);
            EXPECT_TRUE(table.Body.contains(kTableMark)) << from.toStdString();
            const THttpReply xml =
                TWwwTestClient::Get(port, "/" + password.toUtf8().toPercentEncoding() + "/info.xml", from);
            EXPECT_EQ(xml.Header("Content-Type"), QByteArray("text/xml; charset=windows-1251"));
            EXPECT_TRUE(xml.Body.contains(kTableMark)) << from.toStdString();
        }
        const THttpReply wrong = TWwwTestClient::Post(port, "/", "passw=x");
        EXPECT_TRUE(wrong.Body.contains(ToCp1251(QStringLiteral("Неправильный пароль!"))));
        EXPECT_FALSE(wd.Log().contains(password));
    }
    CloseProgram(wd, p);
}

struct TProcessPasswordCase {
    const char *Name;
    QString PasswordLine;
    QString LogPattern;  // the log line that tells what happened (captures the port if open)
    bool Opens;
};

TEST(WwwProcess, TrayProgramWithoutAUsablePasswordKeepsThePageToItself) {
    const TProcessPasswordCase cases[] = {
        {"Damaged", QStringLiteral("Password=") + QString(54, u'Z') + QStringLiteral("\r\n"),
         QStringLiteral("Пароль веб-страницы \\(\\[WWW\\] Password в Options.ini\\) не читается()"), false},
        {"Empty", QStringLiteral("Password=\r\n"),
         QStringLiteral("открыта только на этом компьютере \\(http://127.0.0.1:(\\d+)/\\)"), true},
    };
    for (const TProcessPasswordCase &c : cases) {
        ProcessWorkDir wd;
        const quint16 chosen = FreePort();
        ASSERT_NE(chosen, 0);
        wd.Write(QStringLiteral("Options.ini"),
                 QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\n\r\n[WWW]\r\nEnabled=1\r\nPort=%1\r\n%2")
                     .arg(chosen)
                     .arg(c.PasswordLine));
        QProcess p;
        ASSERT_TRUE(StartTrayInstance(p, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}, wd.OwnExe())) << c.Name;
        const QRegularExpression pattern(c.LogPattern);
        EXPECT_TRUE(WaitFor([&] { return pattern.match(wd.Log()).hasMatch(); })) << c.Name << "\n"
                                                                                 << wd.Log().toStdString();
        EXPECT_FALSE(wd.Log().contains(QStringLiteral("Веб-страница открыта на порту"))) << c.Name;
        TWwwTestClient here(chosen), there(chosen);
        EXPECT_EQ(here.Connect(3000), c.Opens) << c.Name;
        EXPECT_FALSE(there.Connect(3000, QStringLiteral("127.0.0.2"))) << c.Name;
        if (c.Opens) {
            EXPECT_EQ(pattern.match(wd.Log()).captured(1).toUInt(), chosen);
            EXPECT_TRUE(TWwwTestClient::Get(chosen, "//").Body.contains(kTableMark)) << c.Name;
        } else {
            // Also in the error journal, for the user who looks there.
            EXPECT_TRUE(wd.ReadText(QStringLiteral("Errors.txt")).contains(QStringLiteral("не читается"))) << c.Name;
        }
        CloseProgram(wd, p);
    }
}
