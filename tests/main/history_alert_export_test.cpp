// Where a user meets the history: the phones window's menu opens the history window and
// exports the phones' figures to a spreadsheet (the program's own wiring, settings files
// loaded by the loaders, history written through the store), and a request cycle lists the
// phones whose balance has not changed for their number of days (the program run as a process).
#include "../ui/DialogAnswers.h"
#include "../ui/HistoryWindowFixture.h"
#include "HistoryPhone.h"
#include "PhonesInfo.h"
#include "ProcessSupport.h"
#include "Scheduler.h"
#include "Spreadsheet.h"
#include "Wiring.h"
#include "common.h"
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace history_fixture;

namespace {

QDateTime At(int day, int hour) { return QDateTime(QDate(2024, 3, day), QTime(hour, 0)); }

// The program's phones window over a work folder whose history the test has written.
struct ProgramWindows {
    ProgramWindows() {
        CreatePhonesWindow(nullptr);
        // The menu states the loading sets reach the phones window, as in the program.
        scheduler.Hooks().ApplyMenuStates = [](const TMenuStates &states) {
            if (PhonesWindow()) PhonesWindow()->ApplyMenuStates(states);
        };
        LoadHistory(scheduler);
    }
    ~ProgramWindows() {
        menu.reset();  // a child of the phones window
        DestroyProgramParts();
    }
    QAction *MenuItem(int slot, const QString &name) {
        menu.reset(PhonesWindow()->BuildContextMenu(slot));
        return menu->findChild<QAction *>(name);
    }
    TScheduler scheduler;
    std::unique_ptr<QMenu> menu;
};

const QString kOptions = u"[Mark]\r\ncbMarkIfBalance=1\r\nedBalanceLessThen=60\r\ncbMarkIfTurnOff=0\r\n"_s;

}  // namespace

TEST(PhonesWindowMenu, ExportWritesThePhonesFiguresToASpreadsheet) {
    THistoryWorld world(PhonesIniText(), kOptions);
    world.Request(1, At(9, 10), 120.5, 300);
    TIssa &first = world.Request(1, At(10, 10), 110.25, 280);
    first.UserName = u"Иванов Иван"_s;  // kept in the latest row
    world.Request(1, At(10, 11), 110.25, 280);
    world.Request(2, At(10, 12), 50);  // under the threshold of 60: marked
    TDialogAnswers answers;
    ProgramWindows program;

    QTemporaryDir out;
    answers.SaveAs = out.filePath(u"баланс.xlsx"_s);
    QAction *all = program.MenuItem(1, u"ppmExportAll"_s);
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(all->isEnabled());
    all->trigger();
    ASSERT_TRUE(QFileInfo::exists(answers.SaveAs)) << answers.Messages.join(u" | "_s).toStdString();
    EXPECT_TRUE(QFileInfo(answers.ProposedName).fileName().startsWith(u"Balance 2024-03-10 "_s));
    EXPECT_EQ(answers.Messages, QStringList{u"Текущие данные по всем телефонам успешно записаны в Excel. Открыть?"_s});
    ASSERT_EQ(answers.Opened.size(), 1);

    const QList<QStringList> cells = SpreadsheetCells(answers.SaveAs);
    ASSERT_EQ(cells.size(), 4);  // header and the three monitored phones
    const QStringList header = cells[0];
    // Only the columns some phone fills, in the export's order.
    EXPECT_EQ(header, (QStringList{u"Псевдоним"_s, u"Имя"_s, u"Номер"_s, u"Баланс      "_s, u"$/день(Р)"_s,
                                   u"Delta (день)"_s, u"Дней без изм."_s, u"Откл.(Р)"_s, u"Минут"_s, u"Мин/день"_s,
                                   u"Delta Min (день)"_s, u"Тариф. план"_s, u"Время запроса"_s}))
        << header.join(u'|').toStdString();
    auto cell = [&](int row, const QString &caption) { return cells[row].value(int(header.indexOf(caption))); };
    // Each phone's figures as the phones window has them.
    for (int slot = 1; slot <= 3; ++slot) {
        const TIssa &r = IssaArray(slot);
        SCOPED_TRACE(slot);
        EXPECT_EQ(cell(slot, u"Псевдоним"_s), r.Alias);
        EXPECT_EQ(cell(slot, u"Номер"_s), FormatPhoneNumber(r.PhoneNumber));
        EXPECT_EQ(cell(slot, u"Баланс      "_s), r.Balance.IsZero() ? QString() : r.Balance.ToString(2));
        EXPECT_EQ(cell(slot, u"Время запроса"_s),
                  r.LastQueryTime == 0 ? QString() : WallClockText(r.LastQueryTime));
    }
    EXPECT_EQ(cell(1, u"Баланс      "_s), u"110.25"_s);
    EXPECT_EQ(cell(1, u"Минут"_s), u"280"_s);
    EXPECT_EQ(cell(1, u"Имя"_s), u"Иванов Иван"_s);
    EXPECT_EQ(cell(1, u"Delta (день)"_s), u"-10.25"_s);   // against the 9th
    EXPECT_EQ(cell(1, u"Delta Min (день)"_s), u"-20.00"_s);
    EXPECT_EQ(cell(1, u"Тариф. план"_s), u"Всё включено"_s);
    EXPECT_EQ(cell(2, u"Баланс      "_s), u"50.00"_s);
    EXPECT_EQ(cell(3, u"Псевдоним"_s), u"Жена"_s);  // never requested: no figures, no time

    // Only the marked phones.
    answers.Messages.clear();
    answers.SaveAs = out.filePath(u"marked.xlsx"_s);
    program.MenuItem(1, u"ppmExportMarked"_s)->trigger();
    const QList<QStringList> marked = SpreadsheetCells(answers.SaveAs);
    // Phone 2 under the threshold, and phone 3, never requested, whose balance of 0 is too.
    ASSERT_EQ(marked.size(), 3);
    EXPECT_EQ(marked[1].first(), u"Сын"_s);
    EXPECT_EQ(marked[2].first(), u"Жена"_s);

    // An existing file kept when the user says no.
    answers.Yes = false;
    answers.Messages.clear();
    const QDateTime before = QFileInfo(answers.SaveAs).lastModified();
    program.MenuItem(1, u"ppmExportAll"_s)->trigger();
    EXPECT_EQ(answers.Messages, QStringList{u"Файл \""_s + answers.SaveAs + u"\" существует! Перезаписать?"_s});
    EXPECT_EQ(QFileInfo(answers.SaveAs).lastModified(), before);
    EXPECT_EQ(SpreadsheetCells(answers.SaveAs).size(), 3);
}

TEST(PhonesWindowMenu, MarkedExportWithoutMarkedPhonesWritesNothing) {
    THistoryWorld world(PhonesIniText(), u"[Mark]\r\ncbMarkIfBalance=0\r\ncbMarkIfTurnOff=0\r\n"_s);
    world.Request(1, At(10, 10), 1);
    TDialogAnswers answers;
    ProgramWindows program;
    QTemporaryDir out;
    answers.SaveAs = out.filePath(u"x.xlsx"_s);
    program.MenuItem(1, u"ppmExportMarked"_s)->trigger();
    EXPECT_EQ(answers.Messages, QStringList{u"\"Подсвеченных\" телефонов нет !"_s});
    EXPECT_TRUE(answers.ProposedName.isEmpty());  // no file was offered
    EXPECT_FALSE(QFileInfo::exists(answers.SaveAs));
}

TEST(PhonesWindowMenu, HistoryItemOpensTheWindowForThePhone) {
    THistoryWorld world(PhonesIniText(), kOptions + u"[History Form]\r\nPeriod=ShowLastRequest\r\nedLastRequest=2\r\n"_s);
    for (int day = 1; day <= 5; ++day) world.Request(2, At(day, 10), 100 - day);
    TDialogAnswers answers;
    ProgramWindows program;
    QAction *history = program.MenuItem(2, u"ppmHistory"_s);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->isVisible() && history->isEnabled());
    int rows = -1, page = -1;
    QString header;
    QTimer::singleShot(0, [&] {
        TfrmHistoryPhone *w = TfrmHistoryPhone::Current();
        if (!w) return;
        rows = w->Table().RowCount();
        page = w->Pages()->currentIndex();
        header = w->HeaderText();
        w->close();
    });
    history->trigger();  // modal: returns when the window closes
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(page, int(TfrmHistoryPhone::pgTable));
    EXPECT_EQ(header, u"Телефон (903) 765-4321 (Сын)   Последние 2 запросов"_s);
    EXPECT_EQ(TfrmHistoryPhone::Current(), nullptr);  // freed when it closed
    EXPECT_TRUE(OptionsIni().ValueExists(u"History Form"_s, u"Width"_s));
}

// The program in tray mode: phone 2 (threshold 3 days in "phones.ini") has had the same
// balance for five days in its stored history; "QueryNow" runs a cycle, after which the alert
// window lists it, and only it.
TEST(NoChangeAlert, CycleOpensTheAlertWithThePhone) {
    ProcessWorkDir wd;
    wd.Write(u"phones.ini"_s, PhonesIniText());
    wd.Write(u"Options.ini"_s, u"[Connection]\r\ncbExecAfterRun=0\r\n"_s);
    {
        // The history as earlier runs of the program stored it.
        const QString oldWorkDir = WorkDir();
        SetWorkDir(wd.dir.path() + u'/');
        ResetPhoneArrays();
        ASSERT_TRUE(LoadPhonesInfoFromIni(wd.File(u"phones.ini"_s), PhoneSlotCount));
        ResetHistoryBasePath();
        ASSERT_TRUE(InitHistoryStore(false));
        AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
        CreateMdbStore();
        const QDateTime now = QDateTime::currentDateTime();
        FakeClock clock(now.addDays(-5));
        for (int day = 5; day >= 0; --day) {
            clock.Set(now.addDays(-day).addSecs(-3600));
            for (int slot : {1, 2}) {
                TIssa &r = IssaArray(slot);
                r.PhoneNumber = UserPhone(slot);
                r.Balance = Money::FromDouble(slot == 1 ? 100 + day : 50);  // phone 1 spends daily
                r.Success = true;
                MdbStore()->CalcFiguresAndSave(r, slot);
            }
        }
        EXPECT_EQ(IssaArray(2).NoChangeDays, 5);
        EXPECT_EQ(IssaArray(1).NoChangeDays, 1);
        DestroyMdbStore();
        for (const QString &n : QSqlDatabase::connectionNames()) QSqlDatabase::removeDatabase(n);
        ResetHistoryBasePath();
        SetHistoryStoreEnabled(false);
        ResetPhoneArrays();
        SetWorkDir(oldWorkDir);
    }
    const QString exe = wd.OwnExe();
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {u"WorkDir="_s + wd.dir.path()}, exe));
    // The stored results are loaded at the start of work; the cycle comes after.
    ASSERT_TRUE(WaitFor([&] { return wd.Log().contains(u"Загрузка истории баланса"_s); }));
    EXPECT_EQ(RunVellora(wd, {u"WorkDir="_s + wd.dir.path(), u"QueryNow"_s}, nullptr, 30000, exe), 0);
    const QString line = u"Баланс у телефонов долго не менялся: (903) 765-4321 (Сын): 5 дн. (порог 3)"_s;
    EXPECT_TRUE(WaitFor([&] { return wd.Log().contains(line); })) << wd.Log().toStdString();
    EXPECT_EQ(RunVellora(wd, {u"WorkDir="_s + wd.dir.path(), u"Close"_s}, nullptr, 30000, exe), 0);
    ASSERT_TRUE(p.waitForFinished(15000));
    const QString log = wd.Log();
    EXPECT_EQ(log.count(u"Баланс у телефонов долго не менялся"_s), 1);
    EXPECT_FALSE(log.contains(u"(916) 123-4567 (Дача): "_s));
}
