// Fuzz target: the text helpers on arbitrary page bytes and markers.
#include "BalanceParser_Common.h"
#include "Errors.h"
#include "Win1251.h"
#include <cstddef>
#include <cstdint>

// There is no size check because every part is read through value(). Empty input gives an empty
// page and two empty markers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // "\x01" splits the input into page, start marker and end marker
    const QList<QByteArray> parts = bytes.split('\x01');
    const QString page = FromCp1251(parts.value(0));
    const QString start = FromCp1251(parts.value(1));
    const QString end = FromCp1251(parts.value(2));
    // Every helper runs on the same inputs, and a VlError from any one of them skips all the
    // helpers after it.
    try {
        (void)RemoveTags(page);
        (void)HtmlToStr(page);
        (void)GetStringParam(page, start, end, QStringLiteral("d"));
        (void)GetStringParam2(page, start, end);
        (void)GetSingleParam(page, start, end, 0);
        (void)GetIntegerParam(page, start, end, 0);
        (void)CutBetween(page, start, end);
        (void)StrToMoneyDef(page, Money());
        (void)GetXmlTagValue(page, start);
        // a and b are shared, so each of the three minute helpers starts from whatever the one
        // before left in them.
        qint32 a = 0, b = 0;
        ParseHmsToMinutes(page, a, b);
        // The markers are also fed in as standalone text, so each input part reaches more than one
        // helper.
        ParseClockToMinutes(start, a, b);
        SplitMinSec(end, a, b);
        (void)MinSecToMinutes(page);
    } catch (const VlError &) {
    }
    return 0;
}
