// Fuzz target: every Beeline and Skylink page parser on arbitrary pages. The first byte picks
// the member (and, with its top bit, the services page's address); "\x01" splits the rest into
// the request's pages, the last being the current one.
#include "BalanceParser_Bee.h"
#include "BalanceParser_BeeCorp.h"
#include "BalanceParser_BeeNewLK.h"
#include "BalanceParser_NewBee.h"
#include "BalanceParser_SkyE.h"
#include "BalanceParser_SkyKr.h"
#include "BalanceParser_SkyLink.h"
#include "BalanceParser_SkyM.h"
#include "BalanceParser_SkyP2.h"
#include "BalanceParser_SkyP3.h"
#include "BalanceParser_SkylinkSpb.h"
#include "Errors.h"
#include "Win1251.h"
#include <cstddef>
#include <cstdint>

namespace {
using TextFn = void (*)(const QString &, TIssa &);
using PagesFn = void (*)(const QStringList &, TIssa &);
// Order fixes the selector: first bytes 0 to 10 (top bit ignored) reach these eleven members in
// turn, and each gets only the last page as its text.
const TextFn kText[] = {ParseBalans_Bee,         ParseBalans_BeeNew1,    ParseBalans_BeeNew2,   ParseMinutes_BeeNew2,
                        ParseContract_NewBee,    ParseServices_NewBee,   ParseBalance_SkylinkXml, ParseBalance_SkylinkSpb,
                        ParseBalance_SkyPoint,   ParseSkyMMinutes,       ParseBalance_SkyKr};
// Selector values 11 to 15 reach these five members, and each gets the whole page list.
const PagesFn kPages[] = {ParseBalance_BeeCorp, ParseBalance_BeeNewLK, ParseBalance_SkyM, ParseBalance_SkyP2,
                          ParseBalance_SkyP3};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // With the top bit masked off the selector runs 0 to 127. Value 16 is the one for
    // ParseBalans_BeeNew3, and 17 to 127 all reach the cost and minute helpers, so the first bytes
    // 0x10 and 0x90 are the only ones that make the address matter.
    const int pick = data[0] & 0x7f;
    const QString address = (data[0] & 0x80) ? QStringLiteral("https://u.test/VIPLoadPrepaidCtnServiceManagementAction.do")
                                             : QStringLiteral("https://u.test/VIPLoadPrepaidCtnFinancialInfoAction.do");
    // The empty input returned above, so size - 1 cannot wrap.
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QStringList pages;
    // Splitting always yields at least one part, even for an empty remainder, so pages.last()
    // below is always valid.
    for (const QByteArray &part : bytes.split('\x01')) pages << FromCp1251(part);
    TIssa r;
    // The record holds the same pages, so members that read r.Pages see the input too.
    r.Pages = pages;
    try {
        const int nText = int(sizeof(kText) / sizeof(kText[0]));
        const int nPages = int(sizeof(kPages) / sizeof(kPages[0]));
        if (pick < nText) {
            kText[pick](pages.last(), r);
        } else if (pick < nText + nPages) {
            kPages[pick - nText](pages, r);
        } else if (pick == nText + nPages) {
            ParseBalans_BeeNew3(pages, address, r);
        } else {
            // The outputs are thrown away; only that the calls run to completion counts.
            double a = 0, b = 0;
            ParseCosts_NewBee(pages.last(), a, b);
            qint32 m = 0, s = 0;
            ParseMinutesPair(pages.last(), m, s);
        }
    } catch (const VlError &) {
    }
    return 0;
}
