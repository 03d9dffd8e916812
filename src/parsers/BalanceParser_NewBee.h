#pragma once
// Beeline self-service (Russia, Ukraine, Kazakhstan) and its corporate and VIP pages: the
// subscriber profile, the financial information, the unbilled calls, the VIP prepaid pages
// with their connected services, and the contract page that several of them share.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

// The subscriber profile page (the corporate subscriber's page of the self-service).
void ParseBalans_BeeNew1(const QString &text, TIssa &r);
// The financial information page (the corporate contract's current balance).
void ParseBalans_BeeNew2(const QString &text, TIssa &r);
// The unbilled-calls page, read after ParseBalans_BeeNew2 into the same record (no reset):
// the included minutes, their tariff and the SMS pack.
void ParseMinutes_BeeNew2(const QString &text, TIssa &r);
// The VIP prepaid pages (at least three), joined; on the services page (its address names
// the service management action) the connected services are read too.
void ParseBalans_BeeNew3(const QStringList &pages, const QString &address, TIssa &r);
// The contract page (no reset): the contract's name and number.
void ParseContract_NewBee(const QString &contractPage, TIssa &r);
// The services page: the list of connected services with their costs into UslugiOnText and
// the summary into UslugiOn (both untouched when the page lists none).
void ParseServices_NewBee(const QString &text, TIssa &r);
// The two costs of a service from the first parenthesised part of its text, "(cost1/cost2)";
// 0 for a cost that is not there.
void ParseCosts_NewBee(const QString &text, double &cost1, double &cost2);
