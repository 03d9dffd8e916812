/*
 * Decides what the tray icon shows, from the settings model and the per-slot results.
 * ChooseTraySlot picks the slot. TrayFigure reduces its figure of the configured kind, scaling it
 * to thousands when large, and TrayNumberText formats the number. TrayIconParams bundles figure,
 * colour and font for the renderer. ColorRefToQColor turns stored colour values into QColor,
 * mapping system colours onto the running desktop's palette. The work that can fail runs under
 * Guarded with the names that start its error messages.
 */
#include "TrayValue.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include <QGuiApplication>
#include <QPalette>
#include <limits>

using namespace Qt::StringLiterals;

TTrayKind TrayKind() {
    const TSetupModel &s = Setup();
    // The radio options are tested in this order; when none is checked the balance is used.
    if (s.Checked(TSetting::rbTrayShowMinutes)) return TTrayKind::Minutes;
    if (s.Checked(TSetting::rbTrayShowSpendBalance)) return TTrayKind::SpendBalance;
    if (s.Checked(TSetting::rbTrayShowInternet)) return TTrayKind::Internet;
    return TTrayKind::Balance;
}

// Cuts to the first 64 characters, without adding any ellipsis.
QString TrayTipText(const QString &text) { return text.left(TrayTipLimit); }

int ChooseTraySlot() {
    return Guarded(u"TrayIcon.ChangeTrayPhoneInfo"_s, []() -> int {
        int balanceSlot = NotSet, spendSlot = NotSet, minSlot = NotSet, internetSlot = NotSet;
        // The largest raw amount is the start value, so the first counted phone always becomes the
        // minimum.
        Money minBalance = Money::FromRaw(std::numeric_limits<qint64>::max());
        Money minSpend = minBalance;
        qint32 minMinutes = std::numeric_limits<qint32>::max();
        double minInternet = std::numeric_limits<double>::max();
        for (int slot = 1; slot <= PhoneSlotCount; ++slot) {
            const TPhonePointer &p = PhonePointer(slot);
            if (!p.Monitor) continue;
            if (!p.ExSetup.IgnoreForMinBalanceInTray) {
                const TIssa &r = IssaArray(slot);
                if (r.Balance < minBalance) { minBalance = r.Balance; balanceSlot = slot; }
                if (r.SpendBalance < minSpend) { minSpend = r.SpendBalance; spendSlot = slot; }
                // Zero minutes and zero Internet count as "no figure" and never win; balances do
                // count when zero.
                if (r.Min != 0 && r.Min < minMinutes) { minMinutes = r.Min; minSlot = slot; }
                if (r.Internet != 0 && r.Internet < minInternet) { minInternet = r.Internet; internetSlot = slot; }
            }
            // The minima are updated before this test, but the first phone with TrayShow returns
            // at once, so the later slots are not scanned.
            if (p.TrayShow) return slot;
        }
        // Without the "minimal" option and without a TrayShow phone, the icon keeps its base
        // picture. With the option but no qualifying phone, the chosen slot also stays NotSet.
        if (!Setup().Checked(TSetting::rbTrayShowMinimal)) return NotSet;
        switch (TrayKind()) {
        case TTrayKind::Balance: return balanceSlot;
        case TTrayKind::SpendBalance: return spendSlot;
        case TTrayKind::Minutes: return minSlot;
        case TTrayKind::Internet: return internetSlot;
        }
        return NotSet;
    });
}

namespace {
constexpr Money kThousandLimit = Money::FromUnits(999);

TTrayFigure MoneyFigure(Money m) {
    // The bounds are exclusive: exactly ±999 stays as it is, while 1500 becomes 1.5 with
    // InThousands set. The division rounds halves to even on the raw value.
    if (m > kThousandLimit || m < -kThousandLimit)
        return {Money::FromRaw(DivRoundHalfEven(m.v, 1000)).ToDouble(), true};
    return {m.ToDouble(), false};
}
}  // namespace

TTrayFigure TrayFigure(int slot, TTrayKind kind) {
    const TIssa &r = IssaArray(slot);
    switch (kind) {
    case TTrayKind::Minutes: return {double(r.Min), false};
    case TTrayKind::Balance: return MoneyFigure(r.Balance);
    case TTrayKind::SpendBalance: return MoneyFigure(r.SpendBalance);
    case TTrayKind::Internet:
        // Same ±999 rule as the amounts, but a plain division with no rounding.
        if (r.Internet > 999 || r.Internet < -999) return {r.Internet / 1000.0, true};
        return {r.Internet, false};
    }
    return {};
}

QString TrayNumberText(double value) {
    // Exactly 10 and −9 still take one decimal, for example 10 → "10.0" → "10".
    QString text = (value > 10 || value < -9) ? QString::number(value, 'f', 0) : QString::number(value, 'f', 1);
    // With one decimal only a trailing ".0" can occur, so whole values lose their decimal point.
    text.remove(u".0"_s);
    return text;
}

TTrayIconParams TrayIconParams(int slot) {
    return Guarded(u"TrayIcon.ShowTrayIcon"_s, [slot] {
        const TSetupModel &s = Setup();
        TTrayIconParams p;
        p.Marked = NeedMarkBalance(slot);
        p.Color = p.Marked ? s.Color(TSetting::sbTray_SelectColor) : s.Color(TSetting::sbTray_NormalColor);
        p.Bold = s.Checked(TSetting::cbTray_FontBold);
        // 0 tells the renderer to size the font itself.
        p.FontSize = s.Checked(TSetting::cbTray_FontAutoSize) ? 0 : s.Int(TSetting::cbTray_FontSize);
        p.FontName = s.Text(TSetting::cbTray_FontName);
        const TTrayFigure f = TrayFigure(slot, TrayKind());
        p.Value = f.Value;
        p.InThousands = f.InThousands;
        return p;
    });
}

QColor ColorRefToQColor(quint32 color) {
    // A high byte of FF marks a system colour, whose index sits in the low byte.
    if ((color & 0xFF000000u) == 0xFF000000u) {
        // System colours: the nearest role of the desktop's palette.
        const QPalette pal = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette();
        switch (color & 0xFFu) {
        case 0x18: return pal.color(QPalette::ToolTipBase);   // clInfoBk
        case 0x17: return pal.color(QPalette::ToolTipText);   // clInfoText
        case 0x05: return pal.color(QPalette::Base);          // clWindow
        case 0x08: return pal.color(QPalette::WindowText);    // clWindowText
        case 0x0F: return pal.color(QPalette::Button);        // clBtnFace
        case 0x12: return pal.color(QPalette::ButtonText);    // clBtnText
        case 0x0D: return pal.color(QPalette::Highlight);     // clHighlight
        case 0x0E: return pal.color(QPalette::HighlightedText);
        case 0x11: return pal.color(QPalette::PlaceholderText);  // clGrayText
        default: return pal.color(QPalette::WindowText);
        }
    }
    if (color == 0x1FFFFFFFu || color == 0x20000000u) return QColor(Qt::black);  // clNone, clDefault
    // Low byte is red, then green, then blue; for example 0x0000FF gives pure red.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}
