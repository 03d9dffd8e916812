#include "PluginRoutines.h"
#include "Errors.h"
#include "Globals.h"
#include "LibraryPlugin.h"
#include "PhoneRecords.h"
#include "ResultCompletion.h"
#include "TLogger.h"
#include "Win1251.h"
#include "common.h"
#include "uTJSPlugin.h"
#include <QFileInfo>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;

void RegisterPluginRoutines() {
    RegisterEngineRoutine(u"RequestIssaPluginJS"_s, &RequestIssaPluginJS);
    RegisterEngineRoutine(u"RequestIssaPluginDLL"_s, &RequestIssaPluginDLL);
}

QString PluginFailureReply() {
    return u"<?xml version=\"1.0\" encoding=\"windows-1251\" ?><Response><Error>Неопознанная ошибка плагина. "
           "Подробности см. в Errors.txt</Error></Response>"_s;
}

void RequestIssaPluginJS(TRequestSession &s, const QStringList &args) {
    Guarded(u"TfrmWB.RequestIssaPluginJS"_s, [&] {
        TJSPlugin plugin;
        plugin.LoadPluginFile(args.value(0));
        s.AddLogLine(u"Запрос через плагин \"%1\" (%2)"_s.arg(plugin.FullName, QFileInfo(args.value(0)).fileName()));
        TPluginRequest request;
        request.loginValue = args.value(1);
        request.passwValue = args.value(2);
        request.infoWindowVisible = PluginHooks().InfoWindowVisible && PluginHooks().InfoWindowVisible();
        request.lastRequest = args.value(3);
        request.debugMode = false;

        TIssa &r = IssaArray(s.CurrentPhone);
        const TIssa saved = r;
        const QString agent = TWebBrowser::SessionProfile()->httpUserAgent();
        // The plugin reads its pages itself: the engine's own handler stays out of the way.
        s.HandleDocuments = false;
        struct TRestore {
            TRequestSession &s;
            QString agent;
            ~TRestore() {
                s.HandleDocuments = true;
                if (TWebBrowser::SessionProfile()->httpUserAgent() != agent) TWebBrowser::SetUserAgent(agent);
            }
        } restore{s, agent};
        plugin.RunScript(&s.Browser(), &RunFlags().StopRequest, nullptr, false, true, true, r, request, &s.TimeOutTimer,
                         &RunFlags().TimedOut);
        if (plugin.LastRunInterrupted()) {
            // Stopped or timed out before the script ended: the request ends as any request
            // that was stopped or timed out (the previous figures stay).
            const QStringList pages = r.Pages;
            r = saved;
            r.Pages = pages;
            r.Status = StatusRunning;
            return;
        }
        // An error the script reports is a failure a later attempt may cure.
        if (!r.ErrorMsg.isEmpty() && r.Status == StatusParsed) r.Status = StatusFailed;
        TCompletionContext completion;
        completion.CurrentPhone = s.CurrentPhone;
        completion.RequestDone = &s.RequestDone;
        completion.RefreshPhonesWindow = EngineHooks().RefreshPhonesWindow;
        // The pages the run loaded stay for the loaded-pages viewer, also when the request
        // failed and the previous figures come back.
        const QStringList pages = r.Pages;
        FinishProcessDocument(r, saved, completion);
        if (!r.Success) r.Pages = pages;
    });
}

void RequestIssaPluginDLL(TRequestSession &s, const QStringList &args) {
    Guarded(u"TfrmWB.RequestIssaPluginDLL"_s, [&] {
        const QString file = args.value(0);
        s.AddLogLine(u"Запрос через библиотечный плагин "_s + QFileInfo(file).fileName());
        TLibraryCall call;
        call.Library = file;
        call.Export = u"IssaPlugin"_s;
        call.Command = u"Execute"_s;
        call.Request = ToCp1251(IssaPluginRequestText(args.value(1), args.value(2)));
        call.ReplySize = 10000;
        const TLibraryReply reply = CallLibraryPlugin(call, [&s] {
            return RunFlags().StopRequest || RunFlags().Terminating || !s.TimeOutTimer.isActive();
        });
        QString response;
        switch (reply.End) {
        case TLibraryReply::TEnd::Answered: response = FromCp1251(reply.Reply); break;
        case TLibraryReply::TEnd::NotLoaded:
        case TLibraryReply::TEnd::NoExport:
            // The response stays empty.
            s.AddLogLine(reply.Error);
            break;
        case TLibraryReply::TEnd::Stopped:
            // The request ends as stopped or timed out.
            s.AddLogLine(reply.Error);
            return;
        default:
            s.AddLogLine(reply.Error);
            AppendStringToFile(reply.Error, ErrorsFilePath());
            response = PluginFailureReply();
            break;
        }
        s.ProcessReceiveDocument(response, QString(), QString(), u"IssaPlugin"_s);
    });
}
