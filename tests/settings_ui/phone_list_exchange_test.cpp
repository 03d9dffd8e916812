// The phone list's import and export on the settings dialog's Phones page, and the backup and
// restore on its "Дополнительно" page, from real settings folders loaded by the program's own
// loaders; the buttons are clicked as a user clicks them.
#include "Globals.h"
#include "HistoryDb.h"
#include "PhoneTableModel.h"
#include "SetupFixture.h"
#include "Spreadsheet.h"
#include "TfrmSetup.h"
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {
const QString Options = u"[Connection]\r\ncbAutoReRquest=0\r\nPeriodical=1\r\ncbRefreshTime=2\r\n"_s;

// A phones file exactly as the program writes it: every slot monitored, the first one in the
// tray, the operators taken in turn from the built-in table.
QString CanonicalPhones(int count) {
    QStringList regions;
    for (const auto *op : OperatorList())
        if (op->ShortName != u"Custom"_s && op->ShortName != u"LanB"_s) regions << op->ShortName;
    QString text;
    for (int n = 1; n <= count; ++n) {
        QString alias;
        if (n % 7 == 0) alias = QString();  // some phones have no alias
        else if (n == 3) alias = QString(150, u'ж');
        else alias = u"Телефон №%1 «дача» (%2)"_s.arg(n).arg(n % 2 ? u"МТС"_s : u"work"_s);
        text += u"[Phone] #%1\r\n"_s.arg(n);
        text += u"Region               = "_s + regions[n % regions.size()] + u"\r\n"_s;
        text += u"Monitor              = TRUE\r\n"_s;
        if (n == 1) text += u"TrayShow             = TRUE\r\n"_s;
        if (!alias.isEmpty()) text += u"Alias                = "_s + alias + u"\r\n"_s;
        text += u"Number               = 9%1\r\n"_s.arg(160000000 + n);
        text += u"Password             = "_s + EncodePass(u"pw%1"_s.arg(n)) + u"\r\n"_s;
        text += u"mdOperation          = 0\r\nmdConstant           = 1\r\nPauseBeforeRequest           = 0\r\n"
                u"ShowInBallon         = Balance\r\n\r\n"_s;
    }
    return text;
}

QPushButton *Button(QWidget *dlg, const char *name) {
    auto *b = dlg->findChild<QPushButton *>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Two phones files compared byte for byte, line by line; a password line's scramble carries
// random filler that every save draws anew, so there the passwords it holds are compared.
void ExpectSamePhonesFile(const QByteArray &a, const QByteArray &b) {
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    ASSERT_EQ(la.size(), lb.size());
    int passwords = 0;
    for (qsizetype i = 0; i < la.size(); ++i) {
        if (la[i].startsWith("Password") && lb[i].startsWith("Password")) {
            ++passwords;
            EXPECT_EQ(DecodePass(FromCp1251(la[i].mid(la[i].indexOf('=') + 1)).trimmed()),
                      DecodePass(FromCp1251(lb[i].mid(lb[i].indexOf('=') + 1)).trimmed()))
                << "line " << i + 1;
        } else {
            ASSERT_EQ(la[i], lb[i]) << "line " << i + 1;
        }
    }
    EXPECT_EQ(passwords, PhoneSlotCount);
}

// What the rows hold (the phones file's text but for the scrambles' random filler).
QString RowsText() {
    QString text;
    for (int slot = 1; slot <= PhoneSlotCount; ++slot) {
        const TPhonePointer &p = PhonePointer(slot);
        QStringList one;
        WritePhoneLine(one, slot);
        one.removeIf([](const QString &l) { return l.startsWith(u"Password"_s); });
        text += one.join(u'\n') + u"\npassword="_s + p.Password + u'\n';
    }
    return text;
}

int HistoryRows(const QString &file) {
    const QString name = u"test-rows-"_s + file;
    int n = -1;
    {
        QSqlDatabase db = OpenHistoryConnection(name, u"Driver=QSQLITE;Data Source="_s + file);
        QSqlQuery q(db);
        if (q.exec(u"select count(*) from Phones"_s) && q.next()) n = q.value(0).toInt();
    }
    CloseHistoryConnection(name);
    return n;
}

void AddHistoryRows(const QString &file, const QString &login, int count) {
    const QString name = u"test-add-"_s + file;
    {
        QSqlDatabase db = OpenHistoryConnection(name, u"Driver=QSQLITE;Data Source="_s + file);
        QSqlQuery q(db);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(q.exec(u"insert into Phones (PhoneNumber, Balance) values ('%1', %2)"_s.arg(login).arg(i)));
    }
    CloseHistoryConnection(name);
}
}  // namespace

class PhoneListExchangeTest : public SetupFolderTest {};

// 1310 phones go out and come back through each format; after OK "phones.ini" is byte for
// byte what it was, although the rows were changed between the export and the import. The
// passwords stay in the program: the files have none, the phones keep theirs.
TEST_F(PhoneListExchangeTest, RoundTripOfAllSlotsThroughTextAndXlsxIsExact) {
    for (const bool xlsx : {false, true}) {
        SCOPED_TRACE(xlsx ? "xlsx" : "text");
        const QString phones = CanonicalPhones(PhoneSlotCount);
        Load(Options, phones);
        const QByteArray before = FileBytes(File(u"phones.ini"_s));
        // The file is the program's own form (but for the scrambles' random filler).
        ExpectSamePhonesFile(ToCp1251(PhonesInfoText(PhoneSlotCount)), before);
        QTemporaryDir out;
        m_answers.Messages.clear();
        m_answers.Opened.clear();
        m_answers.SaveAs = out.filePath(u"list"_s);  // no extension: the format's is added
        TfrmSetup dlg(OptionsIni());
        dlg.show();
        Button(&dlg, xlsx ? "bnSavePhonesToExcel" : "bnSavePhonesToCsv")->click();
        const QString file = out.filePath(xlsx ? u"list.xlsx"_s : u"list.csv"_s);
        ASSERT_TRUE(QFileInfo::exists(file)) << m_answers.Messages.join(u" | "_s).toStdString();
        ASSERT_FALSE(m_answers.Messages.isEmpty());
        EXPECT_EQ(m_answers.Messages.last(), u"Экспорт успешно завершен!\r\nТелефонов: 1310\r\nОткрыть файл?"_s);
        ASSERT_EQ(m_answers.Opened.size(), 1);
        EXPECT_EQ(m_answers.Opened.first().toLocalFile(), file);
        if (xlsx) {
            // Another spreadsheet program reads what was written.
            const QList<QStringList> cells = SpreadsheetCells(file);
            ASSERT_EQ(cells.size(), PhoneSlotCount);
            EXPECT_EQ(cells[1], (QStringList{u"9160000002"_s, QString(), u"Телефон №2 «дача» (work)"_s,
                                             PhonePointer(2).Region}));
            EXPECT_EQ(cells[2][2], QString(150, u'ж'));
        } else {
            const QByteArray text = FileBytes(file);
            EXPECT_TRUE(text.startsWith(ToCp1251(u"9160000001\t\tТелефон №1 «дача» (МТС)\t"_s + PhonePointer(1).Region +
                                                 u"\r\n9160000002\t\t"_s)));
            EXPECT_EQ(text.count("\r\n"), PhoneSlotCount);
        }

        // The user changes rows, then imports the file back.
        TPhoneTableModel *model = dlg.PhonesModel();
        model->setData(model->index(TPhoneTableModel::RowOfSlot(5), TPhoneTableModel::ColAlias), u"changed"_s, Qt::EditRole);
        model->setData(model->index(TPhoneTableModel::RowOfSlot(7), TPhoneTableModel::ColMonitor), Qt::Unchecked,
                       Qt::CheckStateRole);
        PhonePointer(9).ExSetup.Indication = u"группа"_s;
        ASSERT_NE(PhonePointer(5).Alias, u"Телефон №5 «дача» (МТС)"_s);
        m_answers.Messages.clear();
        m_answers.OpenFile = file;
        Button(&dlg, xlsx ? "bnLoadPhonesFromExcel" : "bnLoadPhonesFromCSV")->click();
        ASSERT_EQ(m_answers.Messages.size(), 2) << m_answers.Messages.join(u" | "_s).toStdString();
        EXPECT_EQ(m_answers.Messages[0], u"Внимание! Все номера и пароли будут заменены новыми. Продолжить?"_s);
        EXPECT_EQ(m_answers.Messages[1], u"Импорт успешно завершен!\r\nТелефонов: 1310"_s);
        EXPECT_EQ(dlg.findChild<QLabel *>(u"lblPhoneCount"_s)->text(), u"Телефонов: 1310"_s);
        Button(&dlg, "bnOK")->click();
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << m_answers.Messages.join(u" | "_s).toStdString();
        ExpectSamePhonesFile(FileBytes(File(u"phones.ini"_s)), before);
        EXPECT_EQ(PhonePointer(1310).Password, u"pw1310"_s);
    }
}

// Files as other programs and users make them: a blank line keeps its row empty, values are
// trimmed and cut, a password in the second column is taken, a number cell is a login, and a
// sheet ends at its first empty cell A.
TEST_F(PhoneListExchangeTest, ImportsFilesOfOtherProgramsRowByRow) {
    Load(Options, PhoneSection(u"old"_s, u"pw"_s, u"МтсЛК"_s) + PhoneSection(u"old2"_s, u"pw"_s, u"МтсЛК"_s));
    const QString region = PhonePointer(1).Region;
    QTemporaryDir dir;
    // Text: line 2 blank; an alias of 200 characters; blanks around the values.
    const QString text = u"  9161111111 \tsecret1\t Дом \t"_s + region + u"\r\n\r\n9162222222\t\t"_s +
                         QString(200, u'a') + u"\t"_s + region + u"  \r\n"_s;
    WriteBytes(dir.filePath(u"list.txt"_s), ToCp1251(text));
    // Spreadsheet written by LibreOffice: a numeric login, Cyrillic text, A4 empty, row 5 filled.
    WriteBytes(dir.filePath(u"sheet.csv"_s),
               (u"9163333333,pw3,Дача,"_s + region + u"\n\"x@mail.ru\",,,\""_s + region + u"\"\nlogin3,,Офис №3,"_s +
                region + u"\n,,,\nrow5,,never,"_s + region + u"\n"_s)
                   .toUtf8());
    const QString sheet = XlsxFromCsvByLibreOffice(dir.filePath(u"sheet.csv"_s), dir.path());
    ASSERT_FALSE(sheet.isEmpty());

    TfrmSetup dlg(OptionsIni());
    dlg.show();
    m_answers.OpenFile = dir.filePath(u"list.txt"_s);
    Button(&dlg, "bnLoadPhonesFromCSV")->click();
    ASSERT_FALSE(m_answers.Messages.isEmpty());
    EXPECT_EQ(m_answers.Messages.last(), u"Импорт успешно завершен!\r\nТелефонов: 2"_s);
    EXPECT_EQ(PhonePointer(1).Number, u"9161111111"_s);
    EXPECT_EQ(PhonePointer(1).Password, u"secret1"_s);
    EXPECT_EQ(PhonePointer(1).Alias, u"Дом"_s);
    EXPECT_TRUE(PhonePointer(1).TrayShow);
    EXPECT_FALSE(PhonePointer(2).Monitor);
    EXPECT_TRUE(PhonePointer(2).Number.isEmpty());
    EXPECT_EQ(PhonePointer(3).Number, u"9162222222"_s);
    EXPECT_EQ(PhonePointer(3).Alias, QString(150, u'a'));
    EXPECT_EQ(PhonePointer(3).Region, region);

    // The same list saved as UTF-8 with a byte order mark by an editor.
    WriteBytes(dir.filePath(u"utf8.txt"_s), "\xEF\xBB\xBF" + text.toUtf8());
    m_answers.OpenFile = dir.filePath(u"utf8.txt"_s);
    Button(&dlg, "bnLoadPhonesFromCSV")->click();
    EXPECT_EQ(m_answers.Messages.last(), u"Импорт успешно завершен!\r\nТелефонов: 2"_s);
    EXPECT_EQ(PhonePointer(1).Alias, u"Дом"_s);
    EXPECT_EQ(PhonePointer(1).Number, u"9161111111"_s);

    m_answers.OpenFile = sheet;
    Button(&dlg, "bnLoadPhonesFromExcel")->click();
    EXPECT_EQ(m_answers.Messages.last(), u"Импорт успешно завершен!\r\nТелефонов: 3"_s);
    EXPECT_EQ(PhonePointer(1).Number, u"9163333333"_s);
    EXPECT_EQ(PhonePointer(1).Password, u"pw3"_s);
    EXPECT_EQ(PhonePointer(1).Alias, u"Дача"_s);
    EXPECT_EQ(PhonePointer(2).Number, u"x@mail.ru"_s);
    EXPECT_EQ(PhonePointer(3).Alias, u"Офис №3"_s);
    EXPECT_FALSE(PhonePointer(4).Monitor);
    EXPECT_FALSE(PhonePointer(5).Monitor);  // after the empty A4 nothing is read
    EXPECT_EQ(dlg.PhonesModel()->MonitoredCount(), 3);
}

// A file with a fault anywhere is refused as a whole: the message names the file and the
// line, nothing is asked, and no row changes.
TEST_F(PhoneListExchangeTest, MalformedFileNamesTheLineAndChangesNothing) {
    Load(Options, PhoneSection(u"9160000001"_s, u"pw"_s, u"МтсЛК"_s) + PhoneSection(u"9160000002"_s, u"pw"_s, u"МтсЛК"_s));
    const QString r = PhonePointer(1).Region;
    struct Case {
        const char *Name;
        bool Xlsx;
        QByteArray Content;  // a text file, or the CSV LibreOffice turns into the workbook
        QString Expected;
    };
    const QList<Case> cases{
        {"two TABs on line 3", false, ToCp1251(u"a\t\tb\t"_s + r + u"\r\nc\t\td\t"_s + r + u"\r\ne\t\tf\r\n"_s),
         u"Строка 3: нужны четыре колонки"_s},
        {"unknown operator", false, ToCp1251(u"a\t\tb\t"_s + r + u"\r\nc\t\td\tНетТакого\r\n"_s),
         u"Строка 2: неизвестный оператор \"НетТакого\""_s},
        {"no login", false, ToCp1251(u"a\t\tb\t"_s + r + u"\r\nb\t\tb\t"_s + r + u"\r\nc\t\tc\t"_s + r + u"\r\n \tpw\tx\t"_s + r + u"\r\n"_s),
         u"Строка 4: не указан логин"_s},
        {"sheet row without operator", true, (u"a,,b,"_s + r + u"\nc,,d,\n"_s).toUtf8(), u"Строка 2: не указан оператор"_s},
        {"not a workbook", true, QByteArray(), u"это не книга Excel"_s},
    };
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    const QString rows = RowsText();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        QString file;
        if (c.Xlsx && !c.Content.isEmpty()) {
            WriteBytes(dir.filePath(u"bad.csv"_s), c.Content);
            file = XlsxFromCsvByLibreOffice(dir.filePath(u"bad.csv"_s), dir.path());
            ASSERT_FALSE(file.isEmpty());
        } else if (c.Xlsx) {
            file = dir.filePath(u"bad.xlsx"_s);
            WriteBytes(file, ToCp1251(u"a\t\tb\t"_s + r + u"\r\n"_s));
        } else {
            file = dir.filePath(u"bad.csv"_s);
            WriteBytes(file, c.Content);
        }
        m_answers.Messages.clear();
        m_answers.OpenFile = file;
        Button(&dlg, c.Xlsx ? "bnLoadPhonesFromExcel" : "bnLoadPhonesFromCSV")->click();
        ASSERT_EQ(m_answers.Messages.size(), 1) << m_answers.Messages.join(u" | "_s).toStdString();
        EXPECT_TRUE(m_answers.Messages[0].contains(c.Expected)) << m_answers.Messages[0].toStdString();
        EXPECT_TRUE(m_answers.Messages[0].contains(QDir::toNativeSeparators(file))) << m_answers.Messages[0].toStdString();
        EXPECT_TRUE(RowsText() == rows) << "the rows changed";
    }
}

// --- backup and restore ------------------------------------------------------------------------

namespace {
const QStringList SideFiles{u"Options.ini"_s, u"phones.ini"_s, u"Plugins.ini"_s, u"UslugiOn.ini"_s};
}  // namespace

class BackupTest : public SetupFolderTest {
protected:
    void SetUp() override {
        SetupFolderTest::SetUp();
        ResetHistoryBasePath();
    }
    void TearDown() override {
        ResetHistoryBasePath();
        SetupFolderTest::TearDown();
    }
    // A work folder as a user has it: settings, phones, side files and a history of 5 rows.
    void MakeFolder(const QString &extraOptions = QString()) {
        Load(u"[Connection]\r\ncbAutoReRquest=1\r\nPeriodical=1\r\ncbRefreshTime=2\r\n"_s + extraOptions,
             PhoneSection(u"9160000001"_s, u"pw"_s, u"МтсЛК"_s, true, u"Alias=Дом\r\n"_s));
        WriteFile(u"Plugins.ini"_s, u"[Plugins]\r\nCount=0\r\n"_s);
        WriteFile(u"UslugiOn.ini"_s, u"[LastRequest]\r\n9160000001=20261201101010\r\n"_s);
        m_history = cPathToHistoryBase();
        AddHistoryRows(m_history, u"9160000001"_s, 5);
    }
    QString m_history;
};

// The copy holds every file of the set; after the settings changed, a restore puts the files
// back and the program's memory with them, so Cancel and later saves keep the restored state.
TEST_F(BackupTest, RestoreBringsBackFilesAndWhatTheProgramHolds) {
    MakeFolder();
    QTemporaryDir backup;
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    m_answers.Folder = backup.path();
    Button(&dlg, "bnSaveBackup")->click();
    ASSERT_FALSE(m_answers.Messages.isEmpty());
    EXPECT_EQ(m_answers.Messages.last(), u"Копия информации и настроек успешно создана!"_s);
    for (const QString &name : SideFiles)
        EXPECT_EQ(FileBytes(backup.filePath(name)), FileBytes(File(name))) << name.toStdString();
    EXPECT_EQ(HistoryRows(backup.filePath(u"BalanceHistory.sqlite"_s)), 5);
    const QByteArray optionsA = FileBytes(File(u"Options.ini"_s)), phonesA = FileBytes(File(u"phones.ini"_s));

    // The user changes settings and a phone and applies them; the history grows.
    dlg.findChild<QCheckBox *>(u"cbAutoReRquest"_s)->click();
    dlg.PhonesModel()->setData(dlg.PhonesModel()->index(0, TPhoneTableModel::ColAlias), u"Офис"_s, Qt::EditRole);
    Button(&dlg, "bnApply")->click();
    ASSERT_NE(FileBytes(File(u"Options.ini"_s)), optionsA);
    ASSERT_NE(FileBytes(File(u"phones.ini"_s)), phonesA);
    WriteFile(u"Plugins.ini"_s, u"[Plugins]\r\nCount=1\r\n"_s);
    AddHistoryRows(m_history, u"9160000001"_s, 3);

    m_answers.Messages.clear();
    Button(&dlg, "bnRestoreBackup")->click();
    ASSERT_EQ(m_answers.Messages.size(), 1);
    EXPECT_EQ(m_answers.Messages[0], u"Информации и настройки успешно восстановлены из резервной копии!"_s);
    for (const QString &name : SideFiles)
        EXPECT_EQ(FileBytes(File(name)), FileBytes(backup.filePath(name))) << name.toStdString();
    EXPECT_EQ(HistoryRows(m_history), 5);
    EXPECT_EQ(PhonePointer(1).Alias, u"Дом"_s);
    EXPECT_TRUE(::Setup().Checked(TSetting::cbAutoReRquest));
    EXPECT_TRUE(dlg.findChild<QCheckBox *>(u"cbAutoReRquest"_s)->isChecked());
    EXPECT_TRUE(QDir(WorkDir()).entryList({u"*.vl-copy"_s}, QDir::Files | QDir::Hidden).isEmpty());

    // Cancel returns to the restored state, not to what was there before.
    Button(&dlg, "bnCancel")->click();
    EXPECT_EQ(PhonePointer(1).Alias, u"Дом"_s);
    EXPECT_TRUE(::Setup().Checked(TSetting::cbAutoReRquest));
    for (const QString &name : SideFiles)
        EXPECT_EQ(FileBytes(File(name)), FileBytes(backup.filePath(name))) << name.toStdString();
}

// A restore that cannot finish changes nothing: the copies made before the failure are
// thrown away, and the files, the history and the rows stay as they were.
TEST_F(BackupTest, FailedRestoreLeavesEverythingAsItWas) {
    MakeFolder();
    QTemporaryDir backup;
    WriteBytes(backup.filePath(u"Options.ini"_s), "[Connection]\r\ncbAutoReRquest=0\r\n");
    WriteBytes(backup.filePath(u"phones.ini"_s), ToCp1251(PhoneSection(u"other"_s, u"x"_s, u"МтсЛК"_s)));
    WriteBytes(backup.filePath(u"BalanceHistory.sqlite"_s), QByteArray("SQLite format 3\0", 16) + QByteArray(3000, 'x'));
    QTemporaryDir empty;
    QMap<QString, QByteArray> bytes;
    for (const QString &name : SideFiles) bytes[name] = FileBytes(File(name));
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    struct Case {
        QString Folder, Expected;
    };
    for (const Case &c : {Case{backup.path(), u"Произошла ошибка при восстановления файла BalanceHistory.sqlite: "_s},
                          Case{empty.path(), u"нет файлов резервной копии"_s},
                          Case{WorkDir(), u"Это рабочая папка программы"_s}}) {
        SCOPED_TRACE(c.Expected.toStdString());
        m_answers.Messages.clear();
        m_answers.Folder = c.Folder;
        Button(&dlg, "bnRestoreBackup")->click();
        ASSERT_EQ(m_answers.Messages.size(), 1);
        EXPECT_TRUE(m_answers.Messages[0].contains(c.Expected)) << m_answers.Messages[0].toStdString();
        for (const QString &name : SideFiles) EXPECT_EQ(FileBytes(File(name)), bytes[name]) << name.toStdString();
        EXPECT_TRUE(QDir(WorkDir()).entryList({u"*.vl-copy"_s}, QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_EQ(HistoryRows(m_history), 5);
        EXPECT_EQ(PhonePointer(1).Number, u"9160000001"_s);
        EXPECT_TRUE(::Setup().Checked(TSetting::cbAutoReRquest));
    }
}

// With the history on a database server the backup holds the files and says that the
// server's history is not in it; it does not fail.
TEST_F(BackupTest, HistoryOnAServerIsLeftOutAndSaid) {
    MakeFolder(u"[DataBase]\r\nConnectionString=Driver=QPSQL;Host=127.0.0.1;Port=1;Database=vellora\r\n"_s);
    QTemporaryDir backup;
    TfrmSetup dlg(OptionsIni());
    dlg.show();
    m_answers.Folder = backup.path();
    Button(&dlg, "bnSaveBackup")->click();
    ASSERT_EQ(m_answers.Messages.size(), 1);
    EXPECT_TRUE(m_answers.Messages[0].startsWith(u"Копия информации и настроек успешно создана!"_s));
    EXPECT_TRUE(m_answers.Messages[0].contains(u"хранится на сервере базы данных и в резервную копию не входит"_s))
        << m_answers.Messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(backup.filePath(u"BalanceHistory.sqlite"_s)));
    for (const QString &name : SideFiles)
        EXPECT_EQ(FileBytes(backup.filePath(name)), FileBytes(File(name))) << name.toStdString();
}
