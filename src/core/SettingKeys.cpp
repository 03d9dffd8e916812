/*
 * Builds the key tables once, on first use, from the two row macros. Each row becomes a
 * TSettingKey. Settings and options go into separate lists indexed by their enumerator value, and
 * a third list points to every row. Lookups check the enumerator range and throw VlError for a
 * value outside it.
 */
#include "SettingKeys.h"
#include "Errors.h"

namespace {

TSettingKey Row(const char16_t *name, const char16_t *section, const char16_t *key, TSettingType type,
                const char16_t *def, TSettingUse use, bool option, int index) {
    TSettingKey k;
    k.Name = QString::fromUtf16(name);
    k.Section = QString::fromUtf16(section);
    k.Key = QString::fromUtf16(key);
    k.Type = type;
    k.Default = QString::fromUtf16(def);
    k.Use = use;
    k.IsOption = option;
    k.Index = index;
    return k;
}

struct TTables {
    QList<TSettingKey> Settings;
    QList<TSettingKey> Options;
    QList<const TSettingKey *> All;
};

const TTables &Tables() {
    // An immediately invoked lambda fills a function-local static, so the tables are built once,
    // on the first call.
    static const TTables t = [] {
        TTables r;
// Rows are appended in macro order, so Settings[i] is the row of TSetting value i, which
// SettingKey relies on. u"" #name turns the enumerator's name into a UTF-16 literal.
#define VL_SETTING_ROW(name, section, key, type, def, use)                                                  \
    r.Settings << Row(u"" #name, section, key, TSettingType::type, def, TSettingUse::use, false,            \
                      int(TSetting::name));
        VL_SETTING_KEYS(VL_SETTING_ROW)
#undef VL_SETTING_ROW
#define VL_OPTION_ROW(name, section, key, type, def, use)                                                   \
    r.Options << Row(u"" #name, section, key, TSettingType::type, def, TSettingUse::use, true, int(TOption::name));
        VL_OPTION_KEYS(VL_OPTION_ROW)
#undef VL_OPTION_ROW
        for (const TSettingKey &k : r.Settings) r.All << &k;
        for (const TSettingKey &k : r.Options) r.All << &k;
        return r;
    }();
    return t;
}

}  // namespace

const TSettingKey &SettingKey(TSetting s) {
    const int i = int(s);
    if (i < 0 || i >= SettingCount) throw VlError(QStringLiteral("Нет такой настройки: %1").arg(i));
    return Tables().Settings[i];
}

const TSettingKey &SettingKey(TOption o) {
    const int i = int(o);
    if (i < 0 || i >= OptionCount) throw VlError(QStringLiteral("Нет такого ключа настроек: %1").arg(i));
    return Tables().Options[i];
}

const QList<const TSettingKey *> &AllSettingKeys() { return Tables().All; }

// The result follows table order; each row's Index is turned back into its TSetting.
QList<TSetting> SettingsOfUse(TSettingUse use) {
    QList<TSetting> out;
    for (const TSettingKey &k : Tables().Settings)
        if (k.Use == use) out << TSetting(k.Index);
    return out;
}

TSetting TaskTimeSetting(int k) {
    static const TSetting times[] = {TSetting::dtTask_1, TSetting::dtTask_2, TSetting::dtTask_3, TSetting::dtTask_4,
                                     TSetting::dtTask_5, TSetting::dtTask_6, TSetting::dtTask_7, TSetting::dtTask_8};
    // k = 3 gives dtTask_3. Any k outside 1…8 throws.
    if (k < 1 || k > 8) throw VlError(QStringLiteral("Нет времени запроса по расписанию № %1").arg(k));
    return times[k - 1];
}

TSetting TaskCheckSetting(int k) {
    static const TSetting boxes[] = {TSetting::cbTask_1, TSetting::cbTask_2, TSetting::cbTask_3, TSetting::cbTask_4,
                                     TSetting::cbTask_5, TSetting::cbTask_6, TSetting::cbTask_7, TSetting::cbTask_8};
    // Same range as the times: k = 3 gives cbTask_3.
    if (k < 1 || k > 8) throw VlError(QStringLiteral("Нет времени запроса по расписанию № %1").arg(k));
    return boxes[k - 1];
}
