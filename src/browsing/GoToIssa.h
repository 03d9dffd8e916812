#pragma once
// Opening an operator's self-service site signed in: the phone's label, the remembered site
// passwords and per-login scripts of "GoToIssa.ini", the statements of a sign-in script and
// the fill-in variants of a recipe.
#include "UnicalNames.h"
#include <QString>
#include <QStringList>

// "(916) 123-4567" for a login of exactly ten digits, else the login; " (alias)" appended
// when the alias is not empty.
QString GoToIssaPhoneLabel(const QString &login, const QString &alias);

// "GoToIssa.ini" of the work folder: [Phones] login = scrambled site password, [Scripts]
// login = sign-in script. Every change is written at once (readable by the user only).
class TGoToIssaStore {
public:
    explicit TGoToIssaStore(const QString &path);
    // The remembered password, empty when none (or when its scramble is damaged).
    QString RememberedPassword(const QString &login) const;
    // Remembers the password (scrambled), or forgets it when remember is false.
    void SetRememberedPassword(const QString &login, const QString &password, bool remember);
    QString Script(const QString &login) const;
    static QString DefaultPath();  // "GoToIssa.ini" in the work folder
private:
    QString m_path;
};

// The script that signs in: the login's own script from the store, else the entry's.
QString ChooseSiteScript(const QString &storeScript, const QString &entryScript);

// The statements of a script: the script with ";" appended, cut at every ";" (each keeps its
// ";"); empty pieces are dropped.
QStringList SplitSiteScript(const QString &script);

// One statement ready to run.
struct TSiteStep {
    enum Kind { Run, WaitBrowser, Sleep };
    Kind What = Run;
    int Milliseconds = 0;  // WaitBrowser: the longest wait; Sleep: the pause
    QString Code;          // Run: the statement with login and password put in
    QString Written;       // the trimmed statement as written (no password in it)
};
// "<%LOGIN%>" becomes the login in script form, "<%PASSWORD%>" the password escaped for a
// script string; "waitbrowser…(n)" and "sleep…(n)" (any letter case) are waits.
TSiteStep PrepareSiteStep(const QString &statement, const QString &login, const QString &password);

// The fill-in variants of a recipe, tried in this order until one runs without an error; each
// is its statements in order. Pauses of 200 ms come between the first variant's statements.
QList<QStringList> RecipeVariants(const TGoToIssaRec &recipe, const QString &login, const QString &password);

// A statement wrapped so that running it in a page answers "" on success and the error's
// text otherwise (the statement runs in the page's global scope).
QString GuardedPageScript(const QString &statement);
