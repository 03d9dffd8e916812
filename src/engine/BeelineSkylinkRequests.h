#pragma once
// The request routines of the Beeline personal cabinet and corporate service and of the
// Skylink sites: each signs in step by step with the document-complete behaviour on
// recording only, keeps the pages it loads in the phone's page list and hands them to the
// document processing under a tag that selects the parser.
#include "RequestSession.h"

// "BeeNew": the personal cabinet (sign-out, sign-in page, the form, the cabinet page after its
// scripts have drawn it, sign-out); tag: the entry's short name (kind 9).
void RequestBeeNewLK(TRequestSession &s);
// "BeeС": the corporate service (sign-in page, billing menu, unbilled calls, unbilled
// charges); tag: the entry's short name (kind 8).
void RequestBeeCorporative(TRequestSession &s);
// "SkyP2", "SkyM" and the Yekaterinburg address: the regional sign-in page, the account page,
// the sign-out page; tag "SkyP2" (kind 13).
void SkyPoint2(TRequestSession &s);
// "SkyM2": the Skylink cabinet with its sign-in inputs by position; tag "SkyP3" (kind 14).
void RequestSkylinkLK(TRequestSession &s);
// "SkyP": the Skylink cabinet's newer sign-in form; tag "SkyP3" (kind 14), the cabinet's reader.
void RequestSkylinkNew(TRequestSession &s);

// The routine of this file with that name; empty when there is none.
TEngineRoutine BeelineSkylinkRoutine(const QString &name);
// The sign-in page of SkyPoint2: the entry's own site when its address is a web address,
// else the regional Skylink site; "/login_form.aspx" there.
QString SkyPoint2SignInAddress(const QString &loginUrl);
