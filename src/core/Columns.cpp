/*
 * Holds the column catalogue and the rules built on it. InfoColumns builds each entry once through
 * Col, pairing an identifier with an index into ColumnCaptions and with the key-table setting of
 * its check box. Lookups by identifier ignore case. ColumnState reads a column's tri-state value
 * from the settings model, and IsColumnVisible combines it with ColumnHasValue over the monitored
 * phone slots for the automatic state. Column sets copy the model's check-box states to an ini
 * section and back. The named-set helpers keep the "ParamSet: " sections and the [ParamSet]
 * Current key in step, asking the user through the given prompt callbacks.
 */
#include "Columns.h"
#include "IniFile.h"
#include "MyTypes.h"
#include "SetupModel.h"
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The column's check box is a row of the key table, which also holds its default state.
TInfoColumn Col(const QString &id, int captionIndex, const QString &description, unsigned color,
                std::optional<TSetting> setting) {
    TInfoColumn c;
    c.Id = id;
    c.CaptionIndex = captionIndex;
    c.Description = description;
    c.Color = color;
    c.Setting = setting;
    c.HasSetting = setting.has_value();
    // Only these three are limited to hidden or shown; the automatic state is not offered for
    // them.
    c.TwoStates = id == u"NN"_s || id == u"PhoneNum"_s || id == u"LastQueryTime"_s;
    // With no check box (only Balance), the default is 1, matching ColumnState's fixed "shown" for
    // it; otherwise it is the key table's default converted to int.
    c.DefaultState = setting ? SettingKey(*setting).Default.toInt() : 1;
    return c;
}

// The column-set settings include these two flags, which are not columns. SaveParamSet and
// LoadParamSet store them separately as booleans, so they are kept out of the check-box list.
bool IsColumnCheckBox(TSetting s) {
    return s != TSetting::cbShowOnlySelectedPhones && s != TSetting::cbSummarBalance;
}

// Text counts any non-empty string, so a value of spaces is present; TrimmedText is used where
// whitespace alone must count as no value.
bool Text(const QString &s) { return !s.isEmpty(); }
bool TrimmedText(const QString &s) { return !s.trimmed().isEmpty(); }

QString Quoted(const QString &name) { return u'"' + name + u'"'; }

}  // namespace

const QStringList &ColumnCaptions() {
    // The position in this list is the CaptionIndex numbering, which differs from the catalogue
    // order. The trailing spaces in some captions are part of the text.
    static const QStringList captions = {
        u"NN"_s,              u"Группа"_s,            u"Псевдоним"_s,       u"Описание"_s,
        u"Имя"_s,             u"Номер"_s,             u"Тариф. план"_s,     u"Статус блок."_s,
        u"Произв.текст"_s,    u"Внутр.курс USD"_s,    u"Л/Счет"_s,          u"Контракт"_s,
        u"Дата/время"_s,      u"Дата          "_s,    u"Время       "_s,    u"Баланс      "_s,
        u"Баланс 2    "_s,    u"Баланс 3    "_s,      u"Израсходовано"_s,   u"Кредитный лимит"_s,
        u"Услуги"_s,          u"Баланс (р.)   "_s,    u"Обещ. плат."_s,     u"Валюта"_s,
        u"$/день(И)"_s,       u"$/день(Р)"_s,         u"Delta (день)"_s,    u"Delta (запрос)"_s,
        u"Дней без изм."_s,   u"Откл."_s,             u"Откл.(Р)"_s,        u"Рекоменд."_s,
        u"Истекает"_s,        u"SMS"_s,               u"SMS ($)"_s,         u"SMS(р.)"_s,
        u"Минут"_s,           u"Delta Min (день)"_s,  u"Delta Min (запрос)"_s, u"Мин/день"_s,
        u"Израсход."_s,       u"Сонет-Сонет"_s,       u"Местн. трафик"_s,   u"Инт. трафик"_s,
        u"Инт. ($)"_s,        u"Инт. (р.)"_s,         u"Курс USD"_s,        u"Время запроса"_s,
    };
    return captions;
}

const QList<TInfoColumn> &InfoColumns() {
    static const QList<TInfoColumn> columns = [] {
        const unsigned P = ColumnColorOperator, G = ColumnColorComputed, M = ColumnColorMaroon;
        // This list's order is the phones window's column order and the order VisibleColumns
        // returns. Balance passes no setting, so it has no check box.
        return QList<TInfoColumn>{
            Col(u"NN"_s, 0, u"Порядковый номер телефона"_s, P, TSetting::cbNN),
            Col(u"Indication"_s, 1, u"Название группы телефонов"_s, P, TSetting::cbIndication),
            Col(u"Alias"_s, 2, u"Псевдоним"_s, P, TSetting::cbAlias),
            Col(u"PhoneDescr"_s, 3, u"Расширенное описание телефона"_s, P, TSetting::cbPhoneDescr),
            Col(u"UserName"_s, 4, u"Имя пользователя"_s, P, TSetting::cbUserName),
            Col(u"PhoneNum"_s, 5, u"Номер телефона"_s, P, TSetting::cbPhoneNum),
            Col(u"Balance"_s, 15, u"Актуальный баланс"_s, M, std::nullopt),
            Col(u"Balance2"_s, 16, u"Баланс 2 (для некоторых операторв)"_s, P, TSetting::cbBalance2),
            Col(u"Balance3"_s, 17, u"Баланс 3 (для некоторых операторв)"_s, P, TSetting::cbBalance3),
            Col(u"ObPlat"_s, 22, u"Сумма обещанного платежа"_s, P, TSetting::cbObPlat),
            Col(u"SpendBalance"_s, 18, u"Израсходовано средств (для некоторых операторов)"_s, M, TSetting::cbSpendBalance),
            Col(u"KreditLimit"_s, 19, u"Кредитный лимит"_s, P, TSetting::cbKreditLimit),
            Col(u"UslugiOn"_s, 20, u"Подключенные услуги (кол-во/сумма) (МТС и БиЛайн)"_s, P, TSetting::cbUslugiOn),
            Col(u"Average"_s, 24, u"Средний расход средств в день (из ИССА)"_s, P, TSetting::cbAverage),
            Col(u"RealAverage"_s, 25, u"Средний расход средств в день (расчетный)"_s, G, TSetting::cbRealAverage),
            Col(u"BalDelta"_s, 26, u"Изменение баланса относительно предыдущего дня (расчетный)"_s, G, TSetting::cbBalDelta),
            Col(u"BalDeltaQuery"_s, 27, u"Изменение баланса относительно предыдущего запроса (расч.)"_s, G, TSetting::cbBalDeltaQuery),
            Col(u"NoChangeDays"_s, 28, u"Баланс не изменялся в течение ХХХ дней (расчетный)"_s, G, TSetting::cbNoChangeDays),
            Col(u"TurnOff"_s, 29, u"Период (дни), через который планируется отключение телефона"_s, P, TSetting::cbTurnOff),
            Col(u"CalcTurnOff"_s, 30, u"Период (дни), до отключения телефона (расчетный)"_s, G, TSetting::cbCalcTurnOff),
            Col(u"Recomend"_s, 31, u"Сумма, рекомендуемая для доплаты"_s, P, TSetting::cbRecomend),
            Col(u"SMS"_s, 33, u"Остаток предоплаченных SMS"_s, P, TSetting::cbSMS),
            Col(u"Min"_s, 36, u"Остаток (использовано) предоплаченных минут"_s, P, TSetting::cbMin),
            Col(u"MinAverage"_s, 39, u"Средний расход минут в день (расчетный)"_s, G, TSetting::cbMinAverage),
            Col(u"MinDelta"_s, 37, u"Изменение минут относительно предыдущего дня (расчетный)"_s, G, TSetting::cbMinDelta),
            Col(u"MinDeltaQuery"_s, 38, u"Изменение минут относительно предыдущего запроса (расч.)"_s, G, TSetting::cbMinDeltaQuery),
            Col(u"SpendMin"_s, 40, u"Израсходованно минут (SMS)"_s, P, TSetting::cbSpendMin),
            Col(u"MinSonet"_s, 41, u"Использовано минут \"Сонет-Сонет\""_s, P, TSetting::cbMinSonet),
            Col(u"MinLocal"_s, 42, u"Использовано местного трафика"_s, P, TSetting::cbMinLocal),
            Col(u"Internet"_s, 43, u"Остаток предоплаченного интернет-трафика"_s, P, TSetting::cbInternet),
            Col(u"BalExpired"_s, 32, u"Срок истечения баланса для абонентов Джинс и Би +"_s, P, TSetting::cbBalExpired),
            Col(u"LicSchet"_s, 10, u"Номер лицевого счета"_s, P, TSetting::cbLicSchet),
            Col(u"TarifPlan"_s, 6, u"Тарифный план"_s, P, TSetting::cbTarifPlan),
            Col(u"BlockStatus"_s, 7, u"Статус блокировки"_s, P, TSetting::cbBlockStatus),
            Col(u"AnyString"_s, 8, u"Произвольный текст (сервис \"Собственный оператор\")"_s, P, TSetting::cbAnyString),
            Col(u"Currenc"_s, 23, u"Валюта счета (только БиЛайн)"_s, P, TSetting::cbCurrency),
            Col(u"USDRate"_s, 9, u"Внутренний курс доллара в Компании"_s, P, TSetting::cbUSDRate),
            Col(u"LastQueryTime"_s, 47, u"Дата и время последнего запроса информации"_s, P, TSetting::cbLastQueryTime),
        };
    }();
    return columns;
}

// value() gives an empty caption for an index outside the list instead of failing.
QString TInfoColumn::Caption() const { return ColumnCaptions().value(CaptionIndex); }

QString TInfoColumn::CheckBoxName() const { return Setting ? SettingKey(*Setting).Name : QString(); }

const TInfoColumn *FindInfoColumn(const QString &id) {
    for (const TInfoColumn &c : InfoColumns())
        if (c.Id.compare(id, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

const QList<TSetting> &ColumnCheckBoxes() {
    // Built once, in the order SettingsOfUse gives for column-set settings, with the two flags
    // removed.
    static const QList<TSetting> boxes = [] {
        QList<TSetting> list;
        for (TSetting s : SettingsOfUse(TSettingUse::ColumnSet))
            if (IsColumnCheckBox(s)) list << s;
        return list;
    }();
    return boxes;
}


static const TInfoColumn *ColumnOfCheckBox(TSetting checkBox) {
    for (const TInfoColumn &c : InfoColumns())
        if (c.Setting == checkBox) return &c;
    return nullptr;
}

QString ColumnDescription(const QString &id) {
    const TInfoColumn *c = FindInfoColumn(id);
    return c ? c->Description : QString();
}

int ColumnState(const QString &id) {
    const TInfoColumn *c = FindInfoColumn(id);
    if (!c) return ColumnHidden;
    if (!c->HasSetting) return ColumnShown;
    // A stored value outside 0 … 2 falls back to the catalogue default; for example, a stored 5
    // with default 1 gives 1.
    const int state = Setup().Int(*c->Setting);
    return state >= 0 && state <= 2 ? state : c->DefaultState;
}

bool ColumnHasValue(const QString &id, int slot) {
    // Slots are numbered from 1; slot 0, or any slot above PhoneSlotCount, yields false.
    if (slot < 1 || slot > PhoneSlotCount) return false;
    const TIssa &r = IssaArray(slot);
    const TExSetupPhone &ex = PhonePointer(slot).ExSetup;
    // Lower-casing accepts the identifier in any case, as FindInfoColumn does. An unrecognised key
    // falls through to false.
    const QString key = id.toLower();
    // These three always count as having a value.
    if (key == u"nn"_s || key == u"lastquerytime"_s || key == u"balance"_s) return true;
    if (key == u"indication"_s) return Text(ex.Indication);
    if (key == u"alias"_s) return Text(r.Alias);
    if (key == u"phonedescr"_s) return Text(ex.PhoneDescription);
    if (key == u"username"_s) return Text(r.UserName);
    if (key == u"phonenum"_s) return Text(r.PhoneNumber);
    if (key == u"balance2"_s) return !r.Balance2.IsZero();
    if (key == u"balance3"_s) return !r.Balance3.IsZero();
    if (key == u"obplat"_s) return r.ObPlat != 0;
    if (key == u"spendbalance"_s) return !r.SpendBalance.IsZero();
    if (key == u"kreditlimit"_s) return !r.KreditLimit.IsZero();
    if (key == u"uslugion"_s) return TrimmedText(r.UslugiOn);
    if (key == u"average"_s) return r.Average != 0;
    if (key == u"realaverage"_s) return r.RealAverage != 0;
    if (key == u"baldelta"_s) return r.BalDelta != 0;
    if (key == u"baldeltaquery"_s) return r.BalDeltaQuery != 0;
    if (key == u"nochangedays"_s) return r.NoChangeDays != 0;
    // Zero or empty means no value. Turn-off counts as present when either its day count or its
    // text is set; Min and BalExpired below also test two fields each.
    if (key == u"turnoff"_s) return r.TurnOff != 0 || Text(r.TurnOffStr);
    if (key == u"calcturnoff"_s) return r.CalcTurnOff != 0;
    if (key == u"recomend"_s) return r.Recomend != 0;
    if (key == u"sms"_s) return r.SMS != 0;
    if (key == u"min"_s) return r.Min != 0 || r.Seconds != 0;
    if (key == u"minaverage"_s) return r.MinAverage != 0;
    if (key == u"mindelta"_s) return r.MinDelta != 0;
    if (key == u"mindeltaquery"_s) return r.MinDeltaQuery != 0;
    if (key == u"spendmin"_s) return r.SpendMin != 0;
    if (key == u"minsonet"_s) return r.MinSonet != 0;
    if (key == u"minlocal"_s) return r.MinLocal != 0;
    if (key == u"internet"_s) return r.Internet != 0;
    if (key == u"balexpired"_s) return r.JeansExpired != 0 || Text(r.BeeExpired);
    if (key == u"licschet"_s) return Text(r.LicSchet);
    if (key == u"tarifplan"_s) return Text(r.TarifPlan);
    if (key == u"blockstatus"_s) return Text(r.BlockStatus);
    if (key == u"anystring"_s) return Text(r.AnyString);
    if (key == u"currenc"_s) return TrimmedText(r.Currenc);
    if (key == u"usdrate"_s) return r.USDRate != 0;
    return false;
}

bool IsColumnVisible(const QString &id) {
    const TInfoColumn *c = FindInfoColumn(id);
    if (!c) return false;
    const int state = ColumnState(id);
    if (state == ColumnHidden) return false;
    // In state 2, NN and LastQueryTime are shown without checking values. Balance has no setting,
    // so ColumnState gave it 1 and it returned above.
    if (state == ColumnShown || c->Id == u"NN"_s || c->Id == u"LastQueryTime"_s) return true;
    // State 2: the first monitored phone with a value shows the column. Unmonitored phones never
    // count, so with none monitored the column is hidden.
    for (int slot = 1; slot <= PhoneSlotCount; ++slot)
        if (PhonePointer(slot).Monitor && ColumnHasValue(c->Id, slot)) return true;
    return false;
}

QStringList VisibleColumns() {
    QStringList ids;
    for (const TInfoColumn &c : InfoColumns())
        if (IsColumnVisible(c.Id)) ids.append(c.Id);
    return ids;
}

// --- column sets -------------------------------------------------------------------------

void SaveParamSet(TIniFile &ini, const QString &section) {
    // ColumnState replaces an out-of-range model value with the default, so only 0, 1 or 2 is
    // written; a box with no catalogue column writes 0.
    for (TSetting box : ColumnCheckBoxes()) {
        const TInfoColumn *c = ColumnOfCheckBox(box);
        ini.WriteInteger(section, SettingKey(box).Key, c ? ColumnState(c->Id) : 0);
    }
    const TSettingKey &only = SettingKey(TSetting::cbShowOnlySelectedPhones), &summ = SettingKey(TSetting::cbSummarBalance);
    ini.WriteBool(section, only.Key, Setup().Checked(TSetting::cbShowOnlySelectedPhones));
    // The total-balance flag goes to its key's own section rather than the set's section, so all
    // named sets share one stored value.
    ini.WriteBool(summ.Section, summ.Key, Setup().Checked(TSetting::cbSummarBalance));
}

void LoadParamSet(const TIniFile &ini, const QString &section) {
    for (TSetting box : ColumnCheckBoxes()) {
        const TSettingKey &k = SettingKey(box);
        const int def = k.Default.toInt();
        int state = ini.ReadInteger(section, k.Key, def);
        // A value outside 0 … 2 in the file is replaced by the key's default; for example, 7 with
        // default 1 loads as 1.
        if (state < ColumnHidden || state > ColumnAuto) state = def;
        Setup().SetInt(box, state);
    }
    const TSettingKey &only = SettingKey(TSetting::cbShowOnlySelectedPhones), &summ = SettingKey(TSetting::cbSummarBalance);
    Setup().SetChecked(TSetting::cbShowOnlySelectedPhones, ini.ReadBool(section, only.Key, false));
    Setup().SetChecked(TSetting::cbSummarBalance, ini.ReadBool(summ.Section, summ.Key, false));
}

TParamSetList UpdateSavedParamSet(const TIniFile &ini, const QString &name) {
    TParamSetList list;
    for (const QString &section : ini.SectionNames())
        if (section.startsWith(ParamSetPrefix, Qt::CaseInsensitive))
            list.Names.append(section.mid(ParamSetPrefix.size()));
    std::sort(list.Names.begin(), list.Names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // An explicit name wins over the stored current one; it is not trimmed or checked against
    // Names.
    list.Selected = name.isEmpty() ? ini.ReadString(ParamSetSection, ParamSetCurrentKey, QString()) : name;
    // When the section is missing, the settings model is left unchanged, but Selected still holds
    // the name.
    if (!list.Selected.isEmpty() && ini.SectionExists(ParamSetPrefix + list.Selected))
        LoadParamSet(ini, ParamSetPrefix + list.Selected);
    return list;
}

QString ParamSetNameMissingText() { return u"Введите название набора параметров"_s; }
QString ParamSetReplaceQuestion(const QString &name) {
    return u"Набор параметров "_s + Quoted(name) + u" уже существует. Заменить?"_s;
}
QString ParamSetSavedText(const QString &name) { return u"Набор параметров "_s + Quoted(name) + u" сохранен"_s; }
QString ParamSetDeleteQuestion(const QString &name) { return u"Удалить набор параметров "_s + Quoted(name) + u"?"_s; }

bool SaveNamedParamSet(TIniFile &ini, const QString &nameText, const TParamSetPrompts &prompts, TParamSetList *list) {
    const QString name = nameText.trimmed();
    if (name.isEmpty()) {
        if (prompts.Warning) prompts.Warning(ParamSetNameMissingText());
        return false;
    }
    const QString section = ParamSetPrefix + name;
    // Replacing needs confirmation; with no Confirm callback the answer counts as no and nothing
    // is written.
    if (ini.SectionExists(section)) {
        if (!prompts.Confirm || !prompts.Confirm(ParamSetReplaceQuestion(name))) return false;
        // The old section is erased first so that any keys SaveParamSet no longer writes do not
        // survive in it.
        ini.EraseSection(section);
    }
    SaveParamSet(ini, section);
    ini.WriteString(ParamSetSection, ParamSetCurrentKey, name);
    if (prompts.Information) prompts.Information(ParamSetSavedText(name));
    // With no name given, this reads back the Current key just written, so the saved set is loaded
    // back into the model.
    const TParamSetList refreshed = UpdateSavedParamSet(ini);
    if (list) *list = refreshed;
    return true;
}

bool DeleteNamedParamSet(TIniFile &ini, const QString &nameText, const TParamSetPrompts &prompts, TParamSetList *list) {
    const QString name = nameText.trimmed();
    if (name.isEmpty()) return false;
    // Deleting always needs a Yes; a missing Confirm callback cancels it.
    if (!prompts.Confirm || !prompts.Confirm(ParamSetDeleteQuestion(name))) return false;
    ini.EraseSection(ParamSetPrefix + name);
    // Clearing Current makes the refresh below select nothing and leave the model unchanged.
    ini.WriteString(ParamSetSection, ParamSetCurrentKey, QString());
    const TParamSetList refreshed = UpdateSavedParamSet(ini);
    if (list) *list = refreshed;
    return true;
}

void SelectParamSetFromMenu(TIniFile &ini, const QString &name) {
    // The name becomes current before loading, so a later UpdateSavedParamSet called without a
    // name picks it.
    ini.WriteString(ParamSetSection, ParamSetCurrentKey, name);
    LoadParamSet(ini, ParamSetPrefix + name);
}
