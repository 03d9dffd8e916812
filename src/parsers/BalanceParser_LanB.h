#pragma once
// LANBilling cabinets (Internet provider accounts): the XML reply of the statistics
// service, as the routine stores it.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

// Reads the first page. The agreement whose number is `contract` (taken as a literal, not as
// a pattern) gives the account figures, else the first agreement of the reply; a reply
// without an agreement that gives a balance or an account number is read in the older form
// (ParseBalance_LanBOld).
// - no page: ErrorMsg "Ошибка при запросе баланса. ", Status 3;
// - an "auth" element that does not hold the digit 1: ErrorMsg "Ошибка аутентификации",
//   Status 3.
void ParseBalance_LanB(const QStringList &pages, const QString &contract, TIssa &r);
// The older reply form: plain elements "balance", "agrm_num", "trafic", "name", "symbol".
void ParseBalance_LanBOld(const QStringList &pages, TIssa &r);
