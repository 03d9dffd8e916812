#pragma once
// Every operator site the program knows, kept in one table: a key and the site's root
// (scheme, host, "/"). The built-in operator entries and the request routines build their
// addresses from these roots.
//
// Redirection (tests point operators at fake sites on 127.0.0.1):
// - SetOperatorSiteOverride(key, root): the site's root is replaced wherever it occurs in
//   an operator entry returned by the directory, and OperatorSiteRoot(key) returns it.
// - SetOperatorOverride(shortName, root): every address of the entry with that short name
//   (sign-in address, SMS page, sign-in recipe and script) gets the given root.
// The built-in table itself keeps the real addresses; the lookup applies the redirections
// to the copy it returns.
#include <QString>
#include <QStringList>

struct TIssaUrlInfo;

// The root of a site ("https://host/"), redirected when overridden. Raises VlError for an
// unknown key.
QString OperatorSiteRoot(const QString &site);
// Root + path (the path without a leading "/").
QString OperatorSiteUrl(const QString &site, const QString &path);
// The site's host name ("host" or "host:port"), redirected when overridden.
QString OperatorSiteHost(const QString &site);
// The real root, never redirected.
QString OperatorSiteRealRoot(const QString &site);
QStringList OperatorSiteKeys();

void SetOperatorSiteOverride(const QString &site, const QString &root);
void SetOperatorOverride(const QString &shortName, const QString &root);
void ClearOperatorOverrides();

// Applies the redirections to the address fields of an entry (used by the lookup).
void ApplyOperatorOverrides(TIssaUrlInfo &entry);
