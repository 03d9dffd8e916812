#pragma once
// The text of a reply as the server sent it: its bytes decoded by the reply's own charset.
#include <QByteArray>
#include <QString>

// The charset a reply names, first that holds: the Content-Type header's "charset=", a byte
// order mark, the XML declaration's "encoding=", a "<meta>" element near the start
// ("charset=" in its attributes); otherwise "windows-1251", the code page of the sites the
// program knows. Lower case.
QByteArray ReplyCharset(const QByteArray &bytes, const QByteArray &contentType);
// The bytes decoded with that charset (an unknown charset reads as Windows-1251).
QString DecodeReplyText(const QByteArray &bytes, const QByteArray &contentType);
