// The plugin lists as a user writes them into the work folder, read and written by the
// program's loader; add-ins started with the information table at their times.
#include "LibraryPlugin.h"
#include "PluginTestSupport.h"
#include "common.h"
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

bool PumpFor(const std::function<bool()> &done, int limitMs = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        unical_ChangeStaticOperators();
        ResetCustomOperators();
        SetPhoneRegionHooks({[](const QString &n) { return ShortNameExists(n); },
                             [] { return OperatorList().first()->ShortName; }});
        CreateLogger(work.File(u"reg.log.txt"_s), true, true);
        PluginHooks() = TPluginHooks();
        PluginHooks().Warning = [this](const QString &text) { warnings << text; };
        RunFlags() = TRunFlags();
    }
    void TearDown() override {
        PluginOperators().clear();
        PluginLists() = TPluginLists();
        PluginHooks() = TPluginHooks();
        SetPhoneRegionHooks({});
        DestroyLogger();
        RunFlags() = TRunFlags();
    }
    void Write(const QString &name, const QString &text) { WriteCp1251(work.File(name), text); }
    QString Read(const QString &name) const { return ReadText(work.File(name)); }
    // One monitored phone, so the information table has a row.
    void OnePhone() {
        Write(u"phones.ini"_s, PhonesText(OperatorList().first()->ShortName, u"9161112233"_s, u"pw"_s));
        ASSERT_TRUE(LoadPhonesInfoFromIni(work.File(u"phones.ini"_s), PhoneSlotCount));
        IssaArray(1).Balance = Money::FromRaw(1234500);
    }
    // An add-in program: a script that writes its arguments (one a line, then "---") into
    // runs.txt and copies the file it was given to table.txt.
    QString AddInScript() {
        const QString path = work.File(u"add in.sh"_s);
        // One write per run, so runs of several add-ins at once do not mix their lines.
        Write(u"add in.sh"_s, u"#!/bin/sh\nd=\"$(dirname \"$0\")\"\nout=\"\"\nlast=\"\"\n"
                              "for a in \"$@\"; do out=\"$out$a\n\"; last=\"$a\"; done\n"
                              "cat \"$last\" > \"$d/table.txt\"\nout=\"$out$(stat -c %a \"$last\")\n---\n\"\n"
                              "printf '%s' \"$out\" >> \"$d/runs.txt\"\n"_s);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        return path;
    }
    int Runs() const { return int(Read(u"runs.txt"_s).count(u"---\n"_s)); }

    TempWorkDir work;
    QStringList warnings;
};

// "Operators.ini": entries from position 0 while sections follow each other; an entry
// without a short name, or whose file is missing, is not listed; the operator directory
// knows the listed ones and a phone keeps such an operator.
TEST_F(Registry, OperatorPlugins) {
    Write(u"a.jsvl"_s, PluginText(QString()));
    Write(u"b.so"_s, u"x"_s);
    Write(u"Operators.ini"_s, u"[Operator_0]\r\nName=Плагин А\r\nPath=a.jsvl\r\nShortName=PlugA\r\n"
                              "[Operator_1]\r\nName=Без краткого\r\nPath=a.jsvl\r\n"
                              "[Operator_2]\r\nName=Нет файла\r\nPath=gone.jsvl\r\nShortName=Gone\r\n"
                              "[Operator_3]\r\nName=Плагин Б\r\nPath=%1\r\nShortName=PlugB\r\n"
                              "[Operator_5]\r\nName=За пропуском\r\nPath=a.jsvl\r\nShortName=PlugC\r\n"_s.arg(work.File(u"b.so"_s)));
    Write(u"phones.ini"_s, PhonesText(u"plugb"_s, u"916"_s, u"p"_s));
    LoadPlugins_Operators();
    ASSERT_EQ(PluginLists().Operators.size(), 2);
    EXPECT_EQ(PluginLists().Operators[0].ShortName, u"PlugA"_s);
    EXPECT_EQ(PluginLists().Operators[1].Name, u"Плагин Б"_s);
    const TIssaUrlInfo e = GetIssaUrlByShortName(u"pluga"_s);
    EXPECT_EQ(e.Name, u"Плагин А"_s);
    EXPECT_EQ(e.LoginURL, u"IssaPlugin"_s);
    EXPECT_EQ(e.PluginFile, u"a.jsvl"_s);
    EXPECT_FALSE(ShortNameExists(u"Gone"_s));
    EXPECT_FALSE(ShortNameExists(u"PlugC"_s));
    ASSERT_TRUE(LoadPhonesInfoFromIni(work.File(u"phones.ini"_s), PhoneSlotCount));
    EXPECT_EQ(PhonePointer(1).Region.compare(u"PlugB"_s, Qt::CaseInsensitive), 0);
    EXPECT_TRUE(Read(u"reg.log.txt"_s).contains(u"Плагин оператора \"Нет файла\": нет файла"_s));

    // Saved: the listed entries renumbered, paths relative to the work folder; what was
    // not listed is gone from the file.
    LoadPlugins_InfoWindow();
    LoadPlugins_AfterExec();
    SavePlugins();
    EXPECT_EQ(Read(u"Operators.ini"_s), u"[Operator_0]\r\nName=Плагин А\r\nPath=a.jsvl\r\nShortName=PlugA\r\n\r\n"
                                        "[Operator_1]\r\nName=Плагин Б\r\nPath=b.so\r\nShortName=PlugB\r\n\r\n"_s);
    EXPECT_FALSE(QFile::exists(work.File(u"InfoWindow.ini"_s)));
    EXPECT_FALSE(QFile::exists(work.File(u"Plugins.ini"_s)));
}

// Lists are written only when they were read in this run, and never over a file that was
// changed on disk since it was read.
TEST_F(Registry, SavingNeverOverwritesWhatWasNotRead) {
    Write(u"Plugins.ini"_s, u"[Backup]\r\nActive=1\r\nApplication=backup.sh\r\nRunPeriod=EveryDay\r\nEveryDayTime=08:00\r\n"_s);
    const QString before = Read(u"Plugins.ini"_s);
    SavePlugins();  // nothing was read in this run
    EXPECT_EQ(Read(u"Plugins.ini"_s), before);
    LoadPlugins();
    Write(u"Plugins.ini"_s, before + u"[Hand]\r\nActive=0\r\n"_s);  // the user edits it meanwhile
    SavePlugins();
    EXPECT_EQ(Read(u"Plugins.ini"_s), before + u"[Hand]\r\nActive=0\r\n"_s);
    EXPECT_TRUE(Read(u"reg.log.txt"_s).contains(u"Файл \"Plugins.ini\" изменён вне программы"_s));
    LoadPlugins();
    SavePlugins();
    EXPECT_TRUE(Read(u"Plugins.ini"_s).startsWith(u"[Backup]\r\nActive=1\r\nApplication=backup.sh\r\nRunPeriod=EveryDay\r\n"
                                                   "EveryDayTime=08:00:01\r\n"_s))
        << Read(u"Plugins.ini"_s).toStdString();
}

// "Plugins.ini": every key with its fallbacks, and the file written back.
TEST_F(Registry, AddInsReadAndWritten) {
    Write(u"Plugins.ini"_s,
          u"[Before]\r\nActive=1\r\nApplication=/usr/bin/a\r\nRunPeriod=beforeeveryrequest\r\n"
          "[Daily]\r\nRunPeriod=EveryDay\r\nEveryDayTime=08:00\r\nEveryWeekDay=-5\r\nEveryMonthDay=-20\r\n"
          "[Weekly]\r\nRunPeriod=EVERYWEEK\r\nEveryWeekTime=23:59:59\r\nEveryWeekDay=7\r\nShowWindow=0\r\n"
          "[Monthly]\r\nRunPeriod=EveryMonth\r\nEveryMonthTime=noon\r\nEveryMonthDay=31\r\n"
          "[Odd]\r\nRunPeriod=Sometimes\r\nEveryWeekDay=-9\r\nEveryMonthDay=40\r\n"_s);
    LoadPlugins();
    const QList<TPlugin> &a = PluginLists().AddIns;
    ASSERT_EQ(a.size(), 5);
    EXPECT_TRUE(a[0].Active);
    EXPECT_EQ(a[0].Application, u"/usr/bin/a"_s);
    EXPECT_EQ(a[0].RunPeriod, 1);
    EXPECT_EQ(a[0].EveryDayTime, 61);  // missing: 00:01:01
    EXPECT_EQ(a[0].EveryWeekDay, -1);
    EXPECT_EQ(a[0].ShowWindow, 1);
    EXPECT_FALSE(a[1].Active);
    EXPECT_EQ(a[1].RunPeriod, 3);
    EXPECT_EQ(a[1].EveryDayTime, 8 * 3600 + 1);
    EXPECT_EQ(a[1].EveryWeekDay, 1);
    EXPECT_EQ(a[1].EveryMonthDay, 1);
    EXPECT_EQ(a[2].RunPeriod, 4);
    EXPECT_EQ(a[2].EveryWeekTime, 86399);
    EXPECT_EQ(a[2].EveryWeekDay, 7);
    EXPECT_EQ(a[2].ShowWindow, 0);
    EXPECT_EQ(a[3].RunPeriod, 5);
    EXPECT_EQ(a[3].EveryMonthTime, 61);
    EXPECT_EQ(a[4].RunPeriod, 2);
    EXPECT_EQ(a[4].EveryWeekDay, -9);
    EXPECT_EQ(a[4].EveryMonthDay, 40);

    // Two add-ins of one name share a section: the values written last remain.
    TPlugin twin = a[2];
    twin.Name = u"Daily"_s;
    PluginLists().AddIns.append(twin);
    SavePlugins();
    const QString text = Read(u"Plugins.ini"_s);
    EXPECT_TRUE(text.startsWith(u"[Before]\r\nActive=1\r\nApplication=/usr/bin/a\r\nRunPeriod=BeforeEveryRequest\r\n"
                                "EveryDayTime=00:01:01\r\nEveryWeekTime=00:01:01\r\nEveryWeekDay=-1\r\n"
                                "EveryMonthTime=00:01:01\r\nEveryMonthDay=-1\r\nShowWindow=1\r\n\r\n[Daily]\r\nActive=0\r\n"_s))
        << text.toStdString();
    LoadPlugins();
    ASSERT_EQ(PluginLists().AddIns.size(), 5);
    EXPECT_EQ(PluginLists().AddIns[1].Name, u"Daily"_s);
    EXPECT_EQ(PluginLists().AddIns[1].RunPeriod, 4);
    EXPECT_EQ(PluginTimeToText(PluginLists().AddIns[1].EveryWeekTime), u"23:59:59"_s);
}

// Which add-ins a call starts: after-cycle ones at the end of a cycle, before-cycle ones at
// its start, timed ones when their time falls into the call's second (any kind of call).
TEST_F(Registry, WhenAddInsRun) {
    OnePhone();
    const QString app = u"\""_s + AddInScript() + u"\""_s;
    // A Wednesday.
    const QDate wed(2025, 1, 15);
    Write(u"Plugins.ini"_s, u"[After]\r\nActive=1\r\nApplication=%1 after\r\nRunPeriod=EveryRequest\r\n"
                            "[Off]\r\nActive=0\r\nApplication=%1 off\r\nRunPeriod=EveryRequest\r\n"
                            "[Daily]\r\nActive=1\r\nApplication=%1 daily\r\nRunPeriod=EveryDay\r\nEveryDayTime=08:00\r\n"
                            "[Weekly]\r\nActive=1\r\nApplication=%1 weekly\r\nRunPeriod=EveryWeek\r\nEveryWeekDay=3\r\n"
                            "EveryWeekTime=09:30:15\r\n"
                            "[Monthly]\r\nActive=1\r\nApplication=%1 monthly\r\nRunPeriod=EveryMonth\r\nEveryMonthDay=15\r\n"
                            "EveryMonthTime=23:59:59\r\n"_s.arg(app));
    LoadPlugins();
    auto at = [&](int h, int m, int s) { return QDateTime(wed, QTime(h, m, s)); };
    const struct {
        int Kind;
        QDateTime Since, Now;
        const char *Expected;  // the add-ins started, by their first argument
    } cases[] = {
        {2, at(12, 0, 0), at(12, 0, 1), "after"},
        {1, at(12, 0, 0), at(12, 0, 1), ""},
        {0, at(7, 59, 59), at(8, 0, 1), "daily"},
        {2, at(8, 0, 0), at(8, 0, 1), "after daily"},
        {0, at(8, 0, 1), at(8, 0, 2), ""},
        {0, at(9, 30, 14), at(9, 30, 15), "weekly"},
        {0, QDateTime(wed.addDays(1), QTime(9, 30, 14)), QDateTime(wed.addDays(1), QTime(9, 30, 15)), ""},
        {0, at(23, 59, 58), at(23, 59, 59), "monthly"},
        {0, QDateTime(wed.addMonths(1), QTime(23, 59, 58)), QDateTime(wed.addMonths(1), QTime(23, 59, 59)), "monthly"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Expected) + " kind " + std::to_string(c.Kind));
        QFile::remove(work.File(u"runs.txt"_s));
        const int expected = c.Expected[0] ? int(QString::fromUtf8(c.Expected).split(u' ').size()) : 0;
        ProcessPluginsInWindow(c.Kind, c.Since, c.Now);
        if (expected > 0) ASSERT_TRUE(PumpFor([&] { return Runs() >= expected; }));
        else QThread::msleep(300);
        QStringList firsts;
        for (const QString &run : Read(u"runs.txt"_s).split(u"---\n"_s, Qt::SkipEmptyParts)) firsts << run.section(u'\n', 0, 0);
        firsts.sort();
        QStringList want = c.Expected[0] ? QString::fromUtf8(c.Expected).split(u' ') : QStringList();
        want.sort();
        EXPECT_EQ(firsts, want);
    }
}

// The add-in gets the information table in a file of its own: user-only, in a user-only
// folder, its path the last argument; arguments reach it as written, no shell reads them;
// the file goes once the add-in has ended.
TEST_F(Registry, AddInFileAndArguments) {
    OnePhone();
    TPlugin p;
    p.Name = u"Таблица"_s;
    p.Application = u"\""_s + AddInScript() + u"\" \"--flag;touch hacked\" $HOME *"_s;
    RunPlugin(p);
    ASSERT_TRUE(PumpFor([&] { return Runs() == 1; }));
    const QStringList args = Read(u"runs.txt"_s).split(u'\n');
    ASSERT_GE(args.size(), 5);
    EXPECT_EQ(args[0], u"--flag;touch hacked"_s);
    EXPECT_EQ(args[1], u"$HOME"_s);
    EXPECT_EQ(args[2], u"*"_s);
    const QString file = args[3];
    EXPECT_TRUE(file.startsWith(AddInTempFolder() + u'/')) << file.toStdString();
    EXPECT_TRUE(QRegularExpression(u"/\\d+\\.tmp$"_s).match(file).hasMatch()) << file.toStdString();
    EXPECT_EQ(args[4], u"600"_s);
    EXPECT_FALSE(QFile::exists(work.File(u"hacked"_s)));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(AddInTempFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QStringList table = Read(u"table.txt"_s).split(u"\r\n"_s);
    ASSERT_GE(table.size(), 6);
    EXPECT_EQ(table[0], u"ProgramName: Vellora\t16.17.test\tLinux"_s);
    EXPECT_EQ(table[1], u"PluginName: Таблица"_s);
    EXPECT_TRUE(table[2].startsWith(u"DateTime: "_s));
    EXPECT_EQ(table[3], QString());
    EXPECT_TRUE(table[4].startsWith(u"NN\tIndication\tLicSchet"_s));
    EXPECT_TRUE(table[5].startsWith(u"1\t"_s));
    EXPECT_TRUE(table[5].contains(u"\t123.4500\t"_s)) << table[5].toStdString();
    // gone once the add-in has ended
    EXPECT_TRUE(PumpFor([&] { return !QFile::exists(file); }, 10000));
}

// An add-in that cannot be started leaves no file and is journalled; the others still run.
// Without a monitored phone nothing is started.
TEST_F(Registry, AddInFailures) {
    OnePhone();
    Write(u"Plugins.ini"_s, u"[Broken]\r\nActive=1\r\nApplication=/nonexistent/program --x\r\n"
                            "[Empty]\r\nActive=1\r\nApplication=\r\n"
                            "[Good]\r\nActive=1\r\nApplication=\"%1\" good\r\n"_s.arg(AddInScript()));
    LoadPlugins();
    ProcessPlugins(2);
    ASSERT_TRUE(PumpFor([&] { return Runs() == 1; }));
    const QString journal = Read(u"Errors.txt"_s);
    EXPECT_TRUE(journal.contains(u"ProcessPlugins --> TfrmMain.RunPlugin -- > Broken: Не получилось запустить PlugIn! "
                                 "Возможно, ошибка в имени приложения"_s))
        << journal.toStdString();
    EXPECT_TRUE(journal.contains(u"TfrmMain.RunPlugin -- > Empty: Не получилось запустить PlugIn!"_s));
    // No file of the add-ins that did not start was left behind.
    for (const QFileInfo &fi : QDir(AddInTempFolder()).entryInfoList(QDir::Files)) {
        const QString t = ReadText(fi.absoluteFilePath());
        EXPECT_FALSE(t.contains(u"PluginName: Broken"_s) || t.contains(u"PluginName: Empty"_s)) << fi.fileName().toStdString();
    }

    PhonePointer(1).Monitor = false;
    TPlugin p;
    p.Name = u"X"_s;
    p.Application = u"/bin/true"_s;
    try {
        RunPlugin(p);
        ADD_FAILURE() << "started without a phone";
    } catch (const VlError &e) {
        EXPECT_EQ(e.Message(), u"TfrmMain.RunPlugin -- > Нет информации для записи в выходной файл"_s);
    }
}

// A before-cycle add-in clears a pending stop, starts, and the cycle waits 5 seconds; the
// stop command ends the wait early.
TEST_F(Registry, BeforeCycleAddInWaits) {
    OnePhone();
    Write(u"Plugins.ini"_s, u"[Before]\r\nActive=1\r\nApplication=\"%1\" before\r\nRunPeriod=BeforeEveryRequest\r\n"_s.arg(
                                AddInScript()));
    LoadPlugins();
    RunFlags().StopRequest = true;
    QElapsedTimer t;
    t.start();
    ProcessPlugins(1);
    EXPECT_GE(t.elapsed(), 4900);
    EXPECT_FALSE(RunFlags().StopRequest);
    ASSERT_TRUE(PumpFor([&] { return Runs() == 1; }));

    QTimer::singleShot(300, [] { RunFlags().StopRequest = true; });
    t.restart();
    ProcessPlugins(1);
    EXPECT_LT(t.elapsed(), 3000);
}

// Information-window plugins: the command finds the plugin by its caption, hands the
// phone's data to it; a missing file or a library without the export is told to the user.
TEST_F(Registry, InfoWindowPlugins) {
    OnePhone();
    const QString lib = QStringLiteral(VELLORA_PLUGIN_LIBS "/info_window_plugin.so");
    ASSERT_TRUE(QFile::copy(lib, work.File(u"info.so"_s)));
    Write(u"info.so.conf"_s, work.File(u"got.xml"_s) + u"\n"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELLORA_PLUGIN_LIBS "/noexport_plugin.so"), work.File(u"plain.so"_s)));
    Write(u"InfoWindow.ini"_s, u"[Action_0]\r\nName=Показать\r\nPath=info.so\r\n[Action_1]\r\nName=Чужой\r\nPath=plain.so\r\n"
                               "[Action_2]\r\nName=Пропал\r\nPath=later.so\r\n"_s);
    Write(u"later.so"_s, u"x"_s);
    LoadPlugins();
    QFile::remove(work.File(u"later.so"_s));
    EXPECT_EQ(InfoWindowPluginNames(), (QStringList{u"Показать"_s, u"Чужой"_s, u"Пропал"_s}));
    RunInfoWindowPlugin(u"показать"_s, 1);
    const TIssaUrlInfo op = GetIssaUrlByPhoneID(1);
    EXPECT_EQ(Read(u"got.xml"_s), InfoWindowPluginRequestText(1, u"9161112233"_s, op.ShortName, op.Name, op.LoginURL));
    EXPECT_TRUE(warnings.isEmpty());
    RunInfoWindowPlugin(u"Чужой"_s, 1);
    RunInfoWindowPlugin(u"Пропал"_s, 1);
    EXPECT_EQ(warnings, (QStringList{u"Файл "_s + work.File(u"plain.so"_s) + u" не является плагином из раздела \"Информационное окно!"_s,
                                     u"Плагин не найден!"_s}));
}

}  // namespace
