/*
 * Maps each result kind to its parser and completes a request on the phone's record. BuildTable
 * turns a fixed row list into a map keyed by kind. BuiltInTable keeps that map unchanged, while
 * Table holds a copy whose parsers SetKindParser may replace and which FindKindParser,
 * KindsWithParser and RunKindParser read. RunKindParser marks the record failed when its parser is
 * empty or throws. FinishProcessDocument then stamps the record, decides success, corrects the
 * balance with exact 128-bit arithmetic, applies the zero-balance rule, saves the history row, and
 * on failure puts back the saved figures with the new error. RunActionAndFinish runs an action
 * before that completion, and the action's error wins over the completion's.
 */
#include "ResultCompletion.h"
#include "BalanceParser_AltPh.h"
#include "BalanceParser_Bee.h"
#include "BalanceParser_BeeCorp.h"
#include "BalanceParser_BeeNewLK.h"
#include "BalanceParser_Custom.h"
#include "BalanceParser_Emkah.h"
#include "BalanceParser_IFon.h"
#include "BalanceParser_IFon_2.h"
#include "BalanceParser_IssaPlugin.h"
#include "BalanceParser_Kyivstar.h"
#include "BalanceParser_LanB.h"
#include "BalanceParser_MGTS.h"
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
#include "BalanceParser_Motiv.h"
#include "BalanceParser_MtsAlania.h"
#include "BalanceParser_MtsLkAndIp.h"
#include "BalanceParser_NewBee.h"
#include "BalanceParser_SKYPE.h"
#include "BalanceParser_ShupkarXML.h"
#include "BalanceParser_SkyE.h"
#include "BalanceParser_SkyKr.h"
#include "BalanceParser_SkyLink.h"
#include "BalanceParser_SkyM.h"
#include "BalanceParser_SkyP2.h"
#include "BalanceParser_SkyP3.h"
#include "BalanceParser_SkylinkSpb.h"
#include "BalanceParser_SonetXml.h"
#include "BalanceParser_TMobile.h"
#include "BalanceParser_Tatarstan.h"
#include "BalanceParser_Tele2.h"
#include "BalanceParser_UTEL.h"
#include "BalanceParser_Velcom.h"
#include "BalanceParser_YarGSM.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "StoreMDB.h"
#include "WhatKindOfFile.h"
#include <QHash>
#include <cmath>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

using I = TParserInput;

// A parser over the parse text.
TKindParserFn OnText(void (*fn)(const QString &, TIssa &)) {
    // The lambda captures only the function pointer, and the parser reads the parse text straight
    // from the inputs.
    return [fn](const TParseInputs &in, TIssa &r) { fn(in.ParseText, r); };
}

// A parser over the phone's page list (a copy: the parser writes the record that holds it).
TKindParserFn OnPages(void (*fn)(const QStringList &, TIssa &)) {
    // The parser is given a copy of the page list: it writes the same record whose Pages it is
    // reading.
    return [fn](const TParseInputs &, TIssa &r) {
        const QStringList pages = r.Pages;
        fn(pages, r);
    };
}

// The MTS parser over the phone's stored pages and the current page's address.
TKindParserFn MtsPages() {
    // Kinds 6, 7, 65 and 66 share this MTS parser, which is given the record's own page list and
    // the current page's address.
    return [](const TParseInputs &in, TIssa &r) { ParseBalans_Mts(r.Pages, in.PageUrl, r); };
}

// One row of the static list; Module and Operation are C strings that become QStrings when the
// table is built.
struct TTableRow {
    int Kind;
    const char *Module;
    const char *Operation;
    TParserInput Input;
    TKindParserFn Run;
};

// The parser of every result kind. A row without a function names a parser that is not
// part of this build yet.
std::map<int, TKindParser> BuildTable() {
    // Kinds have gaps (15 to 17, 19 and more have no row), so FindKindParser returns nullptr for
    // them and RunKindParser throws. Some parsers serve more than one kind, such as kinds 42 and
    // 44, or 35 and 36, which differ only in the text they read.
    const TTableRow rows[] = {
        {1, "BalanceParser_TMobile", "ParseBalance_TMobile", I::Text, OnText(&ParseBalance_TMobile)},
        {2, "BalanceParser_Motiv", "ParseBalance_Motiv", I::Pages, OnPages(&ParseBalance_Motiv)},
        {3, "BalanceParser_MtsAlania", "ParseBalance_MtsAlania", I::Text, OnText(&ParseBalance_MtsAlania)},
        {4, "BalanceParser_MGTS", "ParseBalance_MGTS", I::Pages, OnPages(&ParseBalance_MGTS)},
        {5, "BalanceParser_SKYPE", "ParseBalance_SKYPE", I::Pages, OnPages(&ParseBalance_SKYPE)},
        {6, "BalanceParser_MtsLkAndIp", "ParseBalans_Mts", I::PagesAndUrl, MtsPages()},
        {7, "BalanceParser_MtsLkAndIp", "ParseBalans_Mts", I::PagesAndUrl, MtsPages()},
        {8, "BalanceParser_BeeCorp", "ParseBalance_BeeCorp", I::Pages, OnPages(&ParseBalance_BeeCorp)},
        {9, "BalanceParser_BeeNewLK", "ParseBalance_BeeNewLK", I::Pages, OnPages(&ParseBalance_BeeNewLK)},
        {10, "BalanceParser_Tele2", "ParseBalance_Tele2", I::Pages, OnPages(&ParseBalance_Tele2)},
        {11, "BalanceParser_UTEL", "ParseBalance_UTEL", I::Pages, OnPages(&ParseBalance_UTEL)},
        {12, "BalanceParser_Velcom", "ParseBalance_Velcom", I::Pages, OnPages(&ParseBalance_Velcom)},
        {13, "BalanceParser_SkyP2", "ParseBalance_SkyP2", I::Pages, OnPages(&ParseBalance_SkyP2)},
        {14, "BalanceParser_SkyP3", "ParseBalance_SkyP3", I::Pages, OnPages(&ParseBalance_SkyP3)},
        {18, "BalanceParser_MegafonLight", "ParseBalans_MegafonLight", I::Source,
         [](const TParseInputs &in, TIssa &r) { ParseBalans_MegafonLight(in.SourceText, r); }},
        {20, "BalanceParser_SkyM", "ParseBalance_SkyM", I::Pages, OnPages(&ParseBalance_SkyM)},
        {21, "BalanceParser_LanB", "ParseBalance_LanB", I::PagesAndAlias,
         [](const TParseInputs &in, TIssa &r) {
             // The page list is copied here for the same reason as in OnPages.
             const QStringList pages = r.Pages;
             ParseBalance_LanB(pages, in.Alias, r);  // the alias holds the contract number
         }},
        {22, "BalanceParser_Custom", "ParseBalance_Custom", I::TextAndCustom,
         [](const TParseInputs &in, TIssa &r) { ParseBalance_Custom(in.ParseText, r, in.CustomOperator); }},
        {24, "BalanceParser_IssaPlugin", "ParseBalance_IssaPlugin", I::Text, OnText(&ParseBalance_IssaPlugin)},
        {30, "BalanceParser_MegafonKV", "ParseBalance_MegafonKV", I::Text, OnText(&ParseBalance_MegafonKV)},
        {31, "BalanceParser_SkyE", "ParseBalance_SkyPoint", I::Text, OnText(&ParseBalance_SkyPoint)},
        {32, "BalanceParser_AltPh", "ParseBalance_AltPh", I::Text, OnText(&ParseBalance_AltPh)},
        {34, "BalanceParser_MegafonXML2", "ParseBalance_MegafonXml2", I::Text, OnText(&ParseBalance_MegafonXml2)},
        {35, "BalanceParser_MegafonXML", "ParseBalance_MegafonXml", I::Second,
         [](const TParseInputs &in, TIssa &r) { ParseBalance_MegafonXml(in.SecondText, r); }},
        {36, "BalanceParser_MegafonXML", "ParseBalance_MegafonXml", I::Text, OnText(&ParseBalance_MegafonXml)},
        {38, "BalanceParser_MegafonNewLK", "ParseBalance_MegafonNewLK", I::Pages,
         [](const TParseInputs &, TIssa &r) {
             // The page list is copied because the parser writes the record that holds it.
             const QStringList pages = r.Pages;
             ParseBalance_MegafonNewLK(pages, r);
         }},
        {39, "BalanceParser_MegafonSib", "ParseBalance_MegafonSib", I::Text, OnText(&ParseBalance_MegafonSib)},
        {40, "BalanceParser_MegafonDV", "ParseBalance_MegafonDV", I::Text, OnText(&ParseBalance_MegafonDV)},
        {41, "BalanceParser_MegafonDV_XML", "ParseBalance_MegafonDVXml", I::Text, OnText(&ParseBalance_MegafonDVXml)},
        {42, "BalanceParser_MegafonVolga_XML", "ParseBalance_MegafonVolgaXml", I::Text,
         OnText(&ParseBalance_MegafonVolgaXml)},
        {43, "BalanceParser_MegafonVolga", "ParseBalance_MegafonVolga", I::Text, OnText(&ParseBalance_MegafonVolga)},
        {44, "BalanceParser_MegafonVolga_XML", "ParseBalance_MegafonVolgaXml", I::Text,
         OnText(&ParseBalance_MegafonVolgaXml)},
        {45, "BalanceParser_MegafonUral", "ParseBalance_MegafonUral", I::Text, OnText(&ParseBalance_MegafonUral)},
        {46, "BalanceParser_MegafonSZ", "ParseBalance_MegafonSZ", I::Text, OnText(&ParseBalance_MegafonSZ)},
        {47, "BalanceParser_MegafonSib_XML", "ParseBalance_MegafonSibXml", I::Text, OnText(&ParseBalance_MegafonSibXml)},
        {48, "BalanceParser_MegafonCentr_XML", "ParseBalance_MegafonCentrXml", I::Text,
         OnText(&ParseBalance_MegafonCentrXml)},
        {49, "BalanceParser_MegafonPV", "ParseBalance_MegafonPV", I::Text, OnText(&ParseBalance_MegafonPV)},
        {50, "BalanceParser_MegafonCentr", "ParseBalance_MegafonCentr", I::Text, OnText(&ParseBalance_MegafonCentr)},
        {51, "BalanceParser_MegafonCentrSever", "ParseBalance_MegafonCentrSSever", I::Text,
         OnText(&ParseBalance_MegafonCentrSSever)},
        {53, "BalanceParser_MegafonCentrYug", "ParseBalance_MegafonCentrYug", I::Text,
         OnText(&ParseBalance_MegafonCentrYug)},
        {54, "BalanceParser_IFon", "ParseBalance_IFon", I::Text, OnText(&ParseBalance_IFon)},
        {55, "BalanceParser_IFon_2", "ParseBalance_IFon_2", I::Text, OnText(&ParseBalance_IFon_2)},
        {56, "BalanceParser_SkyLink", "ParseBalance_SkylinkXml", I::Text, OnText(&ParseBalance_SkylinkXml)},
        {57, "BalanceParser_Emkah", "ParseBalance_EmkahXml", I::Text, OnText(&ParseBalance_EmkahXml)},
        {58, "BalanceParser_SkylinkSpb", "ParseBalance_SkylinkSpb", I::Text, OnText(&ParseBalance_SkylinkSpb)},
        {60, "BalanceParser_ShupkarXML", "ParseBalance_ShupkarXml", I::Text, OnText(&ParseBalance_ShupkarXml)},
        {61, "BalanceParser_YarGSM", "ParseBalance_YarGSM", I::Text, OnText(&ParseBalance_YarGSM)},
        {63, "BalanceParser_Kyivstar", "ParseBalance_Kyivstar", I::Pages, OnPages(&ParseBalance_Kyivstar)},
        {64, "BalanceParser_SkyKr", "ParseBalance_SkyKr", I::Text, OnText(&ParseBalance_SkyKr)},
        {65, "BalanceParser_MtsLkAndIp", "ParseBalans_Mts", I::PagesAndUrl, MtsPages()},
        {66, "BalanceParser_MtsLkAndIp", "ParseBalans_Mts", I::PagesAndUrl, MtsPages()},
        {67, "BalanceParser_Tatarstan", "ParseBalans_Tatarstan", I::Text, OnText(&ParseBalans_Tatarstan)},
        {70, "BalanceParser_Bee", "ParseBalans_Bee", I::Text, OnText(&ParseBalans_Bee)},
        {76, "BalanceParser_NewBee", "ParseBalans_BeeNew1", I::Text, OnText(&ParseBalans_BeeNew1)},
        {78, "BalanceParser_NewBee", "ParseBalans_BeeNew3", I::PagesAndUrl,
         [](const TParseInputs &in, TIssa &r) {
             const QStringList pages = r.Pages;
             ParseBalans_BeeNew3(pages, in.PageUrl, r);
         }},
        {82, "BalanceParser_NewBee", "ParseBalans_BeeNew2", I::Text, OnText(&ParseBalans_BeeNew2)},
        {83, "BalanceParser_SonetXml", "ParseBalance_SonetXml", I::Text, OnText(&ParseBalance_SonetXml)},
    };
    // std::map keeps kinds sorted, which KindsWithParser relies on for its ascending order.
    std::map<int, TKindParser> table;
    for (const TTableRow &row : rows) {
        TKindParser p;
        p.Kind = row.Kind;
        p.Module = QLatin1String(row.Module);
        p.Operation = QLatin1String(row.Operation);
        p.Input = row.Input;
        p.Run = row.Run;
        // emplace does not replace an existing key, so if a kind were listed twice its first row
        // would win.
        table.emplace(row.Kind, std::move(p));
    }
    return table;
}

const std::map<int, TKindParser> &BuiltInTable() {
    // Built once, on the first call, and never changed afterwards; SetKindParser takes its
    // original parsers from here.
    static const std::map<int, TKindParser> table = BuildTable();
    return table;
}

std::map<int, TKindParser> &Table() {
    // A copy of the built-in table, made on first use. In this file only the Run members of its
    // entries change; no entry is ever added or removed.
    static std::map<int, TKindParser> table = BuiltInTable();
    return table;
}

// --- exact money arithmetic ---------------------------------------------------------------------

using i128 = __int128;

// Divides with rounding to nearest, ties to even. A negative divisor first moves its sign to the
// numerator. C++ division truncates toward zero, so a negative remainder is shifted to give the
// floor quotient. Example: -5/2 gives q=-2, r=-1, adjusted to q=-3, r=1. Twice the remainder
// equals den and q is odd, so q becomes -2, which is -2.5 rounded to even. den must not be 0.
i128 DivHalfEven128(i128 num, i128 den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    i128 q = num / den;
    i128 r = num % den;
    if (r < 0) {
        q -= 1;
        r += den;
    }
    const i128 twice = 2 * r;
    if (twice > den || (twice == den && (q & 1) != 0)) q += 1;
    return q;
}

// Saturates at the qint64 limits instead of letting the value wrap.
qint64 Clamp64(i128 v) {
    constexpr qint64 hi = std::numeric_limits<qint64>::max();
    constexpr qint64 lo = std::numeric_limits<qint64>::min();
    if (v > i128(hi)) return hi;
    if (v < i128(lo)) return lo;
    return qint64(v);
}

// The constant as an exact decimal with eight places (ties to even).
constexpr double ConstantScale = 1e8;

}  // namespace

// --- parser table ------------------------------------------------------------------------------

const TKindParser *FindKindParser(int kind) {
    // The pointer points into Table's map. It stays valid because no entries are added or removed
    // after the table is built.
    const auto it = Table().find(kind);
    return it == Table().end() ? nullptr : &it->second;
}

QList<int> KindsWithParser() {
    QList<int> kinds;
    // Listed in the map's ascending key order.
    for (const auto &p : Table()) kinds << p.first;
    return kinds;
}

void SetKindParser(int kind, TKindParserFn run) {
    auto it = Table().find(kind);
    // Only a kind that already has a row can be given a parser; this function never adds a kind.
    if (it == Table().end()) throw VlError(u"SetKindParser -- > Для вида страницы %1 разбор не предусмотрен"_s.arg(kind));
    // An empty function restores the built-in parser. at() always finds the kind, because every
    // key of Table came from BuiltInTable.
    it->second.Run = run ? std::move(run) : BuiltInTable().at(kind).Run;
}

QString ParserMissingText(const QString &parserName) {
    return u"Разбор страницы \"%1\" в этой версии программы ещё не реализован"_s.arg(parserName);
}

void RunKindParser(int kind, const TParseInputs &in, TIssa &record) {
    const TKindParser *p = FindKindParser(kind);
    // An unknown kind throws without touching the record; a known kind with an empty parser only
    // marks the record failed.
    if (!p) throw VlError(u"TfrmWB.RunKindParser -- > Для вида страницы %1 разбор не предусмотрен"_s.arg(kind));
    if (!p->Run) {
        record.ErrorMsg = ParserMissingText(p->Name());
        record.Status = StatusFailed;
        record.Success = false;
        return;
    }
    try {
        p->Run(in, record);
    } catch (...) {
        // Whatever the parser wrote before it failed is no result.
        record.ErrorMsg = ExceptionMessage(std::current_exception());
        // When the exception carries no message, the parser's "Module.Operation" name becomes the
        // error text.
        if (record.ErrorMsg.isEmpty()) record.ErrorMsg = p->Name();
        record.Status = StatusFailed;
        record.Success = false;
        // The same exception is raised again once the record is marked, so the caller still sees
        // it.
        throw;
    }
}

// --- completion ----------------------------------------------------------------------------------

Money ApplyBalanceCorrection(Money balance, const TExSetupPhone &ex) {
    // With MultDiv off, the constant and the operation are ignored.
    if (!ex.MultDiv) return balance;
    const double c = ex.mdConstant;
    // A constant that is not finite, is zero, or has a magnitude above 1e10 leaves the balance
    // unchanged. The cap keeps c times 1e8 at or below 1e18, so b times cs stays within 128 bits.
    if (!std::isfinite(c) || c == 0 || std::fabs(c) > 1e10) return balance;
    // Works on Money's raw integer value, so the result is exact apart from one final rounding.
    const i128 b = balance.v;
    switch (ex.mdOperation) {
    case 0: {
        // Division: raw × 1e8 / (c × 1e8). Example: raw 10 with c=3 gives 1e9 / 3e8 = 3.33, which
        // rounds to 3. Raw 5 with c=2 gives 2.5, which rounds to 2 (ties to even).
        const i128 cs = i128(RoundHalfEven(c * ConstantScale));
        // A constant below 0.5e-8 in magnitude rounds to a scaled value of 0.
        if (cs == 0) return balance;  // a constant too small to divide by
        return Money::FromRaw(Clamp64(DivHalfEven128(b * i128(ConstantScale), cs)));
    }
    case 1: {
        // Multiplication: raw × (c × 1e8) / 1e8. Example: c=1.5 gives cs = 150000000, so raw
        // 100000 becomes 150000.
        const i128 cs = i128(RoundHalfEven(c * ConstantScale));
        return Money::FromRaw(Clamp64(DivHalfEven128(b * cs, i128(ConstantScale))));
    }
    // Addition and subtraction convert c with Money::FromDouble, so c is in money units, and the
    // result is clamped.
    case 2: return Money::FromRaw(Clamp64(b + i128(Money::FromDouble(c).v)));
    case 3: return Money::FromRaw(Clamp64(b - i128(Money::FromDouble(c).v)));
    default: return balance;
    }
}

QString ZeroBalanceText() { return u"Баланс равен нулю."_s; }

void FinishProcessDocument(TIssa &record, const TIssa &saved, const TCompletionContext &context) {
    std::exception_ptr storeError;
    try {
        const int slot = context.CurrentPhone;
        // A slot outside 1..PhoneSlotCount gets default extra settings and an empty number and
        // alias, while PhoneID still takes the slot as given.
        const bool validSlot = slot >= 1 && slot <= PhoneSlotCount;
        const TExSetupPhone ex = validSlot ? PhonePointer(slot).ExSetup : TExSetupPhone();
        // 1. whose record it is
        record.PhoneNumber = validSlot ? UserPhone(slot) : QString();
        record.PhoneID = slot;
        record.Alias = validSlot ? Alias(slot) : QString();
        // 2. success decision
        if (record.ErrorMsg.isEmpty()) {
            record.LastQueryTime = Now();
            record.Success = true;
        } else {
            record.Success = false;
        }
        // 3. balance correction
        if (record.Success) record.Balance = ApplyBalanceCorrection(record.Balance, ex);
        // 4. zero balance (of a balance that was read: a failed parse keeps its own error)
        if (record.Success && Setup().Checked(TSetting::cbNullIsError) && record.Balance.IsZero() &&
            record.Status != StatusRefused && !ex.IgnoreZerroIsError) {
            // Puts back the previous figures, including the saved status. Step 6 then runs because
            // Success is false, and keeps this error with that status.
            record = saved;
            record.ErrorMsg = ZeroBalanceText();
            record.Success = false;
        }
        // 5. derived figures and the history row
        if (record.Success && HistoryStoreEnabled() && MdbStore()) {
            // A store failure is only recorded here, so steps 6 and 7 still run. Success stays
            // true, so the record keeps its new figures.
            try {
                MdbStore()->CalcFiguresAndSave(record, slot);
            } catch (...) {
                storeError = std::current_exception();
            }
        }
        // 6. failure: the previous figures with the new error
        if (!record.Success) {
            // Only the new error and status survive; every other field comes from the copy saved
            // before the parser ran.
            const QString error = record.ErrorMsg;
            const quint8 status = record.Status;
            record = saved;
            record.ErrorMsg = error;
            record.Status = status;
            record.Success = false;
        }
    } catch (...) {
        // An error from any step above is recorded, and RequestDone and the refresh still follow.
        storeError = std::current_exception();
    }
    // 7. the request has ended
    if (context.RequestDone) *context.RequestDone = true;
    if (context.RefreshPhonesWindow) {
        try {
            context.RefreshPhonesWindow();
        } catch (...) {
            // A refresh error is kept only if no earlier error was recorded.
            if (!storeError) storeError = std::current_exception();
        }
    }
    if (storeError) {
        try {
            // The error is raised again inside a try, so that RethrowWithPrefix runs while that
            // exception is current and can add the function's prefix.
            std::rethrow_exception(storeError);
        } catch (...) {
            RethrowWithPrefix(u"TfrmWB.FinishProcessDocument"_s);
        }
    }
}

void RunActionAndFinish(int kind, TIssa &record, const TIssa &saved, const TCompletionContext &context,
                        const std::function<void()> &action) {
    std::exception_ptr actionError;
    try {
        // An empty action is skipped, and the completion still runs.
        if (action) action();
    } catch (...) {
        actionError = std::current_exception();
    }
    // For a kind that does not finish, no completion runs, so this function leaves RequestDone
    // unset.
    if (IsFinishingKind(kind)) {
        try {
            FinishProcessDocument(record, saved, context);
        } catch (...) {
            // When the action has already failed, the completion's own error is dropped.
            if (!actionError) throw;  // the action's error is the first cause and wins
        }
    }
    // The action's error is raised only after the completion has run, so the record, RequestDone
    // and the window are already updated.
    if (actionError) std::rethrow_exception(actionError);
}
