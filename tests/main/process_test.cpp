// The program as users' scripts drive it: a separate process with a work folder.
#include "ProcessSupport.h"
#include "IniFile.h"
#include "Passw.h"
#include "TestSupport.h"
#include <QFileInfo>
#include <QRegularExpression>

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
    const QString exe = wd.OwnExe();
    wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}, exe));
    // Once the settings are loaded, SIGTERM ends the program as "Выйти" does: they are saved.
    ASSERT_TRUE(WaitFor([&] { return wd.Log().contains(QStringLiteral("Загрузка истории баланса")); }));
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    QString text;
    ASSERT_TRUE(ReadCp1251File(wd.File(QStringLiteral("Options.ini")), text));
    EXPECT_TRUE(text.contains(QStringLiteral("[Mark]")));  // the settings were saved on the way out
    EXPECT_FALSE(QFile::exists(wd.File(QStringLiteral("vellora.sock"))));
    EXPECT_TRUE(wd.Log().contains(QStringLiteral("Штатное завершение работы")));
}

// "--help" and "-h" print the modes and switches and end at once: no instance, no log, no
// settings file, nothing in the work folder changes.
TEST(Process, HelpPrintsUsageAndTouchesNothing) {
    ProcessWorkDir wd;
    const QString exe = wd.OwnExe();
    wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
    const QStringList before = FolderState(wd.dir.path());
    for (const QString &sw : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        QByteArray out;
        RunOptions o;
        o.Exe = exe;
        o.Out = &out;
        o.TimeoutMs = 10000;
        EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), sw}, o), 0) << sw.toStdString();
        const QString text = QString::fromUtf8(out);
        for (const char *word : {"WorkDir=", "/OutFile=", "/UseHistory=", "/Interactive=", "/EncodePassword", "Close",
                                 "QueryNow", "QueryOnlyBad", "ShowHide", "function=QueryOnePhone", "--demo",
                                 "CreateEditPlugin", "vl_inst", "InstallDir=", "/Desktop=", "/Menu="})
            EXPECT_TRUE(text.contains(QLatin1String(word))) << word;
    }
    EXPECT_EQ(FolderState(wd.dir.path()), before);
}

// A relative "WorkDir=" is taken against the folder the program was started in, once: the
// phone list of that folder is read and its log and journal land there, no "data/data".
TEST(Process, RelativeWorkDirIsTakenOnce) {
    ProcessWorkDir wd;
    ASSERT_TRUE(QDir(wd.dir.path()).mkpath(QStringLiteral("data")));
    wd.Write(QStringLiteral("data/Options.ini"), QString::fromLatin1(kOptions));
    wd.Write(QStringLiteral("data/phones.ini"), QStringLiteral("[Phone] #1\r\nMonitor=TRUE\r\nAlias=Дача\r\n\r\n"));
    const QString out = wd.File(QStringLiteral("info.txt"));
    RunOptions o;
    o.StartDir = wd.dir.path();
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=data"), QStringLiteral("/OutFile=") + out}, o), 0);
    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n1\t")));
    EXPECT_FALSE(QFileInfo::exists(wd.File(QStringLiteral("data/data"))));
    // The settings of that folder were loaded and saved there.
    EXPECT_TRUE(wd.ReadText(QStringLiteral("data/Options.ini")).contains(QStringLiteral("[Mark]")));
    EXPECT_FALSE(QFileInfo::exists(wd.File(QStringLiteral("Options.ini"))));
}

// The batch export's table from the user's files, and the history file only when asked for:
// a description's line breaks stay "#13#10", a zero low-balance threshold is an empty cell,
// and without "/UseHistory=Yes" no history file (nor its journal) is created.
TEST(Process, BatchExportTableAndHistoryFile) {
    ProcessWorkDir wd;
    wd.Write(QStringLiteral("Options.ini"), QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\n[Mark]\r\nedBalanceLessThen=0\r\n"));
    wd.Write(QStringLiteral("phones.ini"), QStringLiteral("[Phone] #1\r\nMonitor = TRUE\r\nAlias = Дача\r\n"
                                                          "PhoneDescription = первая#13#10вторая\r\n\r\n"));
    const QString out = wd.File(QStringLiteral("info.txt"));
    auto historyFiles = [&] {
        return QDir(wd.dir.path()).entryList({QStringLiteral("*.sqlite*"), QStringLiteral("*.mdb")}, QDir::Files);
    };
    for (const QStringList &extra : {QStringList{QStringLiteral("/UseHistory=No")}, QStringList{}}) {
        EXPECT_EQ(RunVellora(wd, QStringList{QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out} + extra), 0);
        EXPECT_TRUE(historyFiles().isEmpty()) << historyFiles().join(u' ').toStdString();
    }
    QString text;
    ASSERT_TRUE(ReadCp1251File(out, text));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 5);
    const QStringList head = lines[3].split(u'\t'), row = lines[4].split(u'\t');
    ASSERT_EQ(head.size(), row.size());
    EXPECT_EQ(row[head.indexOf(QStringLiteral("PhoneDescr"))], QStringLiteral("первая#13#10вторая"));
    EXPECT_EQ(row[head.indexOf(QStringLiteral("AlarmBalance"))], QString());
    EXPECT_EQ(row[head.indexOf(QStringLiteral("AlarmTurnOff"))], QStringLiteral("2"));
    // Asked for, the history file is there.
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + out,
                              QStringLiteral("/UseHistory=Yes")}), 0);
    EXPECT_TRUE(historyFiles().contains(QStringLiteral("BalanceHistory.sqlite")));
}

// An end in the first second (a "Close" from a second start, SIGTERM at logout) never writes
// settings that were not loaded. The settings file as the program wrote it stays byte for
// byte the same whenever the end comes, also with a password whose stored text cannot be
// read (kept as it was).
TEST(Process, EarlyEndNeverRewritesTheSettings) {
    ProcessWorkDir wd;
    const QString exe = wd.OwnExe();
    wd.Write(QStringLiteral("Options.ini"),
             QStringLiteral("[Connection]\r\nPeriodical=0\r\nTask=1\r\nManual=0\r\ncbTask_1=1\r\ndtTask_1=08:00:00\r\n"
                            "[WWW]\r\nEnabled=0\r\nPassword=") +
                 EncodePass(QStringLiteral("secretpw")) +
                 QStringLiteral("\r\n[Send Mail]\r\nSmtpPassword=ZZ-not-a-scramble\r\n[Gulfstream]\r\nPassword=") +
                 EncodePass(QStringLiteral("Пароль")) + QStringLiteral("\r\n"));
    const QStringList args{QStringLiteral("WorkDir=") + wd.dir.path()};
    // A full start: loaded, then saved on the way out in the program's own form.
    {
        QProcess p;
        ASSERT_TRUE(StartTrayInstance(p, wd, args, exe));
        ASSERT_TRUE(WaitFor([&] { return wd.Log().contains(QStringLiteral("Загрузка истории баланса")); }));
        EXPECT_EQ(RunVellora(wd, {args[0], QStringLiteral("Close")}), 0);
        ASSERT_TRUE(p.waitForFinished(10000));
    }
    const QByteArray saved = wd.ReadBytes(QStringLiteral("Options.ini"));
    TIniFile back = TIniFile::FromBytes(saved);
    EXPECT_EQ(back.ReadString(QStringLiteral("Connection"), QStringLiteral("Task"), QString()), QStringLiteral("1"));
    EXPECT_EQ(DecodePass(back.ReadString(QStringLiteral("WWW"), QStringLiteral("Password"), QString())), QStringLiteral("secretpw"));
    EXPECT_EQ(back.ReadString(QStringLiteral("Send Mail"), QStringLiteral("SmtpPassword"), QString()), QStringLiteral("ZZ-not-a-scramble"));
    EXPECT_TRUE(back.ValueExists(QStringLiteral("Mark"), QStringLiteral("cbMarkIfBalance")));  // every key written
    // Ends at once, by "Close" and by SIGTERM, many times.
    for (int i = 0; i < 6; ++i) {
        QProcess p;
        ASSERT_TRUE(StartTrayInstance(p, wd, args, exe));
        if (i % 2 == 0) EXPECT_EQ(RunVellora(wd, {args[0], QStringLiteral("Close")}), 0);
        else p.terminate();
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(wd.ReadBytes(QStringLiteral("Options.ini")), saved) << "end " << i;
    }
}

// A settings file that is not a settings text (random bytes, a 20 MB line) is kept aside
// under a dated name, the user is told in the log and the error journal, and the program
// runs with the defaults.
TEST(Process, DamagedSettingsFileIsKeptAside) {
    QByteArray random(8192, '\0');
    quint32 x = 12345;
    for (char &c : random) c = char((x = x * 1103515245u + 12345u) >> 24);
    const QByteArray longLine = "[WWW]\r\nPassword=" + QByteArray(20 * 1024 * 1024, 'A') + "\r\n";
    for (const QByteArray &damaged : {random, longLine}) {
        ProcessWorkDir wd;
        const QString exe = wd.OwnExe();
        {
            QFile f(wd.File(QStringLiteral("Options.ini")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        QProcess p;
        ASSERT_TRUE(StartTrayInstance(p, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}, exe));
        ASSERT_TRUE(WaitFor([&] { return wd.Log().contains(QStringLiteral("Загрузка истории баланса")); }));
        EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("Close")}), 0);
        ASSERT_TRUE(p.waitForFinished(10000));
        const QStringList aside = QDir(wd.dir.path()).entryList({QStringLiteral("Options.ini.*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Options\\.ini\\.\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d$"))
                        .match(aside.first()).hasMatch()) << aside.first().toStdString();
        EXPECT_EQ(wd.ReadBytes(aside.first()), damaged);
        const QString journal = wd.ReadText(QStringLiteral("Errors.txt"));
        EXPECT_TRUE(journal.contains(QStringLiteral("повреждён"))) << journal.toStdString();
        EXPECT_TRUE(journal.contains(aside.first()));
        EXPECT_TRUE(wd.Log().contains(aside.first()));
        // The program ran with the defaults and saved them as the new settings file.
        TIniFile now = TIniFile::FromBytes(wd.ReadBytes(QStringLiteral("Options.ini")));
        EXPECT_EQ(now.ReadString(QStringLiteral("WWW"), QStringLiteral("Port"), QString()), QStringLiteral("19778"));
        EXPECT_EQ(now.ReadString(QStringLiteral("WWW"), QStringLiteral("Password"), QStringLiteral("x")), QString());
    }
}

// Without XDG_RUNTIME_DIR the channel lives in the user's own folder in the cache folder,
// closed to others (a folder others could enter is closed first); a second start finds the
// first one there. The password file of "/EncodePassword" is the user's only.
TEST(Process, ChannelAndPasswordFileAreTheUsersOnly) {
    ProcessWorkDir wd;
    wd.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
    const QString folder = wd.File(QStringLiteral(".cache/vellora"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
    QProcess first;
    ASSERT_TRUE(StartTrayInstance(first, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}, QStringLiteral(VELLORA_EXE),
                                  folder + QStringLiteral("/vellora.sock"), false));
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());  // group and others: nothing
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/vellora-%1.sock").arg(::getuid())));
    RunOptions o;
    o.RuntimeDir = false;
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("Close")}, o), 0);
    EXPECT_TRUE(first.waitForFinished(10000));

    // A channel folder of another user is never used: no instance listens there.
    if (::geteuid() == 0) {
        ProcessWorkDir other;
        other.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
        const QString theirs = other.File(QStringLiteral(".cache/vellora"));
        ASSERT_TRUE(QDir().mkpath(theirs));
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        QProcess refused;
        refused.setProcessEnvironment(ProcessEnv(other, false));
        refused.start(other.OwnExe(), {QStringLiteral("WorkDir=") + other.dir.path()});
        EXPECT_TRUE(WaitFor([&] { return other.Log().contains(QStringLiteral("принадлежит другому пользователю")); }))
            << other.Log().toStdString();
        EXPECT_FALSE(QFileInfo::exists(theirs + QStringLiteral("/vellora.sock")));
        EXPECT_TRUE(other.ReadText(QStringLiteral("Errors.txt")).contains(QStringLiteral("канал управления")));
        refused.terminate();
        refused.waitForFinished(10000);
    }

    const QString pass = wd.File(QStringLiteral("pass.txt"));
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("/EncodePassword"), QStringLiteral("/Password=secret"), QStringLiteral("/OutFile=") + pass}), 0);
    EXPECT_EQ(QFileInfo(pass).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
}

// "[DataBase] ConnectionString" of the settings file chooses the history database: the
// start-up check opens the database it names, not the default file.
TEST(Process, HistoryFollowsTheConnectionStringOfTheSettingsFile) {
    ProcessWorkDir wd;
    ASSERT_TRUE(QDir(wd.dir.path()).mkpath(QStringLiteral("elsewhere")));
    const QString other = wd.File(QStringLiteral("elsewhere/hist.sqlite"));
    wd.Write(QStringLiteral("Options.ini"), QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\n[DataBase]\r\n"
                                                           "ConnectionString = Driver=QSQLITE;Data Source=") + other + QStringLiteral("\r\n"));
    wd.Write(QStringLiteral("phones.ini"), QStringLiteral("[Phone] #1\r\nMonitor = TRUE\r\n\r\n"));
    const QStringList args{QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("/OutFile=") + wd.File(QStringLiteral("t.txt")),
                           QStringLiteral("/UseHistory=Yes")};
    // The named file does not exist yet: the history is off for this run and the journal says why.
    EXPECT_EQ(RunVellora(wd, args), 0);
    EXPECT_TRUE(wd.ReadText(QStringLiteral("Errors.txt")).contains(other));
    EXPECT_FALSE(QFileInfo::exists(wd.File(QStringLiteral("BalanceHistory.sqlite"))));
    // A history database placed there is used.
    QFile::remove(wd.File(QStringLiteral("Errors.txt")));
    {
        ProcessWorkDir maker;
        maker.Write(QStringLiteral("Options.ini"), QString::fromLatin1(kOptions));
        maker.Write(QStringLiteral("phones.ini"), QStringLiteral("[Phone] #1\r\nMonitor = TRUE\r\n\r\n"));
        EXPECT_EQ(RunVellora(maker, {QStringLiteral("WorkDir=") + maker.dir.path(),
                                     QStringLiteral("/OutFile=") + maker.File(QStringLiteral("t.txt")), QStringLiteral("/UseHistory=Yes")}), 0);
        ASSERT_TRUE(QFile::copy(maker.File(QStringLiteral("BalanceHistory.sqlite")), other));
    }
    EXPECT_EQ(RunVellora(wd, args), 0);
    EXPECT_FALSE(wd.ReadText(QStringLiteral("Errors.txt")).contains(QStringLiteral("Ведение истории баланса невозможно")));
}

// The information page shows a description's line breaks ("#13#10" in the phone list) as
// "<br />", each cell still on its own line of the page.
TEST(Process, WebPageShowsDescriptionLineBreaks) {
    ProcessWorkDir wd;
    const quint16 port = FreePort();
    ASSERT_NE(port, 0);
    wd.Write(QStringLiteral("Options.ini"),
             QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\nManual=1\r\nPeriodical=0\r\n[Hint Window]\r\ncbPhoneDescr=1\r\n"
                            "[WWW]\r\nEnabled=1\r\nPort=%1\r\nPassword=%2\r\n").arg(port).arg(EncodePass(QStringLiteral("Kl9vQz"))));
    wd.Write(QStringLiteral("phones.ini"), QStringLiteral("[Phone] #1\r\nMonitor = TRUE\r\nAlias = Дача\r\n"
                                                          "PhoneDescription = первая#13#10вторая\r\n\r\n"));
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}));
    QString page;
    EXPECT_TRUE(WaitFor([&] {
        page = FromCp1251(HttpGet(port, "/Kl9vQz/"));
        return page.contains(QStringLiteral("id=\"PhoneDescr\""));
    }));
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("Close")}), 0);
    EXPECT_TRUE(p.waitForFinished(10000));
    QStringList cellLines;
    for (const QString &line : page.split(QStringLiteral("\r\n")))
        if (line.contains(QStringLiteral("первая")) || line.contains(QStringLiteral("вторая"))) cellLines << line;
    ASSERT_EQ(cellLines.size(), 1) << page.toStdString();
    EXPECT_TRUE(cellLines.first().startsWith(QStringLiteral("      <td id=\"PhoneDescr\""))) << cellLines.first().toStdString();
    EXPECT_TRUE(cellLines.first().contains(QStringLiteral(">первая<br />вторая</td>"))) << cellLines.first().toStdString();
}
