#pragma once
// Completing a request once its result page has been recognised: the parser of each page
// kind, the stamp, the per-phone balance correction, the zero-balance rule, the derived
// figures and the history row, or the previous figures with the new error on failure.
// Plain code over the phone records; the engine calls it from its document processing.
#include "MyTypes.h"
#include <QString>
#include <QStringList>
#include <functional>

// --- the parser of each page kind -------------------------------------------------------------

// What a kind's parser reads.
enum class TParserInput {
    Text,           // the parse text
    Pages,          // the phone's page list
    PagesAndUrl,    // the page list and the current document's address
    Source,         // the document's source text as loaded
    Second,         // the document's second text (the reply as received)
    PagesAndAlias,  // the page list and the phone's alias
    TextAndCustom,  // the parse text and the phone's custom operator definition
    TextAndUrl,     // the parse text and the current document's address
};

// Everything a parser may be given; the engine fills what it has.
struct TParseInputs {
    QString ParseText;
    QString PageUrl;
    QString SourceText;
    QString SecondText;
    QString Alias;
    TCustomOperator CustomOperator;
    // The page list is the record's own Pages.
};

using TKindParserFn = std::function<void(const TParseInputs &in, TIssa &record)>;

struct TKindParser {
    int Kind = 0;
    QString Module;      // "BalanceParser_MegafonXML"
    QString Operation;   // "ParseBalance_MegafonXml"
    TParserInput Input = TParserInput::Text;
    TKindParserFn Run;   // empty while the parser is not part of this build
    QString Name() const { return Module + u'.' + Operation; }
};

// The kind's entry of the parser table; nullptr for a kind that has no parser.
const TKindParser *FindKindParser(int kind);
// Every kind that has a parser entry, in ascending order.
QList<int> KindsWithParser();
// Replaces the parser of a kind (a parser built outside this library plugs itself in; an
// empty function restores the built-in one).
void SetKindParser(int kind, TKindParserFn run);

// The error text of a kind whose parser is not part of this build.
QString ParserMissingText(const QString &parserName);

// Runs the kind's parser on the record.
// - A kind without a parser entry: VlError.
// - A parser that is not built yet: ErrorMsg := ParserMissingText(name), Status := 2.
// - A parser that raises: the record is marked failed (ErrorMsg := the error's message,
//   Status := 2, Success := false), so that the completion restores the previous figures;
//   then the error is raised again.
void RunKindParser(int kind, const TParseInputs &in, TIssa &record);

// --- completion --------------------------------------------------------------------------------

// The per-phone balance correction (MultDiv on, mdConstant not 0): 0 → B / c, 1 → B × c,
// 2 → B + c, 3 → B − c (c in money units), computed exactly on the money value and
// rounded to the nearest ten-thousandth, ties to even. Any other operation, MultDiv off, a
// constant of 0 (or one that is not a finite number) leaves the balance unchanged.
Money ApplyBalanceCorrection(Money balance, const TExSetupPhone &ex);

// What the completion needs from the engine.
struct TCompletionContext {
    int CurrentPhone = 0;         // the phone's slot (1-based)
    bool *RequestDone = nullptr;  // set to true at the end, when given
    std::function<void()> RefreshPhonesWindow;  // empty until the window layer sets it
};

// Completes a request on the phone's record (saved: the copy taken before the parser ran).
// Errors (of the derived figures or the history row) are raised as
// "TfrmWB.FinishProcessDocument -- > " + message after RequestDone is set and the phones
// window refreshed; the record then already holds its figures.
void FinishProcessDocument(TIssa &record, const TIssa &saved, const TCompletionContext &context);

// Steps 12 and 13 of the document processing: runs the kind's action and then, for a
// finishing kind, FinishProcessDocument, also when the action raised; the action's error
// is raised again afterwards.
void RunActionAndFinish(int kind, TIssa &record, const TIssa &saved, const TCompletionContext &context,
                        const std::function<void()> &action);

// The zero-balance message.
QString ZeroBalanceText();
