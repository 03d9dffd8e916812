#pragma once
// The phone lines of the tray hint: filled from the results after every run, drawn by the
// hint window and, on desktops whose tray has no hover, written into the icon's tooltip.
#include "MyTypes.h"
#include <QString>
#include <QStringList>
#include <array>

// Kind of the figure of a line (the phone's ShowInBallon).
enum : quint8 { HintKindBalance = 0, HintKindSpend = 1, HintKindMinutes = 2, HintKindInternet = 3 };

struct TPhoneInfo {
    QString Name;        // the phone's label
    QString Value;       // the figure's text; an empty value ends the list
    quint8 Kind = 0;     // HintKind…
    quint32 Color = 0;   // 0x00BBGGRR
};

// Colours of the lines.
constexpr quint32 HintColorNormal = 0x000000;
constexpr quint32 HintColorFailed = 0x808080;
constexpr quint32 HintColorMarked = 0x0000FF;
constexpr quint32 HintColorMarkedFailed = 0x6E6EFA;

// 200 lines numbered 1 … 200.
class TPhonesInfo {
public:
    static constexpr int Count = 200;
    TPhoneInfo &operator[](int n) { return m_lines[size_t(n - 1)]; }
    const TPhoneInfo &operator[](int n) const { return m_lines[size_t(n - 1)]; }
    void Clear();
    // Lines 1 … up to `limit` before the first empty value.
    int UsedCount(int limit = Count) const;
private:
    std::array<TPhoneInfo, Count> m_lines;
};

// The type word of a kind: "" (balance), "изр.", "мин.", "инт.".
QString HintKindText(quint8 kind);

// A figure's text in the hint: decimals -1 (automatic) gives four decimals with trailing
// zeros and then a trailing "." removed; else 0, 2 or 4 decimals. "." is the decimal
// separator; thousands are grouped with a no-break space.
QString HintValueText(double value, int decimals);
QString HintValueText(Money value, int decimals);

// Refills the lines from the monitored phones in slot order: name PhoneAliasEx, figure of
// the phone's ShowInBallon kind, colour by the balance mark and the last request's success.
// Stops after line `maxLines` (at least one line is filled when any phone is monitored).
// Raises "TfrmMain.SetInfoTrayTip -- > …".
void FillPhonesInfo(TPhonesInfo &lines, int maxLines, int decimals);

// One text line per used line ("name: value" plus " изр." etc.), for a tooltip.
QStringList PhonesInfoTextLines(const TPhonesInfo &lines, int maxLines);
