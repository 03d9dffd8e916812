#pragma once
// What the tray icon shows: the phone whose figure is drawn, the figure itself, its text,
// colour and font, and the icon's tip. No widgets here; the renderer and the tray icon
// wrapper take these decisions as they are.
#include "MyTypes.h"
#include <QColor>
#include <QString>

// The figure kind of the tray icon ([Phones] "rbTrayShowMinutes", "rbTrayShowSpendBalance",
// "rbTrayShowInternet"; none of them: the balance).
enum class TTrayKind { Balance, SpendBalance, Minutes, Internet };
TTrayKind TrayKind();

// The tip shown over the icon keeps at most this many characters.
constexpr int TrayTipLimit = 64;
QString TrayTipText(const QString &text);

// The slot whose figure the icon shows after a run, or NotSet for the base picture:
// the first monitored phone with TrayShow; else, with [Phones] "rbTrayShowMinimal", the
// holder of the smallest figure of the chosen kind over the monitored phones that are not
// IgnoreForMinBalanceInTray (minutes and Internet ignore zero values; ties keep the
// earlier slot). Raises "TrayIcon.ChangeTrayPhoneInfo -- > …".
int ChooseTraySlot();

// The figure of a slot for a kind: balance, spent amount and Internet above 999 or below
// -999 are shown in thousands (divided by 1000); minutes never are.
struct TTrayFigure {
    double Value = 0;
    bool InThousands = false;
};
TTrayFigure TrayFigure(int slot, TTrayKind kind);

// The number's text: above 10 or below -9 without decimals, otherwise one decimal; every
// ".0" is then removed (5 → "5", 3.5 → "3.5", 12.4 → "12", 1.2345 → "1.2").
QString TrayNumberText(double value);

// Everything the renderer needs for a slot's number icon.
struct TTrayIconParams {
    quint32 Color = 0;      // 0x00BBGGRR or a system colour of the settings files
    bool Bold = false;
    int FontSize = 0;       // 0: automatic
    bool InThousands = false;
    QString FontName;
    double Value = 0;
    bool Marked = false;    // the balance is marked: Color is the highlight colour
};
// From [Tray Icon Params] (the settings model's "sbTray_NormalColor", "sbTray_SelectColor",
// "cbTray_FontBold", "cbTray_FontAutoSize", "cbTray_FontSize", "cbTray_FontName") and the
// balance mark of the slot. Raises "TrayIcon.ShowTrayIcon -- > …".
TTrayIconParams TrayIconParams(int slot);

// A colour of the settings files (0x00BBGGRR, or $FF0000nn for a system colour) as a
// QColor; system colours take the desktop's palette where it has one.
QColor ColorRefToQColor(quint32 color);
