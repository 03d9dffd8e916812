#pragma once
// The MTS request routines: the personal cabinet ("МтсЛК"), the Internet assistant reached
// through the cabinet ("МтсM") and both together ("МтсLkIp"). Each signs in through the MTS
// single sign-on, loads its pages in recording mode, stores them in the phone's page list,
// signs out and hands the pages to the document processing under its tag ("MtsLK",
// "MtsIP"), where the MTS page parser reads them.
#include "RequestSession.h"
#include <QString>

// --- the addresses (on the operator directory's MTS sites, redirected in tests) ----------
QString MtsSignOutAddress();   // sign-on host "/amserver/UI/Logout?ForceAuth=true" (shows the form)
QString MtsGadgetAddress();    // sign-on host, the account gadget "mts-my-account.xml"
QString MtsHeaderAddress();    // sign-on host "/profile/header"
QString MtsCabinetRoot();      // the personal cabinet's root
QString MtsTrafficAddress();   // cabinet "/api/myInternet/trafficAvailable"

// The Internet assistant's address named in the stored pages: the address (scheme, the
// assistant's host or a regional host of it, "/selfcare/") mentioned most often, the
// earliest on ties; matches of 50 characters or more do not count. Empty when none.
QString FindMtsAssistantAddress(const QString &pagesText);

// --- the routines (all raise their errors with "TfrmWB." + their name) --------------------
// Signs in to the personal cabinet and stores its first page (and the traffic data). True
// when the cabinet is open; false on stop, time-out or a refusal (ended with FinishWithError).
bool MtsLkAuthorize(TRequestSession &s);
void RequestMtsLK(TRequestSession &s);
// Full mode signs in first; otherwise the cabinet is already open.
void RequestMtsIP(TRequestSession &s, bool fullMode);
void RequestMtsLkAndIp(TRequestSession &s);
