// Fuzz target: the MTS page parser on arbitrary pages. The first byte picks the current
// page's address (a services page or not); "\x01" splits the rest into loaded pages.
#include "BalanceParser_MtsLkAndIp.h"
#include "Errors.h"
#include "Win1251.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    static const QString urls[] = {
        QStringLiteral("https://ihelper.mts.ru/selfcare//product-2-view.aspx"),
        QStringLiteral("https://ihelper.mts.by/selfcare/account-status.aspx"),
        QStringLiteral("https://login.mts.ru/profile/header"),
        QString(),
    };
    const QString url = urls[data[0] % 4];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QStringList pages;
    for (const QByteArray &page : bytes.split('\x01')) pages << FromCp1251(page);
    TIssa r;
    try {
        ParseBalans_Mts(pages, url, r);
    } catch (const VlError &e) {
        // The parser's own failures (a match past the engine's limits) carry its prefix.
        if (!e.Message().startsWith(QStringLiteral("BalanceParser_Mts.ParseBalans_Mts -- > "))) __builtin_trap();
    }
    return 0;
}
