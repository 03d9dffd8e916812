// The program as users' scripts drive it: a separate process with a work folder.
#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {
const char *kOptions = "[Connection]\r\ncbExecAfterRun=0\r\n";
}  // namespace

TEST(Process, EncodePassword) {
    ProcessWorkDir wd;
    const QString out = wd.File(QStringLiteral("pass.txt"));
    QByteArray err;
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("/EncodePassword"), QStringLiteral("/Password=secret"), QStringLiteral("/OutFile=") + out}), 0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().size(), 54);
    const QString out2 = wd.File(QStringLiteral("none.txt"));
    EXPECT_NE(RunVellora(wd, {QStringLiteral("/EncodePassword"), QStringLiteral("/Password="), QStringLiteral("/OutFile=") + out2}, &err), 0);
    EXPECT_TRUE(err.contains("/Password is empty"));
    EXPECT_FALSE(QFile::exists(out2));
    EXPECT_NE(RunVellora(wd, {QStringLiteral("/EncodePassword"), QStringLiteral("/Password=x")}, &err), 0);
    EXPECT_TRUE(err.contains("/OutFile is empty"));
}

TEST(Process, BatchExportWritesTableOnlyWithPhones) {
    ProcessWorkDir wd;
    wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
    const QString out = wd.File(QStringLiteral("info.txt"));
    // No monitored phone: no file.
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out}), 0);
    EXPECT_FALSE(QFile::exists(out));
    // Two monitored phones without a login: not requested, but listed.
    wd.Write(QStringLiteral("phones.ini"),
             QStringLiteral("[Phone1]\r\nMonitor=TRUE\r\nNumber=\r\nAlias=Мама\r\nRegion=МтсM\r\n\r\n"
                            "[Phone2]\r\nNumber=9160000002\r\n\r\n"
                            "[Phone3]\r\nMonitor=TRUE\r\nNumber=\r\nRegion=БлнМ\r\n\r\n"));
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out,
                       QStringLiteral("/UseHistory=No")}), 0);
    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ProgramName: Vellora\t16.17.test\t")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("DateTime: ")));
    EXPECT_EQ(lines[2], QString());
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("NN\tIndication\tLicSchet\t")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("1\t")));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("3\t")));
}

// The one-phone request of a script: a phone that cannot be asked ends the process at once
// with exit code 1 and the reason on stderr; the phone list is not saved.
TEST(Process, OnePhoneRequestThatCannotRunSaysWhy) {
    struct TCase {
        QString Operator, Login;
        QByteArray Reason;
    };
    const TCase cases[] = {
        {QStringLiteral("NoSuchOperator"), QStringLiteral("9160000001"), "Error: неизвестный оператор \"NoSuchOperator\""},
        {QStringLiteral("AKOS"), QString(), "Error: телефон не запрошен"},
    };
    for (const TCase &c : cases) {
        ProcessWorkDir wd;
        wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
        QByteArray err;
        EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("function=QueryOnePhone"),
                                  QStringLiteral("Operator=") + c.Operator, QStringLiteral("Login=") + c.Login,
                                  QStringLiteral("Password=x")},
                             &err, 30000),
                  1);
        EXPECT_TRUE(err.contains(c.Reason)) << err.constData();
        EXPECT_FALSE(QFile::exists(wd.File(QStringLiteral("phones.ini"))));
    }
}

TEST(Process, SecondStartCloseEndsFirstInstance) {
    ProcessWorkDir wd;
    wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
    QProcess first;
    first.setProcessEnvironment(ProcessEnv(wd));
    first.start(QStringLiteral(VELLORA_EXE), {QStringLiteral("WorkDir=") + wd.dir.path()});
    ASSERT_TRUE(first.waitForStarted());
    // Wait until the first instance listens on its channel.
    const QString sock = wd.File(QStringLiteral("vellora.sock"));
    for (int i = 0; i < 300 && !QFile::exists(sock); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(sock));
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("Close")}), 0);
    EXPECT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    // "Close" without a running instance starts nothing and ends at once, its own threads
    // stopped before the application goes.
    QByteArray err;
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("Close")}, &err, 10000), 0);
    EXPECT_FALSE(err.contains("without QApplication")) << err.constData();
    EXPECT_FALSE(err.contains("QThread: Destroyed while thread")) << err.constData();
}

TEST(Process, TerminateSignalEndsInOrderAndSavesSettings) {
    ProcessWorkDir wd;
    wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
    QProcess p;
    p.setProcessEnvironment(ProcessEnv(wd));
    p.start(QStringLiteral(VELLORA_EXE), {QStringLiteral("WorkDir=") + wd.dir.path()});
    ASSERT_TRUE(p.waitForStarted());
    const QString sock = wd.File(QStringLiteral("vellora.sock"));
    for (int i = 0; i < 300 && !QFile::exists(sock); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(sock));
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    QString text;
    ASSERT_TRUE(ReadCp1251File(wd.File(QStringLiteral("Options.ini")), text));
    EXPECT_TRUE(text.contains(QStringLiteral("[Mark]")));  // the settings were saved on the way out
    EXPECT_FALSE(QFile::exists(sock));
}
