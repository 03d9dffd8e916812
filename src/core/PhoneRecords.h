#pragma once
// Accessors and reset operations over the two phone arrays, the alarm thresholds in force,
// and the TAB-separated information table.
#include "MyTypes.h"
#include <QByteArray>
#include <QStringList>

void ClearIssa(TIssa &r);
// A result record as bytes and back, every field exact (a request session hands its result
// to the program this way). False from ReadIssa when the bytes are not a whole record.
QByteArray IssaToBytes(const TIssa &r);
bool IssaFromBytes(const QByteArray &bytes, TIssa &r);
void ResetIssaResult(TIssa &r);
// The error text of a request that broke off with an error the program did not expect.
QString UnrecognisedErrorText();
// Such a request's record: a failure (never a success), with that text unless it has its own.
void MarkRequestFailed(TIssa &r);
void SetNotSuccessToIssaArray();
void SetNotSuccessToIssaArrayWhereBad();
void SetNotSuccessToIssaArrayWhereCurrentAndDown(int first);

QString UserPhone(int slot);
QString Password(int slot);
QString Alias(int slot);
bool MonitorPhoneEnabled(int slot);
bool ShowTrayChecked(int slot);
int MonitorPhonesCount();
// The settings window's: result alias, else trimmed user name, else trimmed login.
QString PhoneAliasEx(int slot);
// The Common unit's: the result record's alias only.
QString CommonPhoneAliasEx(int slot);
QString PhoneHumanInfo(int slot);

// Thresholds in force for a phone (individual or global), or NotSet.
double AlarmBalance(int slot);
int GetAlarmTurnOff(int slot);
bool NeedMarkBalance(int slot);
bool NeedMarkTurnOff(int slot);
bool AnyPhoneMarked();

// "F4"/"F0": fixed decimals with ".", empty when exactly 0.
QString FormatFixedOrEmpty(double value, int decimals);
QString FormatMoneyOrEmpty(Money value);

// Appends the information table to lines; true when at least one phone row was added.
bool SaveAllInfoToTextFile(QStringList &lines);
