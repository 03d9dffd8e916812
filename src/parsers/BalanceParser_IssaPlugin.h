#pragma once
// The reply of an operator plugin in library form: one element per figure, each read with
// GetXmlTagValue (case-sensitive tag names).
#include "MyTypes.h"
#include <QString>

// An "Error" element with text: ErrorMsg := it, Status 2, the figures stay as they were.
// Otherwise the record is reset and every figure element is read ("Balance", "LicSchet",
// "UserName", "TarifPlan", "TurnOff", "BlockStatus", "AnyString", "Min", "Sec", "Internet",
// "Expired"). Values written with the XML entities &lt; &gt; &quot; &apos; &amp; read as
// their characters.
void ParseBalance_IssaPlugin(const QString &reply, TIssa &r);
