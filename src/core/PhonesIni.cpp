/*
 * Reads and writes the phone slots' sections of the phones file. LoadPhonesInfoFromIni drops
 * overlong lines, decodes Windows-1251 and renumbers every "[phone…" header in order. It then
 * clears and refills each consecutive existing section's slot through ReadPhoneLine and collects
 * the Indication values as group names. PhonesInfoText builds the text slot by slot through
 * WritePhoneLine, which writes most keys only when they are set, and SavePhonesInfoToIni hands
 * that text to an atomic Windows-1251 write. Region checks go through process-wide hooks; each
 * public routine rethrows its failures with its own prefix.
 */
#include "PhonesIni.h"
#include "Errors.h"
#include "IniFile.h"
#include "MyTypes.h"
#include "Passw.h"
#include "TLogger.h"
#include "Win1251.h"
#include <QFile>
#include "common.h"
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// A function-local static, so the table exists on first use from any caller. SetPhoneRegionHooks
// replaces it as a whole.
TPhoneRegionHooks &RegionHooks() {
    static TPhoneRegionHooks hooks;
    return hooks;
}

// With no hook set, the result is an empty name, which ClearPhoneInfo and ReadPhoneLine then store
// as the region.
QString FirstShortName() { return RegionHooks().FirstShortName ? RegionHooks().FirstShortName() : QString(); }

// With no hook set, every name counts as known, so loading never replaces a stored region.
bool ShortNameKnown(const QString &name) {
    return RegionHooks().ShortNameExists ? RegionHooks().ShortNameExists(name) : true;
}

// Region values that turn on the custom-operator keys (kCustom) and the extra cabinet address
// (kLanB) when reading and writing.
const QString kCustom = u"Custom"_s;
const QString kLanB = u"LanB"_s;

// A name's index here is the ShowInBallon value: "Balance" is 0 and "Internet" is 3. Reading maps
// a name to its index, and writing maps the index back to the name.
const QStringList &BalloonNames() {
    static const QStringList names = {u"Balance"_s, u"SpendBalance"_s, u"Minutes"_s, u"Internet"_s};
    return names;
}

// Section names after renumbering: slot 3 is read from "[phone_3]".
QString Section(int slot) { return u"phone_"_s + QString::number(slot); }

// A missing key reads as "FALSE". Only "TRUE" or "YES" in any case, or exactly "1", give true, so
// "on" or "2" read as false.
bool PhoneBool(const TIniFile &ini, const QString &section, const QString &key) {
    const QString v = ini.ReadString(section, key, u"FALSE"_s);
    return v.compare(u"TRUE"_s, Qt::CaseInsensitive) == 0 || v.compare(u"YES"_s, Qt::CaseInsensitive) == 0 ||
           v == u"1"_s;
}

int PhoneInt(const TIniFile &ini, const QString &section, const QString &key, int def) {
    return ini.ReadInteger(section, key, def);
}

double PhoneFloat(const TIniFile &ini, const QString &section, const QString &key, double def) {
    return ini.ReadFloat(section, key, def);
}

// Hex text without a sign: "FF8000" gives 0xFF8000, while empty, unparsable or signed text such as
// "-1" gives 0. WritePhoneLine treats 0 as no colour and leaves the key out.
quint32 PhoneHex(const TIniFile &ini, const QString &section, const QString &key) {
    const QString v = ini.ReadString(section, key, QString());
    bool ok = false;
    const uint n = v.toUInt(&ok, 16);
    return ok && !v.isEmpty() && !v.startsWith(u'-') && !v.startsWith(u'+') ? quint32(n) : 0;
}

// Pairs a key stem with the TCustomOperator member it fills, so reading and writing loop over the
// five parsing rules with the same "Custom_<Name>…" keys.
struct TRuleRef {
    const char16_t *Name;
    TCustomOperatorParsing TCustomOperator::*Rule;
};
constexpr TRuleRef kRules[] = {
    {u"Balance", &TCustomOperator::Balance},   {u"Internet", &TCustomOperator::Internet},
    {u"Minutes", &TCustomOperator::Minutes},   {u"Expired", &TCustomOperator::Expired},
    {u"AnyStr", &TCustomOperator::AnyStr},
};

}  // namespace

// A hook left empty in the new table falls back to the defaults described above.
void SetPhoneRegionHooks(TPhoneRegionHooks hooks) { RegionHooks() = std::move(hooks); }
const TPhoneRegionHooks &PhoneRegionHooks() { return RegionHooks(); }

QString AddUrlHintText() { return u"Введите URL-адрес в личный кабинет"_s; }

// Grows only while loading and is not cleared here, so names from earlier loads stay in the list.
QStringList &PhoneGroupNames() {
    static QStringList names;
    return names;
}

// A slot outside 1…PhoneSlotCount throws before anything is touched. Otherwise the whole record is
// replaced by a default one, and only Region is then set again, possibly to an empty name.
void ClearPhoneInfo(int slot) {
    try {
        if (slot < 1 || slot > PhoneSlotCount) throw VlError(u"Неверный номер телефона: %1"_s.arg(slot));
        TPhonePointer &p = PhonePointer(slot);
        p = TPhonePointer();
        p.Region = FirstShortName();
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.ClearPhoneInfo"_s);
    }
}

void ReadPhoneLine(const TIniFile &ini, int slot) {
    try {
        if (slot < 1 || slot > PhoneSlotCount) throw VlError(u"Неверный номер телефона: %1"_s.arg(slot));
        const QString s = Section(slot);
        TPhonePointer &p = PhonePointer(slot);
        TExSetupPhone &ex = p.ExSetup;

        // Two stored region names are rewritten to other names before the check below.
        QString region = ini.ReadString(s, u"Region"_s, QString());
        if (region == u"\u041C\u0421\u041A"_s)  // "МСК"
            region = u"\u041C\u0442\u0441M"_s;  // "МтсM"
        else if (region == u"MgfML"_s)
            region = u"MgfM"_s;
        // An empty or unknown region falls back to the first operator. If that first name is
        // empty, an unknown region such as "X" is kept as it is, while an empty region stays
        // empty.
        if (region.isEmpty() || !ShortNameKnown(region)) {
            const QString first = FirstShortName();
            if (!first.isEmpty() || region.isEmpty()) region = first;
        }
        p.Region = region;
        p.Monitor = PhoneBool(ini, s, u"Monitor"_s);
        p.TrayShow = PhoneBool(ini, s, u"TrayShow"_s);
        p.Alias = ini.ReadString(s, u"Alias"_s, QString());
        p.Number = ini.ReadString(s, u"Number"_s, QString());
        p.Password = DecodePassOrEmpty(ini.ReadString(s, u"Password"_s, QString()),
                                       u"phones.ini, телефон %1, ключ Password"_s.arg(slot));

        // Custom keys are read only for the custom region. The record is reset first, so no rule
        // survives from an earlier read of the same slot.
        if (p.Region == kCustom) {
            TCustomOperator &c = p.CustomOperator;
            c = TCustomOperator();
            c.URL = ini.ReadString(s, u"Custom_URL"_s, QString());
            c.QueryString = ini.ReadString(s, u"Custom_QueryString"_s, QString());
            // Any method other than "POST", in any case, selects GET; this includes a mistyped
            // value. A missing key means POST.
            c.UseGet = ini.ReadString(s, u"Custom_RequestMethod"_s, u"POST"_s).compare(u"POST"_s, Qt::CaseInsensitive) != 0;
            for (const TRuleRef &r : kRules) {
                const QString pre = u"Custom_"_s + QString::fromUtf16(r.Name);
                TCustomOperatorParsing &rule = c.*(r.Rule);
                // Likewise, any parse method other than "Strings", in any case, selects a regular
                // expression. A missing key means Strings.
                rule.UseRegExpr = ini.ReadString(s, pre + u"ParseMethod"_s, u"Strings"_s)
                                      .compare(u"Strings"_s, Qt::CaseInsensitive) != 0;
                rule.StrBefore = ini.ReadString(s, pre + u"StrBefore"_s, QString());
                rule.StrAfter = ini.ReadString(s, pre + u"StrAfter"_s, QString());
                rule.RegExpr = ini.ReadString(s, pre + u"RegExpr"_s, QString());
                // Read through the ini reader's own boolean parsing rather than PhoneBool.
                // WritePhoneLine writes it as "Enabled=1".
                rule.Enabled = ini.ReadBool(s, pre + u"Enabled"_s, false);
            }
        }

        ex.Individual = PhoneBool(ini, s, u"Individual"_s);
        ex.BalanceLessThen = PhoneFloat(ini, s, u"BalanceLessThen"_s, 0);
        ex.TurnOffLessThen = PhoneInt(ini, s, u"TurnOffLessThen"_s, 0);
        // Kept as stored: its line breaks stay the six characters "#13#10". A hand-written
        // file may name it as the information table's column does ("PhoneDescr").
        ex.PhoneDescription = ini.ReadString(s, u"PhoneDescription"_s, ini.ReadString(s, u"PhoneDescr"_s, QString()));
        ex.Indication = ini.ReadString(s, u"Indication"_s, QString());
        ex.IndicColor = PhoneHex(ini, s, u"IndicColor"_s);
        ex.IndividAverage = PhoneBool(ini, s, u"IndividAverage"_s);
        ex.CalcAverageDays = PhoneBool(ini, s, u"CalcAverageDays"_s);
        ex.AverageDays = PhoneInt(ini, s, u"AverageDays"_s, 0);
        ex.CalcAverageBegin = PhoneBool(ini, s, u"CalcAverageBegin"_s);
        ex.AverageBegin = PhoneInt(ini, s, u"AverageBegin"_s, 0);
        ex.MultDiv = PhoneBool(ini, s, u"MultDiv"_s);
        ex.IgnoreAutoRequest = PhoneBool(ini, s, u"IgnoreAutoRequest"_s);
        ex.IgnoreZerroIsError = PhoneBool(ini, s, u"IgnoreZerroIsError"_s);
        ex.IgnoreForTotalSumm = PhoneBool(ini, s, u"IgnoreForTotalSumm"_s);
        ex.IgnoreForMinBalanceInTray = PhoneBool(ini, s, u"IgnoreForMinBalanceInTray"_s);
        ex.mdOperation = PhoneInt(ini, s, u"mdOperation"_s, 0);
        ex.mdConstant = PhoneFloat(ini, s, u"mdConstant"_s, 1);
        // A zero constant together with operation 0 turns MultDiv off even when the file says
        // TRUE. Because the default constant is 1, a missing constant never triggers this.
        if (ex.mdConstant == 0 && ex.mdOperation == 0) ex.MultDiv = false;
        // Clamped before narrowing to 16 bits: 70000 is kept as 65535 and -5 as 0.
        ex.BalanceNotChangedMoreThen = quint16(qBound(0, PhoneInt(ini, s, u"BalanceNotChangedMoreThen"_s, 0), 0xFFFF));
        ex.PauseBeforeRequest = PhoneInt(ini, s, u"PauseBeforeRequest"_s, 0);
        const QString balloon = ini.ReadString(s, u"ShowInBallon"_s, u"Balance"_s);
        // An unknown name leaves 0 ("Balance"). Matching ignores case, so "minutes" gives 2.
        ex.ShowInBallon = 0;
        for (int i = 0; i < BalloonNames().size(); ++i)
            if (balloon.compare(BalloonNames()[i], Qt::CaseInsensitive) == 0) ex.ShowInBallon = quint8(i);
        ex.AddUrl = ini.ReadString(s, u"AddUrl"_s, QString());
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.ReadPhoneLine"_s);
    }
}

void WritePhoneLine(QStringList &lines, int slot) {
    try {
        if (slot < 1 || slot > PhoneSlotCount) throw VlError(u"Неверный номер телефона: %1"_s.arg(slot));
        const TPhonePointer &p = PhonePointer(slot);
        const TExSetupPhone &ex = p.ExSetup;
        // Most keys are written only when they differ from empty, false or zero, so an absent key
        // reads back as the same default. Region, mdOperation, PauseBeforeRequest and ShowInBallon
        // always appear.
        const QString T = u"TRUE"_s;
        lines << u"[Phone] #"_s + QString::number(slot);
        lines << u"Region               = "_s + p.Region;
        if (p.Monitor) lines << u"Monitor              = "_s + T;
        if (p.TrayShow) lines << u"TrayShow             = "_s + T;
        if (!p.Alias.isEmpty()) lines << u"Alias                = "_s + p.Alias;
        if (!p.Number.isEmpty()) lines << u"Number               = "_s + p.Number;
        // Stored scrambled by EncodePass; ReadPhoneLine reads it back through DecodePassOrEmpty.
        if (!p.Password.isEmpty()) lines << u"Password             = "_s + EncodePass(p.Password);
        if (p.Region == kCustom) {
            const TCustomOperator &c = p.CustomOperator;
            // The custom keys carry no padding around "=". The URL, query string and method lines
            // are written even when empty.
            lines << u"Custom_URL="_s + c.URL;
            lines << u"Custom_QueryString="_s + c.QueryString;
            lines << u"Custom_RequestMethod="_s + (c.UseGet ? u"GET"_s : u"POST"_s);
            for (const TRuleRef &r : kRules) {
                const QString pre = u"Custom_"_s + QString::fromUtf16(r.Name);
                const TCustomOperatorParsing &rule = c.*(r.Rule);
                // Only values that differ from what reading assumes for an absent key are written:
                // "Strings" parsing, empty text and disabled.
                if (rule.UseRegExpr) lines << pre + u"ParseMethod=RegExpr"_s;
                if (!rule.StrBefore.isEmpty()) lines << pre + u"StrBefore="_s + rule.StrBefore;
                if (!rule.StrAfter.isEmpty()) lines << pre + u"StrAfter="_s + rule.StrAfter;
                if (!rule.RegExpr.isEmpty()) lines << pre + u"RegExpr="_s + rule.RegExpr;
                if (rule.Enabled) lines << pre + u"Enabled=1"_s;
            }
        }
        if (ex.Individual) lines << u"Individual           = "_s + T;
        if (ex.BalanceLessThen != 0) lines << u"BalanceLessThen      = "_s + IniFloatToText(ex.BalanceLessThen);
        if (ex.TurnOffLessThen != 0) lines << u"TurnOffLessThen      = "_s + QString::number(ex.TurnOffLessThen);
        // Passed through CrLfToText before writing, whereas ReadPhoneLine keeps the stored text as
        // it is.
        if (!ex.PhoneDescription.isEmpty()) lines << u"PhoneDescription     = "_s + CrLfToText(ex.PhoneDescription);
        if (!ex.Indication.isEmpty()) lines << u"Indication           = "_s + ex.Indication;
        // Six upper-case hex digits with leading zeros, so 0xFF80 is written as "00FF80", which
        // PhoneHex reads back.
        if (ex.IndicColor != 0)
            lines << u"IndicColor           = "_s + QStringLiteral("%1").arg(ex.IndicColor, 6, 16, QLatin1Char('0')).toUpper();
        if (ex.IndividAverage) lines << u"IndividAverage       = "_s + T;
        if (ex.CalcAverageDays) lines << u"CalcAverageDays      = "_s + T;
        if (ex.AverageDays != 0) lines << u"AverageDays          = "_s + QString::number(ex.AverageDays);
        if (ex.CalcAverageBegin) lines << u"CalcAverageBegin     = "_s + T;
        if (ex.AverageBegin != 0) lines << u"AverageBegin         = "_s + QString::number(ex.AverageBegin);
        if (ex.MultDiv) lines << u"MultDiv              = "_s + T;
        if (ex.IgnoreAutoRequest) lines << u"IgnoreAutoRequest   = "_s + T;
        if (ex.IgnoreZerroIsError) lines << u"IgnoreZerroIsError   = "_s + T;
        if (ex.IgnoreForTotalSumm) lines << u"IgnoreForTotalSumm   = "_s + T;
        if (ex.IgnoreForMinBalanceInTray) lines << u"IgnoreForMinBalanceInTray   = "_s + T;
        lines << u"mdOperation          = "_s + QString::number(ex.mdOperation);
        // A zero constant is left out, so it reads back as the default 1.
        if (ex.mdConstant != 0) lines << u"mdConstant           = "_s + IniFloatToText(ex.mdConstant);
        if (ex.BalanceNotChangedMoreThen != 0)
            lines << u"BalanceNotChangedMoreThen           = "_s + QString::number(ex.BalanceNotChangedMoreThen);
        lines << u"PauseBeforeRequest           = "_s + QString::number(ex.PauseBeforeRequest);
        // A ShowInBallon value outside the four names writes "Balance".
        lines << u"ShowInBallon         = "_s + BalloonNames().value(ex.ShowInBallon, BalloonNames()[0]);
        // The cabinet address is written only for the LanB region, and not while it still holds
        // the hint text.
        if (p.Region == kLanB && !ex.AddUrl.isEmpty() && ex.AddUrl != AddUrlHintText())
            lines << u"AddURL               = "_s + ex.AddUrl;
        // This empty line separates the slot's section from the next one.
        lines << QString();
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.WritePhoneLine"_s);
    }
}

// Splits on LF only and puts a trailing CR back, so CR LF files keep their line endings. Every
// line that starts with "[phone" after trimming, in any case, becomes the next numbered header.
// For example, "[Phone] #5" followed by "[Phone] #2" become "[phone_1]" and "[phone_2]".
QString RenumberPhoneSections(const QString &text) {
    QStringList lines = text.split(u'\n');
    int k = 0;
    for (QString &line : lines) {
        if (line.trimmed().toLower().startsWith(u"[phone"_s)) {
            const bool cr = line.endsWith(u'\r');
            line = u"[phone_"_s + QString::number(++k) + u']' + (cr ? u"\r"_s : QString());
        }
    }
    return lines.join(u'\n');
}

bool LoadPhonesInfoFromIni(const QString &path, int slotCount) {
    try {
        // A missing file returns false without touching any slot.
        if (!QFileInfo::exists(path)) return false;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw VlError(u"Не удалось прочитать файл \"%1\""_s.arg(path));
        // Lines longer than the reader takes are dropped before the text is looked at.
        int dropped = 0;
        // Overlong lines are removed from the raw bytes before the Windows-1251 decode, and how
        // many were dropped is logged.
        const QString text = FromCp1251(TIniFile::WithoutOverlongLines(f.readAll(), &dropped));
        if (dropped > 0)
            Log(u"В файле \"%1\" пропущены слишком длинные строки: %2"_s.arg(path).arg(dropped), true);
        TIniFile ini;
        ini.LoadFromText(RenumberPhoneSections(text));
        const int last = qMin(slotCount, PhoneSlotCount);
        // Stops at the first missing section. Renumbering leaves no gaps, so this is after the
        // file's last phone section; later slots are neither cleared nor read.
        for (int k = 1; k <= last && ini.SectionExists(Section(k)); ++k) {
            ClearPhoneInfo(k);
            ReadPhoneLine(ini, k);
            const QString group = PhonePointer(k).ExSetup.Indication;
            if (!group.isEmpty() && !PhoneGroupNames().contains(group)) PhoneGroupNames().append(group);
        }
        // True even when the file held no phone section.
        return true;
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.LoadPhonesInfoFromIni"_s);
    }
}

QString PhonesInfoText(int slotCount) {
    QStringList lines;
    const int last = qMin(slotCount, PhoneSlotCount);
    for (int slot = 1; slot <= last; ++slot) WritePhoneLine(lines, slot);
    // The sections are joined with CR LF plus a final CR LF. The empty line that WritePhoneLine
    // adds after each section leaves a blank line between sections.
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

void SavePhonesInfoToIni(const QString &path, int slotCount) {
    try {
        // The whole text is built before writing, so a failure in any slot raises before the file
        // is touched.
        const QString text = PhonesInfoText(slotCount);
        QString error;
        if (!WriteCp1251FileAtomic(path, text, &error, true))
            throw VlError(u"Не удалось записать файл \"%1\": %2"_s.arg(path, error));
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.SavePhonesInfoToIni"_s);
    }
}

// A slot out of range gives false. Thresholds, average-day counts, the operation constant and the
// cabinet address do not mark the button on their own.
bool PhoneHasExSetup(int slot) {
    if (slot < 1 || slot > PhoneSlotCount) return false;
    const TExSetupPhone &ex = PhonePointer(slot).ExSetup;
    return ex.Individual || !ex.PhoneDescription.isEmpty() || !ex.Indication.isEmpty() || ex.IndividAverage ||
           ex.MultDiv || ex.IgnoreAutoRequest || ex.IgnoreZerroIsError || ex.IgnoreForTotalSumm ||
           ex.IgnoreForMinBalanceInTray || ex.ShowInBallon != 0 || ex.BalanceNotChangedMoreThen != 0 ||
           ex.PauseBeforeRequest != 0;
}
