#pragma once
// Information columns: the catalogue of the figures a phone's result shows (identifier,
// caption, description, colour, default), the rule deciding whether a column is shown,
// and the named column sets kept in the settings file.
//
// A column's setting is the tri-state value of its check box, a row of the key table
// ("cb" + identifier; "Currenc" uses "cbCurrency"), in the settings model (Setup()).
// 0 = hidden, 1 = shown, 2 = automatic (shown when at least one monitored phone has a value
// in the column).
#include "SettingKeys.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TIniFile;

enum TColumnState : int { ColumnHidden = 0, ColumnShown = 1, ColumnAuto = 2 };

// Text colour of a column in the phones window, as 0xRRGGBB.
constexpr unsigned ColumnColorOperator = 0x634276;  // purple (0x764263 as blue, green, red): values reported by the operator
constexpr unsigned ColumnColorComputed = 0x006400;  // dark green: values computed by the program
constexpr unsigned ColumnColorMaroon = 0x800000;    // maroon

struct TInfoColumn {
    QString Id;            // "Balance", "ObPlat", …
    int CaptionIndex = 0;  // index into ColumnCaptions()
    QString Description;   // caption of its check box; tooltip of the column header
    unsigned Color = ColumnColorOperator;
    std::optional<TSetting> Setting;  // its check box; none only for "Balance", which is always shown
    bool HasSetting = true;
    bool TwoStates = false;    // "NN", "PhoneNum", "LastQueryTime": no automatic state offered
    int DefaultState = 0;      // 0 or 1 when the settings hold no value (the key table's default)

    QString Caption() const;       // ColumnCaptions()[CaptionIndex]
    QString CheckBoxName() const;  // "cb" + Id; "cbCurrency" for "Currenc"; empty for "Balance"
};

// The 48 captions (also the history window's headers), exactly as shown.
const QStringList &ColumnCaptions();
// The catalogue in the phones window's order (38 columns).
const QList<TInfoColumn> &InfoColumns();
// The entry of an identifier (exact spelling, any case); nullptr when unknown.
const TInfoColumn *FindInfoColumn(const QString &id);
// The check boxes in the settings dialog's order: the keys of a column set.
const QList<TSetting> &ColumnCheckBoxes();

// The description of a column; empty for an unknown identifier.
QString ColumnDescription(const QString &id);
// The column's setting from the settings model (its default when the model has none, or
// the value is not 0, 1 or 2). "Balance" is always 1; unknown identifiers 0.
int ColumnState(const QString &id);
// Whether the phone in the slot has a value in the column (the automatic state's test).
bool ColumnHasValue(const QString &id, int slot);
// State 1 → shown; 0 → hidden; 2 → shown when a monitored phone in slots 1 … 1310 has a
// value; "NN" and "LastQueryTime" are shown in any non-hidden state. Unknown → false.
bool IsColumnVisible(const QString &id);
// The identifiers of the visible columns, in catalogue order.
QStringList VisibleColumns();

// --- column sets ---------------------------------------------------------------------------
// The working set lives in the section "Hint Window"; named sets in "ParamSet: " + name.
inline const QString WorkingColumnSection = QStringLiteral("Hint Window");
inline const QString ParamSetPrefix = QStringLiteral("ParamSet: ");
inline const QString ParamSetSection = QStringLiteral("ParamSet");
inline const QString ParamSetCurrentKey = QStringLiteral("Current");

// Writes every column check box state of the settings model into the section (dialog
// order), then "cbShowOnlySelectedPhones" (bool) into the section and "cbSummarBalance"
// (bool) into "Hint Window".
void SaveParamSet(TIniFile &ini, const QString &section);
// Reads them back into the settings model, each with its catalogue default;
// "cbShowOnlySelectedPhones" and "cbSummarBalance" default to false.
void LoadParamSet(const TIniFile &ini, const QString &section);

struct TParamSetList {
    QStringList Names;  // sorted
    QString Selected;   // the chosen name (may be empty or name no existing set)
};
// The named sets of the file; selects `name`, or [ParamSet] "Current" when `name` is empty,
// and loads that set into the settings model when its section exists.
TParamSetList UpdateSavedParamSet(const TIniFile &ini, const QString &name = QString());

// What the user is asked and told while keeping named sets; the settings dialog answers.
struct TParamSetPrompts {
    std::function<void(const QString &)> Warning;
    std::function<void(const QString &)> Information;
    std::function<bool(const QString &)> Confirm;  // Yes → true
};
// Texts, exactly as shown.
QString ParamSetNameMissingText();                     // "Введите название набора параметров"
QString ParamSetReplaceQuestion(const QString &name);  // Набор параметров "x" уже существует. Заменить?
QString ParamSetSavedText(const QString &name);        // Набор параметров "x" сохранен
QString ParamSetDeleteQuestion(const QString &name);   // Удалить набор параметров "x"?

// "Save as named set" with the name from the set-name box. True when saved; the refreshed
// list is returned through `list` when given.
bool SaveNamedParamSet(TIniFile &ini, const QString &nameText, const TParamSetPrompts &prompts,
                       TParamSetList *list = nullptr);
// "Delete named set". True when deleted.
bool DeleteNamedParamSet(TIniFile &ini, const QString &nameText, const TParamSetPrompts &prompts,
                         TParamSetList *list = nullptr);
// A set chosen from the phones window's menu: becomes current and is loaded into the model.
void SelectParamSetFromMenu(TIniFile &ini, const QString &name);
