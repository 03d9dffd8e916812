#pragma once
// A work folder as a user leaves it: "Options.ini" and "phones.ini" texts loaded by the
// program's loaders, and a history written through the real store, request by request,
// under a fake clock. Used by the history window's tests, its benchmark and screenshots.
#include "AlterTable.h"
#include "Globals.h"
#include "HistoryDb.h"
#include "IniFile.h"
#include "PhoneRecords.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "StoreMDB.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QFile>
#include <QSqlDatabase>
#include <memory>

namespace history_fixture {
using namespace Qt::StringLiterals;

// Three phones; the second has a no-change threshold of 3 days.
inline QString PhonesIniText() {
    return u"[Phone] #1\r\nNumber=9161234567\r\nMonitor=1\r\nAlias=Дача\r\n\r\n"
           u"[Phone] #2\r\nNumber=9037654321\r\nMonitor=1\r\nAlias=Сын\r\nBalanceNotChangedMoreThen=3\r\n\r\n"
           u"[Phone] #3\r\nNumber=9261002030\r\nMonitor=1\r\nAlias=Жена\r\n"_s;
}

inline void WriteFile(const QString &path, const QString &text) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(ToCp1251(text));
}

class THistoryWorld {
public:
    explicit THistoryWorld(const QString &phonesIni = PhonesIniText(),
                           const QString &optionsIni = u"[Hint Window]\r\nDigits=0\r\n"_s)
        : clock(QDateTime(QDate(2024, 3, 1), QTime(9, 0, 0))) {
        WriteFile(work.File(u"phones.ini"_s), phonesIni);
        WriteFile(work.File(u"Options.ini"_s), optionsIni);
        OpenOptionsIni(work.File(u"Options.ini"_s));
        LoadIniFile();
        LoadPhonesInfoFromIni(work.File(u"phones.ini"_s), PhoneSlotCount);
        ResetHistoryBasePath();
        InitHistoryStore(false);
        AlterTablePhonesIfNeed(cPathToHistoryBase(), cHistoryConnectionString2());
        CreateMdbStore();
        MdbStore()->LoadHistoryInformation();
    }
    ~THistoryWorld() {
        DestroyMdbStore();
        for (const QString &n : QSqlDatabase::connectionNames()) QSqlDatabase::removeDatabase(n);
        ResetHistoryBasePath();
        SetHistoryStoreEnabled(false);
    }

    // One successful request of a phone line at a moment: the figures are filled as a
    // parser would, then the derived figures are computed and the row stored.
    TIssa &Request(int slot, const QDateTime &when, double balance, int minutes = 0) {
        clock.Set(when);
        TIssa &r = IssaArray(slot);
        r.PhoneID = slot;
        r.PhoneNumber = UserPhone(slot);
        r.Alias = Alias(slot);
        r.Balance = Money::FromDouble(balance);
        r.Min = minutes;
        r.TarifPlan = u"Всё включено"_s;
        r.Success = true;
        r.Status = StatusParsed;
        r.LastQueryTime = Now();
        MdbStore()->CalcFiguresAndSave(r, slot);
        return r;
    }

    TempWorkDir work;
    FakeClock clock;
};

}  // namespace history_fixture
