/*
 * Checks the column catalogue and its settings: the fixed captions, info columns and their check
 * boxes, the rule that decides whether a column is visible from its setting and the loaded phone
 * data, and saving, loading, replacing and deleting named parameter sets in an ini. The tests work
 * on global state reached through Setup(), IssaArray and PhonePointer. Each test opens a
 * TempWorkDir first, and LoadParamSet fills the settings model from an ini section before the
 * model is changed or saved.
 */
#include "Columns.h"
#include "IniFile.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(Columns, CatalogueShape) {
    // Captions carry trailing blanks, so exact indexes and padding are fixed: 13 is the date
    // column, 15 and 21 are the two balance captions.
    EXPECT_EQ(ColumnCaptions().size(), 48);
    EXPECT_EQ(ColumnCaptions()[15], u"Баланс      "_s);
    EXPECT_EQ(ColumnCaptions()[13], u"Дата          "_s);
    EXPECT_EQ(ColumnCaptions()[21], u"Баланс (р.)   "_s);
    EXPECT_EQ(InfoColumns().size(), 38);
    // There are 38 info columns and 37 check boxes, one for every column except Balance.
    EXPECT_EQ(ColumnCheckBoxes().size(), 37);  // every column but "Balance"
    // Every check box names exactly one column and every column but Balance has one.
    QStringList fromCatalogue;
    // Both name lists are sorted before comparing, so only the set of names matters; a duplicate
    // or an extra box on either side makes them differ.
    for (const TInfoColumn &c : InfoColumns())
        if (c.HasSetting) fromCatalogue.append(c.CheckBoxName());
    QStringList sortedNames;
    for (TSetting box : ColumnCheckBoxes()) sortedNames << SettingKey(box).Key;
    sortedNames.sort();
    fromCatalogue.sort();
    EXPECT_EQ(sortedNames, fromCatalogue);
    // Columns are looked up by their short internal names such as "Currenc" and "ObPlat", and the
    // result is dereferenced, so these names must exist in the catalogue.
    EXPECT_EQ(FindInfoColumn(u"Currenc"_s)->CheckBoxName(), u"cbCurrency"_s);
    EXPECT_EQ(FindInfoColumn(u"ObPlat"_s)->Caption(), u"Обещ. плат."_s);
    EXPECT_EQ(ColumnDescription(u"MinSonet"_s), u"Использовано минут \"Сонет-Сонет\""_s);
    EXPECT_EQ(ColumnDescription(u"AnyString"_s), u"Произвольный текст (сервис \"Собственный оператор\")"_s);
    // An unknown name gives an empty description rather than a failure.
    EXPECT_EQ(ColumnDescription(u"NoSuchColumn"_s), QString());
    EXPECT_EQ(FindInfoColumn(u"RealAverage"_s)->Color, 0x006400u);
    EXPECT_EQ(FindInfoColumn(u"Balance"_s)->Color, ColumnColorMaroon);
    EXPECT_TRUE(FindInfoColumn(u"PhoneNum"_s)->TwoStates);
    EXPECT_FALSE(FindInfoColumn(u"Alias"_s)->TwoStates);
}

TEST(Columns, EmptySettingsShowTheDefaultColumns) {
    TempWorkDir dir;
    // Loading an empty ini as the working section gives this default column list in this order,
    // and both flags present but unchecked.
    LoadParamSet(TIniFile(), WorkingColumnSection);
    EXPECT_EQ(VisibleColumns(), (QStringList{u"NN"_s, u"Alias"_s, u"UserName"_s, u"PhoneNum"_s, u"Balance"_s,
                                             u"RealAverage"_s, u"TurnOff"_s, u"CalcTurnOff"_s, u"Recomend"_s,
                                             u"LastQueryTime"_s}));
    EXPECT_TRUE(::Setup().Has(TSetting::cbShowOnlySelectedPhones));
    EXPECT_FALSE(::Setup().Checked(TSetting::cbShowOnlySelectedPhones));
    EXPECT_TRUE(::Setup().Has(TSetting::cbSummarBalance));
    EXPECT_FALSE(::Setup().Checked(TSetting::cbSummarBalance));
}

TEST(Columns, VisibilityRule) {
    TempWorkDir dir;
    ::Setup().SetInt(TSetting::cbObPlat, ColumnAuto);
    ::Setup().SetInt(TSetting::cbUslugiOn, ColumnAuto);
    ::Setup().SetInt(TSetting::cbMin, ColumnAuto);
    ::Setup().SetInt(TSetting::cbBalExpired, ColumnAuto);
    ::Setup().SetInt(TSetting::cbNN, ColumnAuto);
    ::Setup().SetInt(TSetting::cbAlias, ColumnHidden);
    ::Setup().SetInt(TSetting::cbCurrency, ColumnShown);
    // NN is set to Auto and there is no phone data yet, while ObPlat under Auto with no data stays
    // hidden; Balance has no check box and shows here without any setting, and an unknown name is
    // hidden.
    EXPECT_TRUE(IsColumnVisible(u"NN"_s));  // any non-hidden state
    EXPECT_FALSE(IsColumnVisible(u"Alias"_s));
    EXPECT_TRUE(IsColumnVisible(u"Currenc"_s));
    EXPECT_TRUE(IsColumnVisible(u"Balance"_s));
    EXPECT_FALSE(IsColumnVisible(u"Unknown"_s));
    EXPECT_FALSE(IsColumnVisible(u"ObPlat"_s));

    // The only value belongs to a phone that is not monitored: still hidden.
    IssaArray(5).ObPlat = 100;
    // Slot 6 is monitored but has only blanks, so neither it nor the unmonitored slot 5 gives a
    // value.
    IssaArray(6).UslugiOn = u"   "_s;  // blanks only: no value
    PhonePointer(6).Monitor = true;
    EXPECT_FALSE(IsColumnVisible(u"ObPlat"_s));
    EXPECT_FALSE(IsColumnVisible(u"UslugiOn"_s));
    // Slot 5 now has ObPlat 100 and is monitored, which makes the Auto column visible.
    PhonePointer(5).Monitor = true;
    EXPECT_TRUE(IsColumnVisible(u"ObPlat"_s));

    // Either of two fields gives a value.
    EXPECT_FALSE(IsColumnVisible(u"Min"_s));
    // Slot 6 is already monitored, so its Seconds alone make the Min column visible.
    IssaArray(6).Seconds = 30;
    EXPECT_TRUE(IsColumnVisible(u"Min"_s));
    EXPECT_FALSE(IsColumnVisible(u"BalExpired"_s));
    // The slot numbered PhoneSlotCount is itself checked by the visibility rule.
    IssaArray(PhoneSlotCount).BeeExpired = u"01.01.2017"_s;
    PhonePointer(PhoneSlotCount).Monitor = true;
    EXPECT_TRUE(IsColumnVisible(u"BalExpired"_s));

    // A value out of the three states falls back to the default.
    ::Setup().SetInt(TSetting::cbRecomend, 7);
    // A value of 7 is outside the three states, so Recomend falls back to its default state, which
    // is 1.
    EXPECT_EQ(ColumnState(u"Recomend"_s), 1);
}

TEST(Columns, ParamSetRoundTripAndKeyOrder) {
    TempWorkDir dir;
    TIniFile ini;
    LoadParamSet(ini, WorkingColumnSection);
    ::Setup().SetInt(TSetting::cbTarifPlan, ColumnAuto);
    ::Setup().SetInt(TSetting::cbNN, ColumnHidden);
    ::Setup().SetChecked(TSetting::cbShowOnlySelectedPhones, true);
    ::Setup().SetChecked(TSetting::cbSummarBalance, true);
    // Saving writes every column box key in ColumnCheckBoxes order and then
    // cbShowOnlySelectedPhones; cbSummarBalance goes to the separate "Hint Window" section
    // instead.
    SaveParamSet(ini, u"ParamSet: Mine"_s);
    QStringList expectedKeys;
    for (TSetting box : ColumnCheckBoxes()) expectedKeys << SettingKey(box).Key;
    expectedKeys.append(u"cbShowOnlySelectedPhones"_s);
    EXPECT_EQ(ini.KeyNames(u"ParamSet: Mine"_s), expectedKeys);
    // Auto is stored as "2", and a checked box as "1".
    EXPECT_EQ(ini.ReadString(u"ParamSet: Mine"_s, u"cbTarifPlan"_s, QString()), u"2"_s);
    EXPECT_EQ(ini.ReadString(u"ParamSet: Mine"_s, u"cbShowOnlySelectedPhones"_s, QString()), u"1"_s);
    EXPECT_EQ(ini.KeyNames(u"Hint Window"_s), QStringList{u"cbSummarBalance"_s});

    ::Setup().Clear();
    // After Clear, the set comes back from the ini: TarifPlan is Auto (2) and NN is hidden (0).
    // Alias reads 1 because the empty load gave it its default and that value was saved.
    LoadParamSet(ini, u"ParamSet: Mine"_s);
    EXPECT_EQ(ColumnState(u"TarifPlan"_s), 2);
    EXPECT_EQ(ColumnState(u"NN"_s), 0);
    EXPECT_EQ(ColumnState(u"Alias"_s), 1);
    EXPECT_TRUE(::Setup().Checked(TSetting::cbShowOnlySelectedPhones));
    EXPECT_TRUE(::Setup().Checked(TSetting::cbSummarBalance));
}

TEST(Columns, NamedSets) {
    TempWorkDir dir;
    TIniFile ini;
    QStringList warnings, infos, questions;
    bool answer = false;
    // The three prompts are callbacks for a warning, an info and a question; the question's reply
    // comes from answer, so the test decides Yes or No.
    TParamSetPrompts prompts{[&](const QString &t) { warnings << t; }, [&](const QString &t) { infos << t; },
                             [&](const QString &t) { questions << t; return answer; }};

    // A name that is blank after trimming is refused with a warning and nothing is saved.
    EXPECT_FALSE(SaveNamedParamSet(ini, u"   "_s, prompts));
    EXPECT_EQ(warnings, QStringList{u"Введите название набора параметров"_s});

    LoadParamSet(ini, WorkingColumnSection);
    ::Setup().SetInt(TSetting::cbSMS, 1);
    TParamSetList list;
    // The name is trimmed, so " Б-набор " is stored as section "ParamSet: Б-набор" and recorded as
    // ParamSet/Current; the optional list is refreshed.
    EXPECT_TRUE(SaveNamedParamSet(ini, u" Б-набор "_s, prompts, &list));
    EXPECT_EQ(infos, QStringList{u"Набор параметров \"Б-набор\" сохранен"_s});
    EXPECT_EQ(ini.ReadString(u"ParamSet"_s, u"Current"_s, QString()), u"Б-набор"_s);
    ::Setup().SetInt(TSetting::cbSMS, 0);
    EXPECT_TRUE(SaveNamedParamSet(ini, u"А-набор"_s, prompts, &list));
    // The list names are sorted, and Selected is the set saved last.
    EXPECT_EQ(list.Names, (QStringList{u"А-набор"_s, u"Б-набор"_s}));
    EXPECT_EQ(list.Selected, u"А-набор"_s);

    // Saving under an existing name and answering No keeps the old set.
    ::Setup().SetInt(TSetting::cbSMS, 2);
    answer = false;
    // Saving under an existing name asks first; No returns false and leaves the stored cbSMS at 1.
    EXPECT_FALSE(SaveNamedParamSet(ini, u"Б-набор"_s, prompts));
    EXPECT_EQ(questions.last(), u"Набор параметров \"Б-набор\" уже существует. Заменить?"_s);
    EXPECT_EQ(ini.ReadInteger(u"ParamSet: Б-набор"_s, u"cbSMS"_s, -1), 1);
    answer = true;
    EXPECT_TRUE(SaveNamedParamSet(ini, u"Б-набор"_s, prompts));
    EXPECT_EQ(ini.ReadInteger(u"ParamSet: Б-набор"_s, u"cbSMS"_s, -1), 2);

    // Selecting loads the set into the model.
    list = UpdateSavedParamSet(ini, u"А-набор"_s);
    EXPECT_EQ(ColumnState(u"SMS"_s), 0);
    // Choosing from the menu loads the set into the model and records it as Current.
    SelectParamSetFromMenu(ini, u"Б-набор"_s);
    EXPECT_EQ(ColumnState(u"SMS"_s), 2);
    EXPECT_EQ(ini.ReadString(u"ParamSet"_s, u"Current"_s, QString()), u"Б-набор"_s);

    answer = false;
    // Declining the delete question keeps the section.
    EXPECT_FALSE(DeleteNamedParamSet(ini, u"Б-набор"_s, prompts));
    EXPECT_TRUE(ini.SectionExists(u"ParamSet: Б-набор"_s));
    answer = true;
    EXPECT_TRUE(DeleteNamedParamSet(ini, u"Б-набор"_s, prompts, &list));
    EXPECT_EQ(questions.last(), u"Удалить набор параметров \"Б-набор\"?"_s);
    EXPECT_FALSE(ini.SectionExists(u"ParamSet: Б-набор"_s));
    // After the delete, Current reads as empty instead of the default "x", so the key is still
    // present but holds an empty value.
    EXPECT_EQ(ini.ReadString(u"ParamSet"_s, u"Current"_s, u"x"_s), QString());
    EXPECT_EQ(list.Names, QStringList{u"А-набор"_s});
}
