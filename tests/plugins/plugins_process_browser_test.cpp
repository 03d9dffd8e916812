// Plugins as a user sets them up: the sample plugins copied into a work folder, listed in
// "Operators.ini", phones on them in "phones.ini", an add-in in "Plugins.ini"; the program
// runs as a process (batch export, tray mode) against fake sites of this test.
#include "FakeSite.h"
#include "PluginProcessSupport.h"
#include "Passw.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The site the sample script plugin signs in to: a form, a cabinet behind a cookie, a
// minutes figure for the XML HTTP request, a sign-out.
void OperatorSite(FakeSite &site, const QString &login, const QString &password) {
    site.Page(u"/login"_s, ToCp1251(u"<html><head><title>Вход</title><script>var page = 1;</script></head><body>"
                                    "<form id=\"loginForm\" action=\"/auth\" method=\"post\">"
                                    "<input id=\"login\" name=\"login\"><input id=\"password\" name=\"password\" type=\"password\">"
                                    "<input type=\"submit\" value=\"Войти\"></form></body></html>"_s));
    site.Route(u"/auth"_s, [login, password](const FakeSite::Request &r) {
        // The form is posted in the page's code page.
        auto field = [&](const char *name) {
            for (const QByteArray &pair : r.Body.split('&')) {
                const int eq = pair.indexOf('=');
                if (pair.left(eq) == name) {
                    QByteArray v = pair.mid(eq + 1);
                    v.replace('+', ' ');
                    return FromCp1251(QByteArray::fromPercentEncoding(v));
                }
            }
            return QString();
        };
        if (field("login") != login || field("password") != password)
            return FakeSite::Html(ToCp1251(u"<html><body><div id=\"error\">Неверный логин или пароль</div></body></html>"_s));
        FakeSite::Response resp = FakeSite::RedirectTo(u"/account"_s);
        resp.SetCookie("session=ok42");
        return resp;
    });
    site.Route(u"/account"_s, [](const FakeSite::Request &r) {
        if (r.CookieValue("session") != "ok42") return FakeSite::RedirectTo(u"/login"_s);
        return FakeSite::Html(ToCp1251(u"<html><head><title>Кабинет</title></head><body>"
                                       "<p>Баланс: <span id=\"balance\"> 123,45 </span> руб.</p>"
                                       "<table><tr><td id=\"tariff\">Лёгкий</td></tr></table>"
                                       "<p>Владелец: <span id=\"owner\">Иванова Анна</span></p></body></html>"_s));
    });
    site.Route(u"/api/minutes"_s, [](const FakeSite::Request &r) {
        if (r.CookieValue("session") != "ok42") return FakeSite::Text("{\"minutes\": 0}", "application/json");
        return FakeSite::Text("{\"minutes\": 250}", "application/json");
    });
    site.Page(u"/logout"_s, "<html><body>bye</body></html>");
}

QString SampleScriptPlugin(const FakeSite &site) {
    QString text;
    ReadCp1251File(QStringLiteral(VELLORA_SAMPLES_DIR "/sample_operator.jsvl"), text);
    return text.replace(u"http://127.0.0.1:8080"_s, site.Root());
}

// From the batch export: the sample script plugin signs in to its site through the engine,
// reads the cabinet and reports figures; the sample library plugin answers through
// IssaPlugin; both reach the table and the history; the after-cycle add-in gets the table.
TEST(PluginsFromTheBatchExport, ScriptAndLibraryPluginsAndAnAddIn) {
    WorkFolder wf;
    const QString password = u"p\"a's\\s</script>&=%+ 1"_s;
    FakeSite site, libSite;
    ASSERT_TRUE(site.Listening() && libSite.Listening());
    OperatorSite(site, u"9160001111"_s, password);
    libSite.Route(u"/figures"_s, [](const FakeSite::Request &r) {
        if (r.QueryValue(u"login"_s) != u"9160002222"_s) return FakeSite::Text("error=bad login\n", "text/plain");
        return FakeSite::Text(ToCp1251(u"balance=-3.5\ntariff=Библиотечный\nname=Сидоров\nminutes=15\n"_s), "text/plain");
    });

    wf.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n"_s);
    wf.Write(u"sample_operator.jsvl"_s, SampleScriptPlugin(site));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELLORA_PLUGIN_LIBS "/sample_issa_plugin.so"), wf.File(u"sample_issa_plugin.so"_s)));
    wf.Write(u"sample_issa_plugin.so.conf"_s, u"url="_s + libSite.Url(u"/figures"_s) + u"\n"_s);
    wf.Write(u"Operators.ini"_s, u"[Operator_0]\r\nName=Пример: личный кабинет оператора\r\nPath=sample_operator.jsvl\r\n"
                                 "ShortName=SampleOp\r\n[Operator_1]\r\nName=Пример: библиотечный плагин\r\n"
                                 "Path=sample_issa_plugin.so\r\nShortName=SampleLib\r\n"_s);
    wf.Write(u"phones.ini"_s, Phone(1, u"SampleOp"_s, u"9160001111"_s, password) +
                                  Phone(2, u"SampleLib"_s, u"9160002222"_s, u"lib-secret"_s));
    // The add-in: a small program that keeps a copy of the file it is given.
    wf.Write(u"keep.sh"_s, u"#!/bin/sh\ncp \"$1\" \"$(dirname \"$0\")/addin-table.txt\"\n"_s);
    ::chmod(QFile::encodeName(wf.File(u"keep.sh"_s)).constData(), 0700);
    wf.Write(u"Plugins.ini"_s, u"[Копия таблицы]\r\nActive=1\r\nApplication=\"%1\"\r\nRunPeriod=EveryRequest\r\n"_s.arg(
                                   wf.File(u"keep.sh"_s)));
    const QString plugins = wf.Read(u"Plugins.ini"_s);

    const QString out = wf.File(u"info.txt"_s);
    ASSERT_EQ(RunServing(wf, {u"WorkDir="_s + wf.dir.path(), u"/OutFile="_s + out, u"/UseHistory=Yes"_s}, 240000), 0)
        << wf.Log().toStdString();
    const Table t = ReadTable(wf.Read(u"info.txt"_s));
    ASSERT_EQ(t.Rows.size(), 2) << wf.Read(u"info.txt"_s).toStdString() << wf.Log().toStdString();
    EXPECT_EQ(t.Cell(0, u"Balance"_s), u"123.4500"_s) << wf.Log().toStdString();
    EXPECT_EQ(t.Cell(0, u"TarifPlan"_s), u"Лёгкий"_s);
    EXPECT_EQ(t.Cell(0, u"UserName"_s), u"Иванова Анна"_s);
    EXPECT_EQ(t.Cell(0, u"Min"_s), u"250"_s);
    EXPECT_EQ(t.Cell(1, u"Balance"_s), u"-3.5000"_s);
    EXPECT_EQ(t.Cell(1, u"TarifPlan"_s), u"Библиотечный"_s);
    EXPECT_EQ(t.Cell(1, u"Min"_s), u"15"_s);
    // The site saw the sign-in, the cabinet, the XML HTTP request with the session cookie
    // and the sign-out.
    EXPECT_EQ(site.Hits(u"/auth"_s), 1);
    EXPECT_GE(site.Hits(u"/account"_s), 1);
    EXPECT_EQ(site.Hits(u"/api/minutes"_s), 1);
    EXPECT_EQ(site.Hits(u"/logout"_s), 1);

    // The history got one row per phone.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"plugins_process"_s);
        db.setDatabaseName(wf.File(u"BalanceHistory.sqlite"_s));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(u"select PhoneNumber, Balance, TarifPlan from Phones order by NN"_s));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString() + u' ' + QString::number(q.value(1).toDouble()) + u' ' + q.value(2).toString();
        EXPECT_EQ(rows, (QStringList{u"9160001111 123.45 Лёгкий"_s, u"9160002222 -3.5 Библиотечный"_s}));
    }
    QSqlDatabase::removeDatabase(u"plugins_process"_s);

    // The add-in ran after the cycle with the table of both phones.
    ASSERT_TRUE(Serve([&] { return QFile::exists(wf.File(u"addin-table.txt"_s)); }, 10000)) << wf.Log().toStdString();
    const QString table = wf.Read(u"addin-table.txt"_s);
    EXPECT_TRUE(table.startsWith(u"ProgramName: Vellora\t16.17.test\tLinux\r\nPluginName: Копия таблицы\r\nDateTime: "_s))
        << table.toStdString();
    EXPECT_EQ(ReadTable(table).Rows.size(), 2);
    EXPECT_EQ(ReadTable(table).Cell(0, u"Balance"_s), u"123.4500"_s);
    // The lists were written back unchanged (they were read and are as they were).
    EXPECT_EQ(wf.Read(u"Plugins.ini"_s).split(u"\r\n"_s).mid(0, 4),
              (QStringList{u"[Копия таблицы]"_s, u"Active=1"_s, u"Application=\""_s + wf.File(u"keep.sh"_s) + u'"',
                           u"RunPeriod=EveryRequest"_s}));
    Q_UNUSED(plugins);
    EXPECT_FALSE(wf.Log().contains(u"Не подключено"_s));
}

// A script that never ends does not hold the program: a "Close" from a second start ends
// it at once (long before the request's time-out), and the settings stay whole.
TEST(PluginsInTrayMode, CloseWhileAPluginLoops) {
    WorkFolder wf;
    wf.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=1\r\nTimeOutMinutes=5\r\n"_s);
    wf.Write(u"loop.jsvl"_s, u"// FullName : Бесконечный\r\n// ShortName : Loop\r\n\r\nwhile (true) {}\r\n"_s);
    wf.Write(u"Operators.ini"_s, u"[Operator_0]\r\nName=Бесконечный\r\nPath=loop.jsvl\r\nShortName=Loop\r\n"_s);
    wf.Write(u"phones.ini"_s, Phone(1, u"Loop"_s, u"9160003333"_s, u"x"_s));
    QProcess p;
    p.setProcessEnvironment(Env(wf));
    p.start(wf.Exe(), {u"WorkDir="_s + wf.dir.path()});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(Serve([&] { return wf.Log().contains(u"Запрос через плагин \"Бесконечный\""_s); }, 60000)) << wf.Log().toStdString();
    QThread::msleep(1000);  // the script is in its loop now
    QElapsedTimer t;
    t.start();
    QProcess close;
    close.setProcessEnvironment(Env(wf));
    close.start(wf.Exe(), {u"WorkDir="_s + wf.dir.path(), u"Close"_s});
    ASSERT_TRUE(close.waitForFinished(30000));
    ASSERT_TRUE(p.waitForFinished(30000)) << wf.Log().toStdString();
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_TRUE(wf.Log().contains(u"прерван"_s)) << wf.Log().toStdString() << wf.Read(u"Errors.txt"_s).toStdString();
    EXPECT_TRUE(wf.Read(u"Options.ini"_s).contains(u"TimeOutMinutes=5"_s));
}

}  // namespace
