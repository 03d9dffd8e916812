#pragma once
// Skylink St Petersburg: the XML reply (marked "SKYSPB") with the client and balance blocks,
// an operator's message and a new service address.
#include "MyTypes.h"
#include <QString>

void ParseBalance_SkylinkSpb(const QString &text, TIssa &r);
// How the service's new address is kept in the settings: per character two upper-case
// hexadecimal digits of the bitwise complement of its Windows-1251 code ("ab" → "9E9D").
QString SkylinkSpbEncodeAddress(const QString &address);
QString SkylinkSpbDecodeAddress(const QString &stored);
// The message as the settings keep it: on one line (line breaks become blanks), trimmed.
QString SkylinkSpbSettingsText(const QString &message);
// The operator's last message and new address are kept in the settings file
// (TOption::CompanyMessage, TOption::NewUrl).
inline const QString SkylinkSpbMessageCaption = QStringLiteral("Сообщение от оператора Скайлинк-С.Петербург");
