#pragma once
// Library plugins: shared objects (".so") that export "IssaPlugin" (operator plugins) or
// "InfoWindowPlugin" (commands of the phones window), called with a command, a request text
// (Windows-1251) and a reply buffer.
//
// The program never loads such a library itself: each call runs in the helper program
// "vellora-plugin-host" beside the program's executable, so a plugin that crashes ends only
// the helper, and one that hangs is ended when the caller's stop condition holds (for an
// operator plugin: the request's time-out or the user's stop). See LibraryPluginProtocol.h.
#include <QByteArray>
#include <QString>
#include <functional>

struct TLibraryCall {
    QString Library;         // absolute path
    QString Export;          // "IssaPlugin" or "InfoWindowPlugin"
    QString Command;         // "Execute", "Info"
    QByteArray Request;      // Windows-1251 text
    bool NullRequest = false;
    int ReplySize = 0;       // 0: no reply buffer
};

struct TLibraryReply {
    enum class TEnd {
        Answered,      // Reply holds the text before the buffer's NUL
        NotLoaded,     // the library cannot be loaded (Error: the loader's message)
        NoExport,      // the library lacks the export
        NoTerminator,  // the reply buffer held no NUL
        Crashed,       // the plugin ended the helper abnormally
        Stopped,       // the caller's stop condition ended the call
        Failed,        // the helper could not be started or answered nonsense
    };
    TEnd End = TEnd::Failed;
    QByteArray Reply;
    QString Error;
};

// The helper program: "vellora-plugin-host" in the folder of the running program.
QString LibraryPluginHostPath();

// Calls the library's export in the helper; serves the program's events meanwhile and asks
// stop() every 10 ms.
TLibraryReply CallLibraryPlugin(const TLibraryCall &call, const std::function<bool()> &stop);

// "&", "<", ">", '"' and "'" as XML entities.
QString XmlEscape(const QString &text);

// The request of an operator plugin's "Execute" (lines joined with CR LF; values escaped).
QString IssaPluginRequestText(const QString &login, const QString &password);
// The request of an information-window plugin's "Execute".
QString InfoWindowPluginRequestText(int line, const QString &login, const QString &operatorShort,
                                    const QString &operatorLong, const QString &loginUrl);
