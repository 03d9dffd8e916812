/*
 * Checks the table of setting keys and how it drives Options.ini: every key loaded into the
 * settings model or the option accessors, defaults for an empty file, fallbacks for badly formed
 * values, saving and loading back, damaged password scrambles, damaged files kept aside, the order
 * of the load and save hooks, and writing to disk. LoadIniFile and SaveIniFile work on a TIniFile
 * passed to them or, without one, on the shared file opened by OpenOptionsIni; only
 * WriteOptionsIni puts that file on disk. The fixture gives each test a temporary folder and
 * restores the default hooks afterwards.
 */
#include "Columns.h"
#include "Errors.h"
#include "Globals.h"
#include "IniFile.h"
#include "Passw.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Short name for the global settings model that LoadIniFile fills and SaveIniFile reads.
TSetupModel &Model() { return ::Setup(); }

class SettingsOptionsTest : public ::testing::Test {
protected:
    // HooksRunInOrder installs lambdas that capture its locals by reference; restoring empty hooks
    // keeps later loads and saves from calling them after those locals are gone.
    void TearDown() override { SettingsHooks() = TSettingsHooks(); }
    // A temporary folder for each test: dir.File names files inside it, and the error journal read
    // by JournalText is written there.
    TempWorkDir dir;
};

// Returns the whole error journal as text decoded from Windows-1251, or an empty string when the
// journal cannot be opened.
QString JournalText() {
    QFile f(ErrorsFilePath());
    return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
}

}  // namespace

TEST_F(SettingsOptionsTest, TableShape) {
    QStringList seen, names;
    for (const TSettingKey *k : AllSettingKeys()) {
        // Names must be unique across all keys, registry ones included.
        EXPECT_FALSE(names.contains(k->Name)) << k->Name.toStdString();
        names << k->Name;
        if (k->Use == TSettingUse::Registry) continue;  // kept outside the file
        // Section and key pairs are compared in lower case, so two keys that differ only in letter
        // case count as duplicates.
        const QString id = (k->Section + u'/' + k->Key).toLower();
        EXPECT_FALSE(seen.contains(id)) << id.toStdString();
        seen << id;
        // A key is an option, read through OptionBool, OptionInt and OptionText, exactly when it
        // lives only in the file; all other keys are model settings.
        EXPECT_EQ(k->IsOption, k->Use == TSettingUse::FileOnly) << id.toStdString();
        if (k->Use == TSettingUse::ColumnSet) EXPECT_EQ(k->Section, u"Hint Window"_s);
    }
    EXPECT_EQ(SettingCount, 120);  // with the eight schedule times and boxes and the 39 column-set values
    // with the mail server's time-out and certificate file, the Skylink notice, the captcha switch,
    // the update server, the makers' page, the update time-out and the last check's two keys,
    // settle detection with its quiet time, and the request sessions with their sign-in limit
    EXPECT_EQ(OptionCount, 23);
    EXPECT_EQ(SettingKey(TOption::RequestSessions).Key, u"Sessions"_s);
    EXPECT_EQ(SettingKey(TOption::RequestSessions).Default, u"1"_s);  // one phone at a time unless asked
    EXPECT_EQ(SettingKey(TOption::SignInsPerOperator).Default, u"1"_s);
    EXPECT_EQ(SettingKey(TOption::SettleDetection).Section, u"Requests"_s);
    EXPECT_EQ(SettingKey(TOption::SettleDetection).Default, u"0"_s);  // the fixed waits unless asked
    EXPECT_EQ(SettingKey(TOption::SettleQuietMs).Default, u"100"_s);
    EXPECT_EQ(SettingKey(TOption::UpdateServer).Section, u"Updates"_s);
    EXPECT_EQ(SettingKey(TOption::UpdateServer).Default, u"https://www.vellora.ru/"_s);
    EXPECT_EQ(SettingKey(TOption::MakersPage).Key, u"MakersPage"_s);
    EXPECT_EQ(SettingKey(TOption::UpdateTimeout).Default, u"180"_s);
    EXPECT_EQ(SettingKey(TOption::LastKnownVer).Key, u"LastKnownVer"_s);
    EXPECT_EQ(SettingKey(TOption::SmtpTimeout).Section, u"Send Mail"_s);
    EXPECT_EQ(SettingKey(TOption::SmtpTimeout).Default, u"30"_s);
    EXPECT_EQ(SettingKey(TOption::SmtpCaFile).Key, u"CaFile"_s);
    EXPECT_EQ(SettingKey(TOption::ShowCaptchaOnlyIfInfoWindowVisible).Section, u"Captcha"_s);
    // Sections of the model's rows in load order.
    QStringList order;
    // Walks the settings in index order and collapses runs of one section; since the expected list
    // has no repeats, each section's rows must lie together in the table.
    for (int i = 0; i < SettingCount; ++i) {
        const TSettingKey &k = SettingKey(TSetting(i));
        if (k.Use == TSettingUse::Registry) continue;
        if (order.isEmpty() || order.last() != k.Section) order << k.Section;
    }
    EXPECT_EQ(order, (QStringList{u"Mark"_s, u"Hint Window"_s, u"Tray Icon Params"_s, u"PhonesInfo Form"_s,
                                  u"Additional"_s, u"Updates"_s, u"TrayHint"_s, u"Connection"_s, u"Phones"_s,
                                  u"Send Mail"_s, u"Gulfstream"_s, u"WWW"_s}));
    EXPECT_EQ(SettingKey(TSetting::edWWWPort).Key, u"Port"_s);
    EXPECT_EQ(SettingKey(TSetting::edWWWPort).Default, u"19778"_s);
    EXPECT_EQ(SettingKey(TSetting::rbConnection_Task).Key, u"Task"_s);
    EXPECT_EQ(SettingKey(TOption::ConnectionString).Section, u"DataBase"_s);
    EXPECT_EQ(SettingKey(TOption::CompanyMessage).Section, u"Nerovald"_s);
    EXPECT_EQ(SettingKey(TOption::NewUrl).Key, u"NewUrl"_s);
    // Task numbers map to settings: 8 is valid for a task time, while 9 is out of range for a task
    // check box and throws.
    EXPECT_EQ(SettingKey(TaskTimeSetting(8)).Key, u"dtTask_8"_s);
    EXPECT_THROW(TaskCheckSetting(9), VlError);
}

// Every key of the table, written with a value that differs from its default into the text
// of an "Options.ini", arrives through LoadIniFile at the accessor its readers use: the
// settings model for the dialog's values, the in-memory file for the keys read from it.
TEST_F(SettingsOptionsTest, EveryKeyOfTheTableReachesItsReaders) {
    // One row per non-registry key: the text written into the file and the text expected back from
    // its accessor; the two differ only for scrambles.
    struct TExpected {
        const TSettingKey *Key;
        QString Stored;   // as written into the file
        QString Read;     // as the accessor gives it, as text
    };
    QList<TExpected> rows;
    // Counts the keys that are kept, so values built from n differ from key to key.
    int n = 0;
    for (const TSettingKey *k : AllSettingKeys()) {
        if (k->Use == TSettingUse::Registry) continue;
        ++n;
        TExpected e{k, QString(), QString()};
        switch (k->Type) {
        case TSettingType::Bool:
            // Booleans are flipped from their default, so a value that was never read would show
            // up as a mismatch.
            e.Stored = k->Default == u"1"_s ? u"0"_s : u"1"_s;
            e.Read = e.Stored;
            break;
        case TSettingType::Integer:
            if (k->Use == TSettingUse::ColumnSet) e.Stored = u"2"_s;           // automatic
            else if (k->Name == u"edAverageBegin"_s) e.Stored = u"17"_s;      // a day of the month
            else e.Stored = QString::number(1000 + n);
            e.Read = e.Stored;
            break;
        case TSettingType::Text:
            if (k->Name == u"edBalanceLessThen"_s) e.Stored = u"12.75"_s;  // a number is expected
            else if (k->Name == u"edTurnOffLessThen"_s || k->Name == u"cbTray_FontSize"_s)
                e.Stored = QString::number(n);
            else e.Stored = u"значение-"_s + k->Name;
            e.Read = e.Stored;
            break;
        case TSettingType::Color:
            // Each key gets a distinct colour number, written in the form ColorToText gives.
            e.Stored = ColorToText(0x00102030u + quint32(n));
            e.Read = e.Stored;
            break;
        case TSettingType::Time:
            // Times are fractions of a day: 3600 + 61 * n seconds is one hour plus n minutes and n
            // seconds for n under 60; for example, n = 1 gives 3661 s, which is 01:01:01.
            e.Stored = IniTimeToText((3600 + 61 * n) / 86400.0);
            e.Read = e.Stored;
            break;
        case TSettingType::Scramble:
            e.Read = u"пароль"_s + QString::number(n);
            // The file holds a fresh scramble, while the accessor must give back the plain
            // password.
            e.Stored = EncodePass(e.Read);
            break;
        }
        rows << e;
    }
    QString text;
    QString section;
    for (const TExpected &e : rows) {
        // A section header is written whenever the section differs from that of the previous row.
        if (e.Key->Section != section) {
            section = e.Key->Section;
            text += u"["_s + section + u"]\r\n"_s;
        }
        // Spaces around the equals sign check that the reader trims them.
        text += e.Key->Key + u" = "_s + e.Stored + u"\r\n"_s;
    }
    const QString path = dir.File(u"Options.ini"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToCp1251(text));
    }
    // Opens the shared in-memory file from disk; LoadIniFile without an argument then reads from
    // it.
    OpenOptionsIni(path);
    LoadIniFile();
    const TSetupModel &m = Model();
    for (const TExpected &e : rows) {
        const TSettingKey &k = *e.Key;
        QString got;
        // Options are compared through their own accessors, and settings through the model's typed
        // getters, turned back into text by the same helpers that built the file.
        if (k.IsOption) {
            const TOption o = TOption(k.Index);
            got = k.Type == TSettingType::Bool      ? (OptionBool(o) ? u"1"_s : u"0"_s)
                  : k.Type == TSettingType::Integer ? QString::number(OptionInt(o))
                                                    : OptionText(o);
        } else {
            const TSetting s = TSetting(k.Index);
            switch (k.Type) {
            case TSettingType::Bool: got = m.Checked(s) ? u"1"_s : u"0"_s; break;
            case TSettingType::Integer: got = QString::number(m.Int(s)); break;
            case TSettingType::Color: got = ColorToText(m.Color(s)); break;
            case TSettingType::Time: got = IniTimeToText(m.Time(s)); break;
            case TSettingType::Text:
            case TSettingType::Scramble: got = m.Text(s); break;
            }
        }
        EXPECT_EQ(got, e.Read) << "[" << k.Section.toStdString() << "] " << k.Key.toStdString() << " ("
                               << k.Name.toStdString() << ")";
    }
}

// An empty settings file gives every default.
TEST_F(SettingsOptionsTest, DefaultsFromEmptyFile) {
    TIniFile ini;
    // An empty file makes every setting fall back to its table default.
    LoadIniFile(ini);
    struct Expect { TSetting setting; const char16_t *value; };
    using S = TSetting;
    const Expect expected[] = {
        {S::cbMarkIfBalance, u"1"},         {S::cbMarkIfTurnOff, u"1"},       {S::edBalanceLessThen, u"2.5"},
        {S::edTurnOffLessThen, u"2"},       {S::cbBalanceDigits, u"0"},       {S::cbTray_FontName, u"Arial"},
        {S::sbTray_NormalColor, u"clBlue"}, {S::sbTray_SelectColor, u"clRed"}, {S::cbTray_FontBold, u"0"},
        {S::cbTray_FontAutoSize, u"1"},     {S::cbTray_FontSize, u"8"},       {S::plInfoColor_Normal, u"$00E1FFFF"},
        {S::plInfoColor_Request, u"$00CEFFE7"}, {S::plInfoColor_Error, u"$00EBEBFF"},
        {S::cbShowPhoneFormCaption, u"1"},  {S::cbNullIsError, u"1"},         {S::cbBanUseDataBase, u"0"},
        {S::rbAverageDays, u"1"},           {S::edAverageDays, u"30"},        {S::rbAverageBegin, u"0"},
        {S::edAverageBegin, u"1"},          {S::cbAutoUpdate, u"0"},          {S::edAutoUpdateDays, u"5"},
        {S::edTrayHintPhones, u"10"},       {S::rbConnection_Periodical, u"1"}, {S::cbRefreshTime, u"-1"},
        {S::dtTask_8, u"00:00:00"},         {S::cbTask_3, u"0"},              {S::edTimeOutMinutes, u"3"},
        {S::Proxy_Type, u"IE"},             {S::edProxy_UserPass, u""},       {S::rbSendMail_AsPlainText, u"1"},
        {S::rbSendMail_EveryRequest, u"1"}, {S::dtSendMail_OneDay, u"00:00:00"}, {S::edWWWPort, u"19778"},
        {S::cbWWWEnabled, u"0"},            {S::edSmtpPassword, u""},
    };
    for (const Expect &e : expected) {
        // Has shows that the setting was filled in, so a default of "" is checked as present and
        // empty rather than absent.
        EXPECT_TRUE(Model().Has(e.setting)) << SettingKey(e.setting).Name.toStdString();
        EXPECT_EQ(Model().Text(e.setting), QString::fromUtf16(e.value)) << SettingKey(e.setting).Name.toStdString();
    }
    EXPECT_EQ(Model().Text(TSetting::edMailAddress), DefaultMailAddress());
    EXPECT_TRUE(DefaultMailAddress().startsWith(u'<') && DefaultMailAddress().endsWith(u'>'));
    EXPECT_EQ(TrayHintPhones(), 10);
    EXPECT_TRUE(Model().Has(TSetting::cbNN));  // the working column set came along
    EXPECT_EQ(Model().Int(TSetting::cbNN), 1);
    // The named colour clBlue reads as 0xFF0000, so blue sits in the high byte of the number.
    EXPECT_EQ(Model().Color(TSetting::sbTray_NormalColor), 0xFF0000u);
}

// Values of the wrong form fall back; a key with an empty value is empty, not the default.
TEST_F(SettingsOptionsTest, FallbacksAndEmptyValues) {
    // File keys need not match setting names: AverageBegin feeds edAverageBegin and NormalColor
    // feeds sbTray_NormalColor.
    TIniFile ini = TIniFile::FromBytes(
        "[Mark]\nedBalanceLessThen=abc\nedTurnOffLessThen=2.5\n"
        "[Additional]\nAverageBegin=40\nAverageDays=x\n"
        "[TrayHint]\nTrayHintPhones=many\n"
        "[Tray Icon Params]\nNormalColor=purple-ish\nSelectColor=$000000FF\nFontName=\n"
        "[Connection]\ncbRefreshTime=zz\ndtTask_1=25:61:00\ndtTask_2=07:30:00\nProxy_Type=Manual\n");
    LoadIniFile(ini);
    EXPECT_EQ(Model().Text(TSetting::edBalanceLessThen), u"2.5"_s);
    EXPECT_EQ(Model().Text(TSetting::edTurnOffLessThen), u"2"_s);
    // 40 is not a day of any month and falls back to 1, while 31 is accepted in the second load.
    EXPECT_EQ(Model().Text(TSetting::edAverageBegin), u"1"_s);
    EXPECT_EQ(Model().Text(TSetting::edAverageDays), u"30"_s);
    // TrayHintPhones "many" falls back to 10, while "$3" in the second file is read as 3.
    EXPECT_EQ(TrayHintPhones(), 10);
    EXPECT_EQ(Model().Text(TSetting::sbTray_NormalColor), u"clBlue"_s);
    EXPECT_EQ(Model().Text(TSetting::sbTray_SelectColor), u"clRed"_s);  // $000000FF has a name
    // An empty FontName stays empty instead of becoming Arial.
    EXPECT_EQ(Model().Text(TSetting::cbTray_FontName), QString());
    EXPECT_EQ(Model().Text(TSetting::cbRefreshTime), u"-1"_s);
    // 25:61:00 is not a valid time, so task 1 gets 00:00:00, while 07:30:00 is kept.
    EXPECT_EQ(Model().Text(TSetting::dtTask_1), u"00:00:00"_s);
    EXPECT_EQ(Model().Text(TSetting::dtTask_2), u"07:30:00"_s);
    EXPECT_EQ(Model().Text(TSetting::Proxy_Type), u"Manual"_s);

    TIniFile good = TIniFile::FromBytes("[Mark]\nedBalanceLessThen=-10.75\n[Additional]\nAverageBegin=31\n"
                                        "[TrayHint]\nTrayHintPhones=$3\n");
    // Loading a second file over the model replaces the values it names.
    LoadIniFile(good);
    EXPECT_EQ(Model().Text(TSetting::edBalanceLessThen), u"-10.75"_s);
    EXPECT_EQ(Model().Text(TSetting::edAverageBegin), u"31"_s);
    EXPECT_EQ(TrayHintPhones(), 3);
}

TEST_F(SettingsOptionsTest, SaveWritesEveryKeyAndLoadsBack) {
    TIniFile ini;
    // Starts from every default, so only the values changed below differ.
    LoadIniFile(ini);
    Model().SetChecked(TSetting::cbMarkIfBalance, false);
    Model().SetText(TSetting::edBalanceLessThen, u"7.5"_s);
    Model().SetColor(TSetting::sbTray_NormalColor, 0x00123456);
    Model().SetTime(TSetting::dtTask_4, (13 * 3600 + 45 * 60) / 86400.0);
    Model().SetInt(TSetting::edWWWPort, 8080);
    Model().SetText(TSetting::edWWWPassword, u"webpass"_s);
    Model().SetText(TSetting::edSmtpPassword, u"a-mail-password-longer-than-15"_s);
    Model().SetText(TSetting::edGulfstreamPassword, u"Пароль"_s);
    // Set to show that SaveIniFile leaves ProxyPassword unwritten.
    Model().SetText(TSetting::edProxy_UserPass, u"not written by this save"_s);
    Model().SetInt(TSetting::cbTarifPlan, 2);
    SaveIniFile(ini);

    EXPECT_EQ(ini.ReadString(u"Mark"_s, u"cbMarkIfBalance"_s, QString()), u"0"_s);
    EXPECT_EQ(ini.ReadString(u"Mark"_s, u"edBalanceLessThen"_s, QString()), u"7.5"_s);
    EXPECT_EQ(ini.ReadString(u"Tray Icon Params"_s, u"NormalColor"_s, QString()), u"$00123456"_s);
    EXPECT_EQ(ini.ReadString(u"Tray Icon Params"_s, u"SelectColor"_s, QString()), u"clRed"_s);
    EXPECT_EQ(ini.ReadString(u"PhonesInfo Form"_s, u"bgNormalColor"_s, QString()), u"$00E1FFFF"_s);
    EXPECT_EQ(ini.ReadString(u"Connection"_s, u"dtTask_4"_s, QString()), u"13:45:00"_s);
    EXPECT_EQ(ini.ReadString(u"WWW"_s, u"Port"_s, QString()), u"8080"_s);
    // A password of up to 15 characters is stored as a scramble of 54 hex digits.
    EXPECT_EQ(ini.ReadString(u"WWW"_s, u"Password"_s, QString()).size(), 54);
    EXPECT_EQ(DecodePass(ini.ReadString(u"WWW"_s, u"Password"_s, QString())), u"webpass"_s);
    // The SMTP password, longer than 15 characters, is kept whole through the save.
    EXPECT_EQ(DecodePass(ini.ReadString(u"Send Mail"_s, u"SmtpPassword"_s, QString())),
              u"a-mail-password-longer-than-15"_s);
    EXPECT_FALSE(ini.ValueExists(u"Connection"_s, u"ProxyPassword"_s));  // the proxy dialog writes it
    EXPECT_EQ(ini.ReadString(u"Hint Window"_s, u"cbTarifPlan"_s, QString()), u"2"_s);
    EXPECT_EQ(ini.ReadString(u"Debug"_s, u"EnableLogFile"_s, QString()), u"0"_s);  // missing → false
    EXPECT_EQ(ini.ReadString(u"Debug"_s, u"EraseLogFile"_s, QString()), u"1"_s);
    // Debug and Hidden values that the model does not hold are still written, with their defaults.
    EXPECT_EQ(ini.ReadString(u"Hidden"_s, u"RealAverageDaysCount"_s, QString()), u"30"_s);

    QList<TSetting> before;
    QHash<int, QString> values;
    // Snapshots the text of every setting that is present; the model is then emptied and the saved
    // file loaded, which must give each value back unchanged.
    for (int i = 0; i < SettingCount; ++i)
        if (Model().Has(TSetting(i))) {
            before << TSetting(i);
            values[i] = Model().Text(TSetting(i));
        }
    EXPECT_GT(before.size(), 100);
    Model().Clear();
    LoadIniFile(ini);
    for (TSetting s : before) {
        // Skipped because this save does not write the proxy password.
        if (s == TSetting::edProxy_UserPass) continue;
        EXPECT_EQ(Model().Text(s), values[int(s)]) << SettingKey(s).Name.toStdString();
    }
}

TEST_F(SettingsOptionsTest, DebugAndHiddenWrittenBackAsTheyStand) {
    // Each value differs from what a save without them writes (0, 1 and 30), so a reset to
    // defaults would show.
    TIniFile ini = TIniFile::FromBytes("[Debug]\nEnableLogFile=1\nEraseLogFile=0\n[Hidden]\nRealAverageDaysCount=45\n");
    LoadIniFile(ini);
    SaveIniFile(ini);
    EXPECT_EQ(ini.ReadString(u"Debug"_s, u"EnableLogFile"_s, QString()), u"1"_s);
    EXPECT_EQ(ini.ReadString(u"Debug"_s, u"EraseLogFile"_s, QString()), u"0"_s);
    EXPECT_EQ(ini.ReadString(u"Hidden"_s, u"RealAverageDaysCount"_s, QString()), u"45"_s);
}

// A damaged scramble leaves that one password empty, names the key in the error journal,
// and the rest of the settings load. Saving writes the stored text back as it was; an
// unchanged password keeps its stored scramble, a password set anew gets a new one.
TEST_F(SettingsOptionsTest, DamagedPasswordLoadsTheRestAndIsKeptOnSave) {
    const QString smtp = EncodePass(u"smtp-secret"_s);
    const QString proxy = EncodePass(u"px"_s);
    // The [WWW] Password and the other section's Password are not valid scrambles; the SMTP and
    // proxy passwords are valid.
    TIniFile ini = TIniFile::FromBytes(
        ToCp1251(u"[WWW]\nPassword=ZZ0123456789\nPort=1234\n[Send Mail]\nSmtpPassword="_s + smtp +
                 u"\n[Gulfstream]\nPassword=0102\nUserName=gs\n[Connection]\nProxyPassword="_s + proxy + u"\n"_s));
    LoadIniFile(ini);
    EXPECT_EQ(Model().Text(TSetting::edWWWPassword), QString());
    EXPECT_EQ(Model().Text(TSetting::edWWWPort), u"1234"_s);
    EXPECT_EQ(Model().Text(TSetting::edSmtpPassword), u"smtp-secret"_s);
    // The damaged password is empty, while the UserName of the same section still loads.
    EXPECT_EQ(Model().Text(TSetting::edGulfstreamPassword), QString());
    EXPECT_EQ(Model().Text(TSetting::edGulfstreamUserName), u"gs"_s);
    // The proxy password is loaded even though SaveIniFile does not write it.
    EXPECT_EQ(Model().Text(TSetting::edProxy_UserPass), u"px"_s);
    const QString journal = JournalText();
    EXPECT_TRUE(journal.contains(u"Options.ini, [WWW] Password"_s)) << journal.toStdString();
    EXPECT_TRUE(journal.contains(u"Options.ini, [Gulfstream] Password"_s)) << journal.toStdString();

    SaveIniFile(ini);
    // A password left empty by a damaged scramble is saved as the original stored text, not as an
    // empty value.
    EXPECT_EQ(ini.ReadString(u"WWW"_s, u"Password"_s, QString()), u"ZZ0123456789"_s);
    EXPECT_EQ(ini.ReadString(u"Gulfstream"_s, u"Password"_s, QString()), u"0102"_s);
    // An unchanged password keeps its exact stored scramble; encoding again would give a different
    // text, since each encoding draws random bytes.
    EXPECT_EQ(ini.ReadString(u"Send Mail"_s, u"SmtpPassword"_s, QString()), smtp);
    EXPECT_EQ(ini.ReadString(u"Connection"_s, u"ProxyPassword"_s, QString()), proxy);
    // Set anew by the user: written as a new scramble of the new password.
    Model().SetText(TSetting::edWWWPassword, u"new-web"_s);
    Model().SetText(TSetting::edSmtpPassword, u"smtp-secret"_s);
    SaveIniFile(ini);
    EXPECT_EQ(DecodePass(ini.ReadString(u"WWW"_s, u"Password"_s, QString())), u"new-web"_s);
    EXPECT_EQ(DecodePass(ini.ReadString(u"Send Mail"_s, u"SmtpPassword"_s, QString())), u"smtp-secret"_s);
    // The other damaged password, not set again, still keeps its stored text.
    EXPECT_EQ(ini.ReadString(u"Gulfstream"_s, u"Password"_s, QString()), u"0102"_s);
}

// A settings file of binary garbage or with an overlong line is not taken for settings: the
// program starts with the defaults and keeps the file aside under a dated name; the reader
// never holds the overlong line.
TEST_F(SettingsOptionsTest, DamagedFileIsKeptAside) {
    const QString path = dir.File(u"Options.ini"_s);
    const QByteArray cases[] = {
        QByteArray("[WWW]\r\nPort=4321\r\n\x00\x01\x02garbage\x1f\r\n", 29),
        "[WWW]\r\nPort=4321\r\nKey=" + QByteArray(TIniFile::MaxLineLength + 1, 'x') + "\r\n",
    };
    for (const QByteArray &bytes : cases) {
        // Removes the file and any copy set aside earlier, so each case finds exactly one copy
        // afterwards.
        for (const QString &f : QDir(dir.Path()).entryList({u"Options.ini*"_s})) QFile::remove(dir.File(f));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        OpenOptionsIni(path);
        EXPECT_FALSE(OptionsIni().SectionExists(u"WWW"_s));  // nothing of it is taken over
        LoadIniFile();
        // The port keeps its default 19778, since no value of the damaged file is taken.
        EXPECT_EQ(Model().Int(TSetting::edWWWPort), 19778);
        // Moves the damaged file to a new name beside it and returns a message naming that copy;
        // the copy must hold the exact original bytes.
        const QString message = KeepDamagedOptionsIniAside();
        EXPECT_TRUE(message.contains(u"повреждён"_s)) << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        const QStringList aside = QDir(dir.Path()).entryList({u"Options.ini.*"_s});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(message.contains(aside.first()));
        QFile kept(dir.File(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        EXPECT_EQ(KeepDamagedOptionsIniAside(), QString());  // once
    }
    // A good file is not touched.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[WWW]\r\nPort=4321\r\n");
    }
    OpenOptionsIni(path);
    EXPECT_EQ(KeepDamagedOptionsIniAside(), QString());
    EXPECT_TRUE(QFileInfo::exists(path));
    // "long=" plus MaxLineLength characters goes over the limit, yet a TIniFile built from bytes
    // only drops that line and still reads the next one, whereas OpenOptionsIni above took nothing
    // from a damaged file.
    TIniFile lines = TIniFile::FromBytes("[A]\r\nlong=" + QByteArray(TIniFile::MaxLineLength, 'y') + "\r\nok=1\r\n");
    EXPECT_FALSE(lines.Damage().isEmpty());
    EXPECT_FALSE(lines.ValueExists(u"A"_s, u"long"_s));
    EXPECT_EQ(lines.ReadString(u"A"_s, u"ok"_s, QString()), u"1"_s);
}

// The mail password is taken only from a text of the scramble's length.
TEST_F(SettingsOptionsTest, SmtpPasswordLength) {
    const QString good = EncodePass(u"mail"_s);
    // Only texts of a valid scramble length are taken: 53, 55 and 56 digits load as an empty
    // password, while the longer scramble of a 19-character password loads whole.
    const struct { QString stored; QString loaded; } cases[] = {
        {good, u"mail"_s},
        {good.left(53), QString()},
        {good + u"0"_s, QString()},
        {good + u"00"_s.repeated(1), QString()},  // 56 characters, length digit not "F"
        {EncodePass(u"0123456789abcdefXYZ"_s), u"0123456789abcdefXYZ"_s},
    };
    for (const auto &c : cases) {
        TIniFile ini;
        // Each case writes into a fresh empty file, so only the SMTP password differs from the
        // defaults.
        ini.WriteString(u"Send Mail"_s, u"SmtpPassword"_s, c.stored);
        LoadIniFile(ini);
        EXPECT_EQ(Model().Text(TSetting::edSmtpPassword), c.loaded) << c.stored.toStdString();
    }
}

TEST_F(SettingsOptionsTest, HooksRunInOrder) {
    QStringList calls;
    TSettingsHooks &h = SettingsHooks();
    // Each hook records its call, with the values it sees, so both the order and what had been
    // loaded by then can be checked.
    h.LoadPluginLists = [&] { calls << u"loadPlugins"_s; };
    h.SavePluginLists = [&] { calls << u"savePlugins"_s; };
    h.ShowOnlySelectedChanged = [&](bool on) { calls << u"showOnly:"_s + QString::number(on); };
    h.ReadAutostart = [&](bool &on) {
        // Shows that TimeOutMinutes is already loaded when autostart is read, while
        // rbTrayShowMinimal is not yet in the model.
        calls << u"readAutostart:"_s + Model().Text(TSetting::edTimeOutMinutes) + u'/' +
                     (Model().Has(TSetting::rbTrayShowMinimal) ? Model().Text(TSetting::rbTrayShowMinimal) : u"-"_s);
        // Reporting autostart as on must end up in cbAutoStart.
        on = true;
        return true;
    };
    h.WriteAutostart = [&](bool on) { calls << u"writeAutostart:"_s + QString::number(on); };
    h.GulfstreamEnabledChanged = [&](bool on) { calls << u"gulf:"_s + QString::number(on); };
    h.ApplyEnableStates = [&] { calls << u"enable"_s; };
    h.ConfigureWebServer = [&] { calls << u"www:"_s + Model().Text(TSetting::edWWWPort); };
    h.AdjustForOperatorTable = [&] { calls << u"operators"_s; };

    TIniFile ini = TIniFile::FromBytes("[Hint Window]\ncbShowOnlySelectedPhones=1\n[Connection]\nTimeOutMinutes=9\n"
                                       "[Gulfstream]\nEnabled=1\n[WWW]\nPort=99\n");
    LoadIniFile(ini);
    // Load order: plugin lists, the show-only switch, autostart, the Enabled switch, enable
    // states, the web server with its port already read, then the operator table.
    EXPECT_EQ(calls, (QStringList{u"loadPlugins"_s, u"showOnly:1"_s, u"readAutostart:9/-"_s, u"gulf:1"_s,
                                  u"enable"_s, u"www:99"_s, u"operators"_s}));
    EXPECT_TRUE(Model().Checked(TSetting::cbAutoStart));
    calls.clear();
    SaveIniFile(ini);
    // Save writes autostart first and the plugin lists last, and configures the web server in
    // between.
    EXPECT_EQ(calls, (QStringList{u"writeAutostart:1"_s, u"www:99"_s, u"savePlugins"_s}));
}

// The in-memory file is written only on demand, whole and readable by the user only.
TEST_F(SettingsOptionsTest, OptionsIniOnDisk) {
    const QString path = dir.File(u"Options.ini"_s);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[WWW]\r\nPort=4321\r\n[Other Part]\r\nKey=kept\r\n");
    }
    // Makes the file readable by others first, so the later check shows that WriteOptionsIni
    // removes that permission.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    OpenOptionsIni(path);
    LoadIniFile();
    EXPECT_EQ(Model().Int(TSetting::edWWWPort), 4321);
    Model().SetText(TSetting::edWWWPassword, u"pw"_s);
    // SaveIniFile without an argument changes only the shared in-memory file.
    SaveIniFile();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("Password"));  // not yet on disk
    }
    WriteOptionsIni();
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    TIniFile back(path);
    EXPECT_EQ(DecodePass(back.ReadString(u"WWW"_s, u"Password"_s, QString())), u"pw"_s);
    // A section unknown to the settings survives the write, and the sections keep their order.
    EXPECT_EQ(back.ReadString(u"Other Part"_s, u"Key"_s, QString()), u"kept"_s);
    EXPECT_EQ(back.SectionNames().first(), u"WWW"_s);

    // A folder that does not exist makes the write fail with a VlError whose message lists the
    // calls it passed through.
    OptionsIni().SetFileName(dir.File(u"missing/Options.ini"_s));
    try {
        WriteOptionsIni();
        FAIL();
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"TfrmMain.WriteOptionsIni -- > TIniFile.UpdateFile -- > "_s));
    }
    // Empties the shared file and drops its name, so nothing from this test carries into later
    // ones.
    OptionsIni().Clear();
    OptionsIni().SetFileName(QString());
}
