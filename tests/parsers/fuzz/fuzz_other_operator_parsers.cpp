// Fuzz target: the page parsers of the other operators on arbitrary pages. The first byte
// picks the parser; "\x01" splits the rest into loaded pages (the page-list members), and
// for the LANBilling reader the last part is the contract number.
#include "BalanceParser_AltPh.h"
#include "BalanceParser_Emkah.h"
#include "BalanceParser_Kyivstar.h"
#include "BalanceParser_LanB.h"
#include "BalanceParser_MGTS.h"
#include "BalanceParser_Motiv.h"
#include "BalanceParser_MtsAlania.h"
#include "BalanceParser_SKYPE.h"
#include "BalanceParser_ShupkarXML.h"
#include "BalanceParser_SonetXml.h"
#include "BalanceParser_TMobile.h"
#include "BalanceParser_Tatarstan.h"
#include "BalanceParser_Tele2.h"
#include "BalanceParser_UTEL.h"
#include "BalanceParser_Velcom.h"
#include "BalanceParser_YarGSM.h"
#include "Errors.h"
#include "Win1251.h"
#include <cstddef>
#include <cstdint>

namespace {
using TextFn = void (*)(const QString &, TIssa &);
using PagesFn = void (*)(const QStringList &, TIssa &);
// Selector values 0 to 7 reach these members, and each gets the whole decoded remainder as one
// unsplit text.
const TextFn kText[] = {
    ParseBalance_TMobile,    ParseBalance_MtsAlania,  ParseBalance_AltPh,    ParseBalance_EmkahXml,
    ParseBalance_ShupkarXml, ParseBalance_YarGSM,     ParseBalans_Tatarstan, ParseBalance_SonetXml,
};
// Selector values 8 to 15 reach these members, and each gets the remainder split into pages.
const PagesFn kPages[] = {
    ParseBalance_Motiv, ParseBalance_MGTS,     ParseBalance_SKYPE,    ParseBalance_Tele2,
    ParseBalance_UTEL,  ParseBalance_Velcom,   ParseBalance_Kyivstar, ParseBalance_LanBOld,
};
constexpr int kTextCount = int(sizeof(kText) / sizeof(kText[0]));
constexpr int kPagesCount = int(sizeof(kPages) / sizeof(kPages[0]));
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The modulus is 17, so every first byte reaches a parser, with 16 meaning the LANBilling
    // reader; for example, byte 33 gives 33 % 17 = 16.
    const int pick = data[0] % (kTextCount + kPagesCount + 1);
    // The split is done after decoding on U+0001, because Windows-1251 maps byte 0x01 to that
    // character unchanged.
    const QString text = FromCp1251(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    TIssa r;
    try {
        if (pick < kTextCount) {
            kText[pick](text, r);
        } else if (pick < kTextCount + kPagesCount) {
            kPages[pick - kTextCount](text.split(u'\x01'), r);
        } else {
            QStringList parts = text.split(u'\x01');
            // A single part stays a page and gets an empty contract. With more parts the last one
            // is removed and becomes the contract, so "a\x01b\x01c" gives pages {a, b} and
            // contract "c".
            const QString contract = parts.size() > 1 ? parts.takeLast() : QString();
            ParseBalance_LanB(parts, contract, r);
        }
    } catch (const VlError &) {
    }
    return 0;
}
