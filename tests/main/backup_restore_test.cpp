// The backup in the running program: a restore made from the settings dialog survives the
// program's end, because the program holds the restored settings, phones and history.
#include "Globals.h"
#include "HistoryDb.h"
#include "IniFile.h"
#include "Main.h"
#include "Passw.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "MyTypes.h"
#include "PhoneTableModel.h"
#include "TestSupport.h"
#include "TfrmSetup.h"
#include "UserDialogs.h"
#include "Win1251.h"
#include "Wiring.h"
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
QAction *SetupItem() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w))
            if (QAction *a = menu->findChild<QAction *>(u"ppmSetup"_s)) return a;
    return nullptr;
}

void WhenSetupShown(std::function<void(TfrmSetup *)> act, int tries = 400) {
    QTimer::singleShot(20, [act, tries] {
        if (auto *d = qobject_cast<TfrmSetup *>(QApplication::activeModalWidget())) act(d);
        else if (tries > 0) WhenSetupShown(act, tries - 1);
    });
}

QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(text));
}

// Appends history rows of the phone as another connection of the store would.
void AddRows(const QString &file, const QString &login, std::initializer_list<double> balances) {
    {
        QSqlDatabase db = OpenHistoryConnection(u"test-add"_s, u"Driver=QSQLITE;Data Source="_s + file);
        QSqlQuery q(db);
        for (double b : balances)
            ASSERT_TRUE(q.exec(u"insert into Phones (PhoneNumber, Balance, QueryDateTime) values ('%1', %2, 46000)"_s
                                   .arg(login)
                                   .arg(b)));
    }
    CloseHistoryConnection(u"test-add"_s);
}

int Rows(const QString &file) {
    int n = -1;
    {
        QSqlDatabase db = OpenHistoryConnection(u"test-count"_s, u"Driver=QSQLITE;Data Source="_s + file);
        QSqlQuery q(db);
        if (q.exec(u"select count(*) from Phones"_s) && q.next()) n = q.value(0).toInt();
    }
    CloseHistoryConnection(u"test-count"_s);
    return n;
}
}  // namespace

TEST(BackupInTheProgram, RestoreThenExitKeepsTheRestoredFiles) {
    TempWorkDir wd;
    QTemporaryDir backup;
    Write(wd.File(u"Options.ini"_s), u"[Connection]\r\nPeriodical=0\r\nManual=1\r\ncbRefreshTime=2\r\ncbAutoReRquest=1\r\n"_s);
    Write(wd.File(u"phones.ini"_s), u"[Phone] #1\r\nRegion=МтсЛК\r\nMonitor=TRUE\r\nNumber=9160000001\r\n"
                                    u"Alias=Дом\r\nPassword="_s + EncodePass(u"pw"_s) + u"\r\n"_s);
    QStringList messages;
    TUserDialogs answers = DefaultUserDialogs();
    answers.FolderName = [&](QWidget *, const QString &) { return backup.path(); };
    answers.Message = [&](QWidget *, const QString &text, TMessageKind) { messages << text; };
    answers.Confirm = [&](QWidget *, const QString &text, TMessageKind) {
        messages << text;
        return true;
    };
    UserDialogs() = answers;
    QString history;
    OpenOptionsIni(OptionsFilePath());  // as the program's start does before its main window
    {
        TfrmMain main({u"WorkDir="_s + wd.Path()});
        main.Channel().SetName(wd.File(u"vl.sock"_s));
        ASSERT_EQ(main.FormCreate(), TfrmMain::TStart::Run);
        main.StartWorkTimerTimer();
        history = cPathToHistoryBase();
        AddRows(history, u"9160000001"_s, {10.5, 12.25});
        QAction *setup = SetupItem();
        ASSERT_NE(setup, nullptr);

        // The dialog's size is remembered at its first closing; a backup made after that
        // holds it as the program's end writes it.
        WhenSetupShown([](TfrmSetup *d) { d->findChild<QPushButton *>(u"bnCancel"_s)->click(); });
        setup->trigger();

        // A backup, then other settings, another alias and more history.
        WhenSetupShown([](TfrmSetup *d) {
            d->findChild<QPushButton *>(u"bnSaveBackup"_s)->click();
            d->findChild<QCheckBox *>(u"cbAutoReRquest"_s)->click();
            d->PhonesModel()->setData(d->PhonesModel()->index(0, TPhoneTableModel::ColAlias), u"Офис"_s, Qt::EditRole);
            d->PhonesModel()->setData(d->PhonesModel()->index(0, TPhoneTableModel::ColPassword), u"pw2"_s, Qt::EditRole);
            d->findChild<QPushButton *>(u"bnOK"_s)->click();
        });
        setup->trigger();
        ASSERT_TRUE(messages.contains(u"Копия информации и настроек успешно создана!"_s)) << messages.join(u" | "_s).toStdString();
        ASSERT_NE(Bytes(wd.File(u"phones.ini"_s)), Bytes(backup.filePath(u"phones.ini"_s)));
        ASSERT_NE(Bytes(wd.File(u"Options.ini"_s)), Bytes(backup.filePath(u"Options.ini"_s)));
        AddRows(history, u"9160000001"_s, {99});
        EXPECT_EQ(Rows(history), 3);

        // Restore, then OK: the program holds the restored state and saves that.
        WhenSetupShown([](TfrmSetup *d) {
            d->findChild<QPushButton *>(u"bnRestoreBackup"_s)->click();
            d->findChild<QPushButton *>(u"bnOK"_s)->click();
        });
        setup->trigger();
        ASSERT_TRUE(messages.contains(u"Информации и настройки успешно восстановлены из резервной копии!"_s))
            << messages.join(u" | "_s).toStdString();
        EXPECT_EQ(PhonePointer(1).Alias, u"Дом"_s);
        EXPECT_EQ(IssaArray(1).Balance.ToDouble(), 12.25);  // the restored history's last row

        // The program ends as by the tray's "Выход".
        main.ExitApp();
        main.HaltTimer.stop();
    }
    RunFlags().Terminating = false;
    UserDialogs() = DefaultUserDialogs();
    // The phones file as the program reads it back (a save scrambles passwords anew).
    ResetPhoneArrays();
    ASSERT_TRUE(LoadPhonesInfoFromIni(wd.File(u"phones.ini"_s), PhoneSlotCount));
    EXPECT_EQ(PhonePointer(1).Alias, u"Дом"_s);
    EXPECT_EQ(PhonePointer(1).Password, u"pw"_s);
    EXPECT_EQ(PhonePointer(1).Number, u"9160000001"_s);
    // Every setting of the copy is in force; the save after the restore adds only the dialog's
    // own bookkeeping (the current named column set).
    TIniFile restored, final;
    ASSERT_TRUE(restored.LoadFromFile(backup.filePath(u"Options.ini"_s)));
    ASSERT_TRUE(final.LoadFromFile(wd.File(u"Options.ini"_s)));
    int keys = 0;
    for (const QString &section : restored.SectionNames())
        for (const QString &key : restored.KeyNames(section)) {
            ++keys;
            EXPECT_EQ(final.ReadString(section, key, u"<none>"_s).toStdString(),
                      restored.ReadString(section, key, QString()).toStdString())
                << section.toStdString() << "/" << key.toStdString();
        }
    EXPECT_GT(keys, 100);
    for (const QString &section : final.SectionNames())
        for (const QString &key : final.KeyNames(section))
            if (section != u"ParamSet"_s && restored.ReadString(section, key, u"<none>"_s) == u"<none>"_s)
                ADD_FAILURE() << "added " << section.toStdString() << "/" << key.toStdString();
    EXPECT_TRUE(Bytes(wd.File(u"Options.ini"_s)).contains("cbAutoReRquest=1"));
    EXPECT_EQ(Rows(history), 2);

}
