#pragma once
// The request routines of the operators that have one of their own, besides MTS, Beeline and
// Skylink: Tele2, Skype, the Megafon cabinet and service guides (the robot XML replies of the
// regions and the service-guide pages of Volga and the Urals), the Megafon widget, Utel,
// Kyivstar, Velcom, Motiv, T-Mobile and LANBilling cabinets.
//
// Each routine drives the site step by step with the document-complete handling switched to
// recording only (and back to classifying at its end, whatever happens), waits for every
// page it opens, keeps the pages in the phone's page list and hands them to the document
// processing under its tag. Stopped or timed out between two steps, it gives up and the
// request ends as any stopped or timed-out request.
//
// The login and the password never go into script text: form fields are set on the page's
// elements, and form bodies and addresses carry them form-encoded (Windows-1251 bytes).
#include "RequestSession.h"

// The routine of that name, empty when it is not one of these.
TEngineRoutine OtherOperatorRoutine(const QString &name);
// The names of the routines here.
QStringList OtherOperatorRoutineNames();

// --- the sites' addresses ----------------------------------------------------------------
// Tele2 cabinet: the sign-out, the fresh balance, the expenses report and the root (with the
// tariff); the sign-in page of its single sign-on.
QString Tele2Address(const QString &path);
QString Tele2SignInAddress();
// Megafon personal cabinet: "logout/" (the sign-in form) and "remainders/".
QString MegafonCabinetAddress(const QString &path);
// The Moscow Megafon balance service.
QString MegafonMoscowBalanceAddress();
// The Megafon balance widget on the widget host.
QString MegafonWidgetAddress();
// The robot service of a service guide whose root is that of `loginUrl`.
QString MegafonRobotAddress(const QString &loginUrl);
// A robot service's address with the login and password in its query (form-encoded).
QString MegafonRobotQueryAddress(const QString &loginUrl, const QString &login, const QString &password);
// The form bodies of the robot services.
QString MegafonRobotBody(const QString &login, const QString &password);
QString MegafonWidgetServiceBody(const QString &login, const QString &password);
QString MegafonMoscowBody(const QString &login, const QString &password);
// LANBilling: the statistics service's form body.
QString LanBillingBody(const QString &login, const QString &password);
// A reply shown as an XML tree, without the first two characters of every line.
QString DropTreeMarks(const QString &text);

// The message of a LANBilling phone without the address of its statistics service.
QString LanBillingNoAddressText();

// The routines (the session's current phone and operator entry).
void RequestTele2(TRequestSession &s);
void RequestSKYPE(TRequestSession &s);
void RequestMgfNewLK(TRequestSession &s);
void RequestMgfMoscow_XML(TRequestSession &s);
void RequestMgfMoscowAsGadjet(TRequestSession &s);
void RequestMgfKavkaz_XML(TRequestSession &s);
void RequestMgfSZ_Widget(TRequestSession &s);
void RequestMgfVolga_XML(TRequestSession &s);
void RequestMgfUral_XML(TRequestSession &s);
// The North-West, Centre, Siberia and Far East robots: the login and password in the query.
void RequestMgfSZ_XML(TRequestSession &s);
void RequestMgfCentr_XML(TRequestSession &s);
void RequestMgfSib_XML(TRequestSession &s);
void RequestMgfDV_XML(TRequestSession &s);
void RequestMgfVolga_Common(TRequestSession &s);
void RequestMgfUral_Common(TRequestSession &s);
void RequestMgfDV_Common(TRequestSession &s);
void RequestMotiv(TRequestSession &s);
void RequestTMobile(TRequestSession &s);
void RequestUTEL(TRequestSession &s);
void RequestKyivstar(TRequestSession &s);
void RequestVelcom(TRequestSession &s);
void RequestLANBilling(TRequestSession &s);
