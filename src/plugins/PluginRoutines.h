#pragma once
// The request routines of plugin operators, plugged into the engine's routine table:
// "RequestIssaPluginJS" (a script plugin) and "RequestIssaPluginDLL" (a library plugin).
#include "RequestSession.h"

// Registers both routines (at the program's start).
void RegisterPluginRoutines();

// Args: plugin file (absolute), login (without the duplicate-login suffix), password, the
// phone's last request time "yyyymmddhhnnss".
void RequestIssaPluginJS(TRequestSession &s, const QStringList &args);
// Args: library file (absolute), login, password.
void RequestIssaPluginDLL(TRequestSession &s, const QStringList &args);

// The reply that stands for a library plugin that failed.
QString PluginFailureReply();
