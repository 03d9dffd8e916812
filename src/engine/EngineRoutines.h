#pragma once
// The routines the engine provides itself: the generic document processing and the custom
// operator's request. The routine table finds them when no routine of the same name has been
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
// Carries out a form plan on the current document's elements.
void RunFormPlan(TRequestSession &s, const TFormPlan &plan);
