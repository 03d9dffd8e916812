#pragma once
// The script host of a plugin: a JavaScript engine (QJSEngine) on a thread of its own, so a
// script that never returns cannot freeze the program. The script reaches the program only
// through one function, which the host carries out on the program's thread while that
// thread keeps serving its events; the engine is interrupted when the caller says so (stop,
// time-out, the program closing).
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <functional>
#include <memory>

// What the script's host calls do: called on the program's thread with the call's name and
// its arguments (strings, numbers, booleans, null, lists and maps). Returns the result, or
// sets error to a text that the script receives as an Error.
using THostCallFn = std::function<QVariant(const QString &name, const QVariantList &args, QString &error)>;

// A script error: message, line (from 1), character (from 1, 0 when the engine does not
// know it) and the error's kind ("SyntaxError", "TypeError", "Error", …).
struct TScriptError {
    bool Failed = false;
    bool Interrupted = false;  // the engine was interrupted (stop, time-out, closing)
    QString Message;
    QString Name;
    int Line = 0;
    int Char = 0;
};

class TScriptWorker;

class TScriptHost : public QObject {
    Q_OBJECT
public:
    // The host's global scope gets "__vlHost.call(name, argsArray)" wired to calls.
    explicit TScriptHost(THostCallFn calls, QObject *parent = nullptr);
    ~TScriptHost() override;

    // Runs the text in the one global scope of the host. Returns when the script has ended;
    // meanwhile the program's events are served (in steps of at most 10 ms) and stop() is
    // asked; when it answers true, the engine is interrupted and the run ends as soon as the
    // call in progress returns.
    TScriptError Evaluate(const QString &code, const QString &fileName, const std::function<bool()> &stop);

private:
    QThread m_thread;
    TScriptWorker *m_worker = nullptr;  // lives in m_thread
};
