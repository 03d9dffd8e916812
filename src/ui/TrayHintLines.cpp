#include "TrayHintLines.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "common.h"

using namespace Qt::StringLiterals;

void TPhonesInfo::Clear() {
    // Resets all 200 lines, so every Value is empty again and UsedCount drops to 0.
    for (TPhoneInfo &l : m_lines) l = TPhoneInfo();
}

int TPhonesInfo::UsedCount(int limit) const {
    // The limit is clamped to 0 … 200, so a negative limit counts nothing and a larger one stops
    // at the array's end.
    const int n = qBound(0, limit, Count);
    for (int i = 0; i < n; ++i)
        if (m_lines[size_t(i)].Value.isEmpty()) return i;
    return n;
}

QString HintKindText(quint8 kind) {
    switch (kind) {
    case HintKindSpend: return u"изр."_s;
    case HintKindMinutes: return u"мин."_s;
    case HintKindInternet: return u"инт."_s;
    default: return QString();
    }
}

QString HintValueText(double value, int decimals) {
    QString s = FormatFloat(value, decimals < 0 ? 4 : decimals);
    // Only the automatic mode trims zeros, for example 12.5000 → "12.5" and 7.0000 → "7".
    if (decimals < 0) s = TrimTrailingZeros(s);
    // Catches a small negative figure that rounds to nothing, for example −0.00001 → "-0.0000" →
    // "-0". This only matches once the decimals are gone (automatic mode or 0 decimals); a fixed
    // "-0.00" is left as it is.
    if (s == u"-0"_s) s = u"0"_s;
    return GroupThousands(s);
}

QString HintValueText(Money value, int decimals) {
    QString s = value.ToString(decimals < 0 ? 4 : decimals);
    if (decimals < 0) s = TrimTrailingZeros(s);
    if (s == u"-0"_s) s = u"0"_s;
    return GroupThousands(s);
}

void FillPhonesInfo(TPhonesInfo &lines, int maxLines, int decimals) {
    Guarded(u"TfrmMain.SetInfoTrayTip"_s, [&] {
        lines.Clear();
        int k = 0;
        // Stops at 200 lines even when more slots are monitored.
        for (int slot = 1; slot <= PhoneSlotCount && k < TPhonesInfo::Count; ++slot) {
            if (!PhonePointer(slot).Monitor) continue;
            ++k;
            const TIssa &r = IssaArray(slot);
            TPhoneInfo &line = lines[k];
            line.Name = PhoneAliasEx(slot);
            line.Kind = PhonePointer(slot).ExSetup.ShowInBallon;
            switch (line.Kind) {
            case HintKindMinutes: line.Value = HintValueText(double(r.Min), decimals); break;
            case HintKindSpend: line.Value = HintValueText(r.SpendBalance, decimals); break;
            case HintKindInternet: line.Value = HintValueText(r.Internet, decimals); break;
            // Balance and any unknown kind both show the balance.
            default: line.Value = HintValueText(r.Balance, decimals); break;
            }
            // The marked colours only apply to a balance line; other kinds only show success or
            // failure.
            if (line.Kind == HintKindBalance && NeedMarkBalance(slot))
                line.Color = r.Success ? HintColorMarked : HintColorMarkedFailed;
            else
                line.Color = r.Success ? HintColorNormal : HintColorFailed;
            // Checked after the line is filled, so maxLines ≤ 0 still yields one line.
            if (k >= maxLines) break;
        }
    });
}

QStringList PhonesInfoTextLines(const TPhonesInfo &lines, int maxLines) {
    QStringList out;
    const int n = lines.UsedCount(maxLines);
    for (int i = 1; i <= n; ++i) {
        const TPhoneInfo &l = lines[i];
        // A balance line has no type word, so it ends at the value.
        QString s = l.Name.trimmed() + u": "_s + l.Value.trimmed();
        const QString kind = HintKindText(l.Kind);
        if (!kind.isEmpty()) s += u' ' + kind;
        out << s;
    }
    return out;
}
