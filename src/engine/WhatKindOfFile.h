#pragma once
// Page classification: what a loaded document is (a small number 0..93, the page kind),
// decided from the page text, the document's address (or the tag of the routine that
// produced it) and the few engine flags the rules read. The function only decides; the
// engine applies the result (PendingError, the services-variant flag, the balance-page
// navigation of the Kuban site).
#include <QString>

// The operator sites the rules look for. Defaults come from the operator directory (and
// follow its redirections, so fake sites on 127.0.0.1 are classified like the real ones).
// An empty value never matches.
struct TKindSites {
    QString MotivDomain;          // rule 2 (address)
    QString MobillDomain;         // rule 3 (page text)
    QString MegafonNwRobotUrl;    // rule 28: the North-West robot address (exact, case ignored)
    QString MtsTatarstanHost;     // rule 31
    QString SantelHost;           // rule 31
    QString BmTelecomDomain;      // rule 33 (followed by "/login.php")
    QString KubanHost;            // rule 36
    QString MegafonUralAccount;   // rule 40: host + "/MGFEKT/WWW/ACCOUNT_INFO"
    QString MegafonDvHost;        // rule 41
    QString MegafonSibHost;       // rule 42
    QString MegafonVolgaHost;     // rule 43
    QString MegafonUralHost;      // rule 45
    QString MegafonNwHost;        // rule 46
    QString MegafonCentrHost;     // rule 47
    QString MegafonMoscowHost;    // rule 48
    QString MegafonCentrShopHost; // rule 49
    QString MegafonCentrDomain;   // rule 50
    QString BeelineRuHost;        // rule 54
    QString BeelineUaHost;        // rule 54
    QString BeelineKzHost;        // rule 54
    QString SmartsAstrakhanUrl;   // rule 61 (exact, case ignored)
    QString SmartsIvanovoHost;    // rule 61
    QString MegafonLightRoot;     // rule 69: UrlRoot of the light entry's address
};

// The sites as the operator directory gives them now (with its redirections applied).
TKindSites DefaultKindSites();

// What the rules read besides the page and the address.
struct TKindContext {
    bool TimeOutActive = true;  // the request's time-out timer is running (check g)
    QString PageSource;         // the current document's source text as loaded (rule 63)
    const TKindSites *Sites = nullptr;  // nullptr: DefaultKindSites()
};

// The decision. The engine applies the side effects in this order: PendingError, the
// services-variant flag, then (rule 36 with "Action=Default") Wait(WaitBeforeNavigateMs)
// and a navigation to NavigateTo.
struct TKindResult {
    int Kind = 0;
    bool SetPendingError = false;
    QString PendingError;
    bool SetServicesVariant = false;  // only ever switches the flag on
    QString NavigateTo;               // empty: no navigation
    int WaitBeforeNavigateMs = 0;
    int Rule = 0;        // the rule of the first part that decided (0: none matched)
    QChar ErrorCheck;    // the error check that replaced the kind ('a'..'m'), or null
};

// Classifies one document. Never throws for any text; failures of the site lookup are
// raised as "TfrmWB.WhatKindOfFile -- > " + message.
TKindResult WhatKindOfFile(const QString &page, const QString &address, const TKindContext &context);

// The three kind sets.
// The reply is an XML text that the browser shows as a tree: parse XmlViewToText(second text).
bool IsPlainTextKind(int kind);
// The page is stored in the page list as "<pre>" + escaped text + "</pre>".
bool IsPreformattedKind(int kind);
// After the kind's action the request is completed (FinishProcessDocument, AfterRequest).
bool IsFinishingKind(int kind);
// Kinds 84..93: pages that end the request with an error.
bool IsErrorKind(int kind);
