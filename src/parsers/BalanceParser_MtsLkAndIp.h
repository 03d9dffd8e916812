#pragma once
// The page parser of the MTS self-service sites (the personal cabinet, the Internet
// assistant, both together) and of the other operators whose self-service runs on the same
// ISSA site software. Its knowledge is an ordered list of label rules tried on every line of
// the loaded pages, followed by regular expressions tried on the whole text; on a services
// page it also reads the list of connected services.
//
// The pages come as the engine stored them: the legacy serialization of quirks-mode pages
// (upper-case tags, unquoted attribute values, "&nbsp;"), today's serialization of
// standards-mode pages, or the reply text as loaded. Double quotes are dropped before
// reading, so both forms meet the same labels.
#include "MyTypes.h"
#include <QString>
#include <QStringList>

// Reads the figures of the loaded pages into the record (reset first). `pageUrl` is the
// address of the current page: on a services page ("product-view.aspx",
// "product-2-view.aspx") the connected services are read as well. Failures are raised as
// "BalanceParser_Mts.ParseBalans_Mts -- > " + message.
void ParseBalans_Mts(const QStringList &pages, const QString &pageUrl, TIssa &r);

// The connected services of the services page: UslugiOn ("sum [paid/all]", or "[all]"
// without paid services) and UslugiOnText (the MTS form of the services list). Nothing is
// written when the pages list no named service.
void ParseServices_Mts(const QStringList &pages, TIssa &r);

// The sum of the services list as the UslugiOn summary shows it: two decimals, thousands
// grouped.
QString MtsServicesSummary(Money sum, int paid, int all);
