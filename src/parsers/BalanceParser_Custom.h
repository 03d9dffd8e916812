#pragma once
// A phone's own ("Custom") operator: the request it sends and the five rules that read
// the reply.
#include "MyTypes.h"
#include <QString>

// What one rule picks out of a text: the value, its 0-based start and its length.
struct TCustomValue {
    QString Value;
    int Start = 0;
    int Length = 0;
};

// Marker mode: the text between StrBefore and StrAfter (case-sensitive; an empty marker
// means the start or the end of the text). Expression mode: the groups 1..10 joined when
// the expression has a "(", else the whole match. Failures raise VlError with the texts
// the user sees ("Не найдена подстрока \"Перед\"", ...).
TCustomValue ExtractCustomValue(bool useRegExpr, const QString &text, const QString &strBefore,
                                const QString &strAfter, const QString &regExpr);

// The number rules' conversion: "," is the decimal point, blanks and no-break spaces
// are dropped; the amount in ten-thousandths, or VlError "Полученные данные не являются
// числом: ..." when it is not a number (or is exactly -230973).
qint64 CustomNumber(const QString &value);

// Applies the enabled rules to the reply. True when at least one rule gave a value. On
// any rule failure ErrorMsg lists one line per failed rule, Status is 1 and no figure is
// kept; otherwise the figures are stored and Status is 0.
bool ParseBalance_Custom(const QString &text, TIssa &r, const TCustomOperator &op);

// The request of a custom operator, built from its definition and the phone's raw login
// and password. GET: the address with the query string after "?" (or "&" when the address
// has one already). POST: the query string as the body (one blank when empty) sent to
// the address. "[login]" and "[password]" are replaced by the values, percent-encoded so
// that "&", "+", "#" or "%" in a password reach the site as typed.
struct TCustomRequest {
    bool Post = false;
    QString Address;
    QString Body;
};
TCustomRequest BuildCustomOperatorRequest(const TCustomOperator &op, const QString &login, const QString &password);
