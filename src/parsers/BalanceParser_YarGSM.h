#pragma once
// SMARTS Yaroslavl-GSM: the balance reply (pages with "YAROSLAVL_GSM"), read by patterns.
#include "MyTypes.h"
#include <QString>

// An "ERROR" element: ErrorMsg := its text, Status 3, the figures stay as they were.
void ParseBalance_YarGSM(const QString &text, TIssa &r);
