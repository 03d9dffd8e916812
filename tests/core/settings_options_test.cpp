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
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TSetupModel &Model() { return ::Setup(); }

class SettingsOptionsTest : public ::testing::Test {
protected:
    void TearDown() override { SettingsHooks() = TSettingsHooks(); }
    TempWorkDir dir;
};

QString JournalText() {
    QFile f(ErrorsFilePath());
    return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
}

}  // namespace

TEST_F(SettingsOptionsTest, TableShape) {
    QStringList seen;
    for (const TSettingKey &k : CoreSettingKeys()) {
        const QString id = (k.Section + u'/' + k.Key).toLower();
        EXPECT_FALSE(seen.contains(id)) << id.toStdString();
        seen << id;
        if (k.Use != TSettingUse::StartOnly) EXPECT_FALSE(k.Control.isEmpty()) << id.toStdString();
    }
    EXPECT_EQ(seen.size(), 84);  // with the eight schedule times and boxes
    // Sections in load order.
    QStringList order;
    for (const TSettingKey &k : CoreSettingKeys())
        if (order.isEmpty() || order.last() != k.Section) order << k.Section;
    EXPECT_EQ(order, (QStringList{u"Mark"_s, u"Hint Window"_s, u"Tray Icon Params"_s, u"PhonesInfo Form"_s,
                                  u"Additional"_s, u"Updates"_s, u"TrayHint"_s, u"Connection"_s, u"Phones"_s,
                                  u"Send Mail"_s, u"Gulfstream"_s, u"WWW"_s, u"Debug"_s, u"Hidden"_s,
                                  u"Fonts"_s}));
    ASSERT_NE(FindSettingKey(u"www"_s, u"PORT"_s), nullptr);
    EXPECT_EQ(FindSettingKey(u"www"_s, u"PORT"_s)->Default, u"19778"_s);
    EXPECT_EQ(FindSettingKey(u"Nope"_s, u"x"_s), nullptr);
}

// An empty settings file gives every default.
TEST_F(SettingsOptionsTest, DefaultsFromEmptyFile) {
    TIniFile ini;
    LoadIniFile(ini);
    struct Expect { const char16_t *control; const char16_t *value; };
    const Expect expected[] = {
        {u"cbMarkIfBalance", u"1"},         {u"cbMarkIfTurnOff", u"1"},       {u"edBalanceLessThen", u"2.5"},
        {u"edTurnOffLessThen", u"2"},       {u"cbBalanceDigits", u"0"},       {u"cbTray_FontName", u"Arial"},
        {u"sbTray_NormalColor", u"clBlue"}, {u"sbTray_SelectColor", u"clRed"}, {u"cbTray_FontBold", u"0"},
        {u"cbTray_FontAutoSize", u"1"},     {u"cbTray_FontSize", u"8"},       {u"plInfoColor_Normal", u"$00E1FFFF"},
        {u"plInfoColor_Request", u"$00CEFFE7"}, {u"plInfoColor_Error", u"$00EBEBFF"},
        {u"cbShowPhoneFormCaption", u"1"},  {u"cbNullIsError", u"1"},         {u"cbBanUseDataBase", u"0"},
        {u"rbAverageDays", u"1"},           {u"edAverageDays", u"30"},        {u"rbAverageBegin", u"0"},
        {u"edAverageBegin", u"1"},          {u"cbAutoUpdate", u"0"},          {u"edAutoUpdateDays", u"5"},
        {u"edTrayHintPhones", u"10"},       {u"rbConnection_Periodical", u"1"}, {u"cbRefreshTime", u"-1"},
        {u"dtTask_8", u"00:00:00"},         {u"cbTask_3", u"0"},              {u"edTimeOutMinutes", u"3"},
        {u"Proxy_Type", u"IE"},             {u"edProxy_UserPass", u""},       {u"rbSendMail_AsPlainText", u"1"},
        {u"rbSendMail_EveryRequest", u"1"}, {u"dtSendMail_OneDay", u"00:00:00"}, {u"edWWWPort", u"19778"},
        {u"cbWWWEnabled", u"0"},            {u"edSmtpPassword", u""},
    };
    for (const Expect &e : expected)
        EXPECT_EQ(Model().Text(QString::fromUtf16(e.control), u"<none>"_s), QString::fromUtf16(e.value))
            << QString::fromUtf16(e.control).toStdString();
    EXPECT_EQ(Model().Text(u"edMailAddress"_s), DefaultMailAddress());
    EXPECT_TRUE(DefaultMailAddress().startsWith(u'<') && DefaultMailAddress().endsWith(u'>'));
    EXPECT_EQ(TrayHintPhones(), 10);
    EXPECT_EQ(Model().Int(u"cbNN"_s, -1), 1);  // the working column set came along
    EXPECT_EQ(Model().Color(u"sbTray_NormalColor"_s), 0xFF0000u);
}

// Values of the wrong form fall back; a key with an empty value is empty, not the default.
TEST_F(SettingsOptionsTest, FallbacksAndEmptyValues) {
    TIniFile ini = TIniFile::FromBytes(
        "[Mark]\nedBalanceLessThen=abc\nedTurnOffLessThen=2.5\n"
        "[Additional]\nAverageBegin=40\nAverageDays=x\n"
        "[TrayHint]\nTrayHintPhones=many\n"
        "[Tray Icon Params]\nNormalColor=purple-ish\nSelectColor=$000000FF\nFontName=\n"
        "[Connection]\ncbRefreshTime=zz\ndtTask_1=25:61:00\ndtTask_2=07:30:00\nProxy_Type=Manual\n");
    LoadIniFile(ini);
    EXPECT_EQ(Model().Text(u"edBalanceLessThen"_s), u"2.5"_s);
    EXPECT_EQ(Model().Text(u"edTurnOffLessThen"_s), u"2"_s);
    EXPECT_EQ(Model().Text(u"edAverageBegin"_s), u"1"_s);
    EXPECT_EQ(Model().Text(u"edAverageDays"_s), u"30"_s);
    EXPECT_EQ(TrayHintPhones(), 10);
    EXPECT_EQ(Model().Text(u"sbTray_NormalColor"_s), u"clBlue"_s);
    EXPECT_EQ(Model().Text(u"sbTray_SelectColor"_s), u"clRed"_s);  // $000000FF has a name
    EXPECT_EQ(Model().Text(u"cbTray_FontName"_s, u"x"_s), QString());
    EXPECT_EQ(Model().Text(u"cbRefreshTime"_s), u"-1"_s);
    EXPECT_EQ(Model().Text(u"dtTask_1"_s), u"00:00:00"_s);
    EXPECT_EQ(Model().Text(u"dtTask_2"_s), u"07:30:00"_s);
    EXPECT_EQ(Model().Text(u"Proxy_Type"_s), u"Manual"_s);

    TIniFile good = TIniFile::FromBytes("[Mark]\nedBalanceLessThen=-10.75\n[Additional]\nAverageBegin=31\n"
                                        "[TrayHint]\nTrayHintPhones=$3\n");
    LoadIniFile(good);
    EXPECT_EQ(Model().Text(u"edBalanceLessThen"_s), u"-10.75"_s);
    EXPECT_EQ(Model().Text(u"edAverageBegin"_s), u"31"_s);
    EXPECT_EQ(TrayHintPhones(), 3);
}

TEST_F(SettingsOptionsTest, SaveWritesEveryKeyAndLoadsBack) {
    TIniFile ini;
    LoadIniFile(ini);
    Model().SetChecked(u"cbMarkIfBalance"_s, false);
    Model().SetText(u"edBalanceLessThen"_s, u"7.5"_s);
    Model().SetColor(u"sbTray_NormalColor"_s, 0x00123456);
    Model().SetTime(u"dtTask_4"_s, (13 * 3600 + 45 * 60) / 86400.0);
    Model().SetInt(u"edWWWPort"_s, 8080);
    Model().SetText(u"edWWWPassword"_s, u"webpass"_s);
    Model().SetText(u"edSmtpPassword"_s, u"a-mail-password-longer-than-15"_s);
    Model().SetText(u"edGulfstreamPassword"_s, u"Пароль"_s);
    Model().SetText(u"edProxy_UserPass"_s, u"not written by this save"_s);
    Model().SetInt(u"cbTarifPlan"_s, 2);
    SaveIniFile(ini);

    EXPECT_EQ(ini.ReadString(u"Mark"_s, u"cbMarkIfBalance"_s, QString()), u"0"_s);
    EXPECT_EQ(ini.ReadString(u"Mark"_s, u"edBalanceLessThen"_s, QString()), u"7.5"_s);
    EXPECT_EQ(ini.ReadString(u"Tray Icon Params"_s, u"NormalColor"_s, QString()), u"$00123456"_s);
    EXPECT_EQ(ini.ReadString(u"Tray Icon Params"_s, u"SelectColor"_s, QString()), u"clRed"_s);
    EXPECT_EQ(ini.ReadString(u"PhonesInfo Form"_s, u"bgNormalColor"_s, QString()), u"$00E1FFFF"_s);
    EXPECT_EQ(ini.ReadString(u"Connection"_s, u"dtTask_4"_s, QString()), u"13:45:00"_s);
    EXPECT_EQ(ini.ReadString(u"WWW"_s, u"Port"_s, QString()), u"8080"_s);
    EXPECT_EQ(ini.ReadString(u"WWW"_s, u"Password"_s, QString()).size(), 54);
    EXPECT_EQ(DecodePass(ini.ReadString(u"WWW"_s, u"Password"_s, QString())), u"webpass"_s);
    EXPECT_EQ(DecodePass(ini.ReadString(u"Send Mail"_s, u"SmtpPassword"_s, QString())),
              u"a-mail-password-longer-than-15"_s);
    EXPECT_FALSE(ini.ValueExists(u"Connection"_s, u"ProxyPassword"_s));  // the proxy dialog writes it
    EXPECT_EQ(ini.ReadString(u"Hint Window"_s, u"cbTarifPlan"_s, QString()), u"2"_s);
    EXPECT_EQ(ini.ReadString(u"Debug"_s, u"EnableLogFile"_s, QString()), u"0"_s);  // missing → false
    EXPECT_EQ(ini.ReadString(u"Debug"_s, u"EraseLogFile"_s, QString()), u"1"_s);
    EXPECT_EQ(ini.ReadString(u"Hidden"_s, u"RealAverageDaysCount"_s, QString()), u"30"_s);

    const QStringList before = Model().Names();
    QHash<QString, QString> values;
    for (const QString &n : before) values[n] = Model().Text(n);
    Model().Clear();
    LoadIniFile(ini);
    for (const QString &n : before) {
        if (n == u"edproxy_userpass"_s) continue;
        EXPECT_EQ(Model().Text(n), values[n]) << n.toStdString();
    }
}

TEST_F(SettingsOptionsTest, DebugAndHiddenWrittenBackAsTheyStand) {
    TIniFile ini = TIniFile::FromBytes("[Debug]\nEnableLogFile=1\nEraseLogFile=0\n[Hidden]\nRealAverageDaysCount=45\n");
    LoadIniFile(ini);
    SaveIniFile(ini);
    EXPECT_EQ(ini.ReadString(u"Debug"_s, u"EnableLogFile"_s, QString()), u"1"_s);
    EXPECT_EQ(ini.ReadString(u"Debug"_s, u"EraseLogFile"_s, QString()), u"0"_s);
    EXPECT_EQ(ini.ReadString(u"Hidden"_s, u"RealAverageDaysCount"_s, QString()), u"45"_s);
}

// A damaged scramble leaves that one password empty, names the key in the error journal,
// and the rest of the settings load.
TEST_F(SettingsOptionsTest, DamagedPasswordLoadsTheRest) {
    const QString smtp = EncodePass(u"smtp-secret"_s);
    TIniFile ini = TIniFile::FromBytes(
        ToCp1251(u"[WWW]\nPassword=ZZ0123456789\nPort=1234\n[Send Mail]\nSmtpPassword="_s + smtp +
                 u"\n[Gulfstream]\nPassword=0102\nUserName=gs\n[Connection]\nProxyPassword="_s +
                 EncodePass(u"px"_s) + u"\n"_s));
    LoadIniFile(ini);
    EXPECT_EQ(Model().Text(u"edWWWPassword"_s, u"x"_s), QString());
    EXPECT_EQ(Model().Text(u"edWWWPort"_s), u"1234"_s);
    EXPECT_EQ(Model().Text(u"edSmtpPassword"_s), u"smtp-secret"_s);
    EXPECT_EQ(Model().Text(u"edGulfstreamPassword"_s, u"x"_s), QString());
    EXPECT_EQ(Model().Text(u"edGulfstreamUserName"_s), u"gs"_s);
    EXPECT_EQ(Model().Text(u"edProxy_UserPass"_s), u"px"_s);
    const QString journal = JournalText();
    EXPECT_TRUE(journal.contains(u"Options.ini, [WWW] Password"_s)) << journal.toStdString();
    EXPECT_TRUE(journal.contains(u"Options.ini, [Gulfstream] Password"_s)) << journal.toStdString();
}

// The mail password is taken only from a text of the scramble's length.
TEST_F(SettingsOptionsTest, SmtpPasswordLength) {
    const QString good = EncodePass(u"mail"_s);
    const struct { QString stored; QString loaded; } cases[] = {
        {good, u"mail"_s},
        {good.left(53), QString()},
        {good + u"0"_s, QString()},
        {good + u"00"_s.repeated(1), QString()},  // 56 characters, length digit not "F"
        {EncodePass(u"0123456789abcdefXYZ"_s), u"0123456789abcdefXYZ"_s},
    };
    for (const auto &c : cases) {
        TIniFile ini;
        ini.WriteString(u"Send Mail"_s, u"SmtpPassword"_s, c.stored);
        LoadIniFile(ini);
        EXPECT_EQ(Model().Text(u"edSmtpPassword"_s, u"x"_s), c.loaded) << c.stored.toStdString();
    }
}

TEST_F(SettingsOptionsTest, HooksRunInOrder) {
    QStringList calls;
    TSettingsHooks &h = SettingsHooks();
    h.LoadPluginLists = [&] { calls << u"loadPlugins"_s; };
    h.SavePluginLists = [&] { calls << u"savePlugins"_s; };
    h.ShowOnlySelectedChanged = [&](bool on) { calls << u"showOnly:"_s + QString::number(on); };
    h.ReadAutostart = [&](bool &on) {
        calls << u"readAutostart:"_s + Model().Text(u"edTimeOutMinutes"_s) + u'/' +
                     Model().Text(u"rbTrayShowMinimal"_s, u"-"_s);
        on = true;
        return true;
    };
    h.WriteAutostart = [&](bool on) { calls << u"writeAutostart:"_s + QString::number(on); };
    h.GulfstreamEnabledChanged = [&](bool on) { calls << u"gulf:"_s + QString::number(on); };
    h.ApplyEnableStates = [&] { calls << u"enable"_s; };
    h.ConfigureWebServer = [&] { calls << u"www:"_s + Model().Text(u"edWWWPort"_s); };
    h.AdjustForOperatorTable = [&] { calls << u"operators"_s; };

    TIniFile ini = TIniFile::FromBytes("[Hint Window]\ncbShowOnlySelectedPhones=1\n[Connection]\nTimeOutMinutes=9\n"
                                       "[Gulfstream]\nEnabled=1\n[WWW]\nPort=99\n");
    LoadIniFile(ini);
    EXPECT_EQ(calls, (QStringList{u"loadPlugins"_s, u"showOnly:1"_s, u"readAutostart:9/-"_s, u"gulf:1"_s,
                                  u"enable"_s, u"www:99"_s, u"operators"_s}));
    EXPECT_TRUE(Model().Checked(u"cbAutoStart"_s));
    calls.clear();
    SaveIniFile(ini);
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
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    OpenOptionsIni(path);
    LoadIniFile();
    EXPECT_EQ(Model().Int(u"edWWWPort"_s), 4321);
    Model().SetText(u"edWWWPassword"_s, u"pw"_s);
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
    EXPECT_EQ(back.ReadString(u"Other Part"_s, u"Key"_s, QString()), u"kept"_s);
    EXPECT_EQ(back.SectionNames().first(), u"WWW"_s);

    OptionsIni().SetFileName(dir.File(u"missing/Options.ini"_s));
    try {
        WriteOptionsIni();
        FAIL();
    } catch (const VlError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"TfrmMain.WriteOptionsIni -- > TIniFile.UpdateFile -- > "_s));
    }
    OptionsIni().Clear();
    OptionsIni().SetFileName(QString());
}
