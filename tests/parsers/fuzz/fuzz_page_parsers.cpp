// Fuzz target: every Megafon page parser and the custom operator rules on arbitrary pages.
#include "BalanceParser_Custom.h"
#include "BalanceParser_IFon.h"
#include "BalanceParser_IFon_2.h"
#include "BalanceParser_MegafonCentr.h"
#include "BalanceParser_MegafonCentrSever.h"
#include "BalanceParser_MegafonCentrYug.h"
#include "BalanceParser_MegafonCentr_XML.h"
#include "BalanceParser_MegafonDV.h"
#include "BalanceParser_MegafonDV_XML.h"
#include "BalanceParser_MegafonKV.h"
#include "BalanceParser_MegafonLight.h"
#include "BalanceParser_MegafonNewLK.h"
#include "BalanceParser_MegafonPV.h"
#include "BalanceParser_MegafonSZ.h"
#include "BalanceParser_MegafonSib.h"
#include "BalanceParser_MegafonSib_XML.h"
#include "BalanceParser_MegafonUral.h"
#include "BalanceParser_MegafonVolga.h"
#include "BalanceParser_MegafonVolga_XML.h"
#include "BalanceParser_MegafonXML.h"
#include "BalanceParser_MegafonXML2.h"
#include "Errors.h"
#include "Win1251.h"
#include <cstddef>
#include <cstdint>

namespace {
using Fn = void (*)(const QString &, TIssa &);
// These are selector values 0 to 18; n below is 19.
const Fn kParsers[] = {
    ParseBalance_MegafonXml,      ParseBalance_MegafonXml2,     ParseBalans_MegafonLight,
    ParseBalance_IFon,            ParseBalance_IFon_2,          ParseBalance_MegafonSib,
    ParseBalance_MegafonVolgaXml, ParseBalance_MegafonVolga,    ParseBalance_MegafonDV,
    ParseBalance_MegafonDVXml,    ParseBalance_MegafonPV,       ParseBalance_MegafonCentr,
    ParseBalance_MegafonCentrSSever, ParseBalance_MegafonCentrYug, ParseBalance_MegafonKV,
    ParseBalance_MegafonUral,     ParseBalance_MegafonSZ,       ParseBalance_MegafonSibXml,
    ParseBalance_MegafonCentrXml,
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The whole first byte is the selector with no mask or modulus. Value 19 reaches the
    // multi-page member, and 20 to 255 all reach the custom rules.
    const int pick = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TIssa r;
    try {
        const int n = int(sizeof(kParsers) / sizeof(kParsers[0]));
        if (pick < n) {
            kParsers[pick](FromCp1251(bytes), r);
        } else if (pick == n) {
            ParseBalance_MegafonNewLK(FromCp1251(bytes).split(u'\x01'), r);
        } else {
            // "\x01" splits the input into page, markers and an expression
            const QList<QByteArray> parts = bytes.split('\x01');
            TCustomOperator op;
            // The balance rule always uses the before/after markers, while the free-text rule
            // always uses the regular expression.
            op.Balance.Enabled = true;
            op.Balance.StrBefore = FromCp1251(parts.value(1));
            op.Balance.StrAfter = FromCp1251(parts.value(2));
            op.AnyStr.Enabled = true;
            op.AnyStr.UseRegExpr = true;
            op.AnyStr.RegExpr = FromCp1251(parts.value(3));
            // The minutes rule is copied from the balance rule first, and then its mode and
            // expression are overwritten. Reversing these steps would lose the overrides.
            op.Minutes = op.Balance;
            // An even selector keeps the minutes rule on markers, and an odd one switches it to
            // the expression.
            op.Minutes.UseRegExpr = pick & 1;
            op.Minutes.RegExpr = op.AnyStr.RegExpr;
            ParseBalance_Custom(FromCp1251(parts.value(0)), r, op);
        }
    } catch (const VlError &) {
    }
    return 0;
}
