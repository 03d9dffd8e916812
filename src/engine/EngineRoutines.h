#pragma once
// The routines the engine provides itself: the generic document processing, the custom
// operator's request and the MTS requests (MtsRequests.h). The routine table finds them when no routine of the same name has been
// registered in their place.
#include "IssaFlow.h"
#include "RequestSession.h"

// The built-in routine of that name; empty when there is none.
TEngineRoutine BuiltInEngineRoutine(const QString &name);

// "CustomOperatorQuery": the phone's own operator definition asked by GET or POST.
void CustomOperatorQuery(TRequestSession &s);
// "ProcessReceiveDocument": classifies one document and carries out its kind's step.
void ProcessReceiveDocumentGeneric(TRequestSession &s, const QString &page, const QString &second,
                                   const QString &cookies, const QString &address);
// The re-check timer (kind 69): asks for SavedAddress again with "?r=<0..9999>" and the
// no-cache parameter, unless the request has ended.
void RecheckTimerFired(TRequestSession &s);
// The light-site timer: the step of LightStep (15: the sign-in menu, 16: the balance menu,
// 17: login and password into the input page and on, 18: sign-out).
void LightTimerFired(TRequestSession &s);
// Carries out a form plan on the current document's elements.
void RunFormPlan(TRequestSession &s, const TFormPlan &plan);
