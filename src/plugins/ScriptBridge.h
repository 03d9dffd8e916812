#pragma once
// The scripts that join a plugin's script host to the working browser's page.
//
// HostPreludeScript() runs once in a new host: it defines "external" (the host's interface,
// names matched without regard to case), "document" (a stand-in for the working browser's
// current document: every property read, write and call is carried out on the live page),
// "window" and "alert", and the XML HTTP request object of getXmlHttp.
//
// PageBridgeScript(args) is what one such read, write or call runs in the page: objects of
// the page that the script holds are kept in a table of the page under a number; a number
// taken from an earlier page (the browser has navigated since) is refused with
// StalePageObjectText().
#include <QString>
#include <QVariantList>

QString HostPreludeScript();
QString PageBridgeScript(const QVariantList &args);
// The mark the page answers for an object of an earlier page.
QString StalePageMark();
QString StalePageObjectText();
