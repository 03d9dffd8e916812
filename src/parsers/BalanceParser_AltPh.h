#pragma once
// Alterphone: the balance reply (pages with ">ALTERPHONE<").
#include "MyTypes.h"
#include <QString>

// An "<ERROR>" element: ErrorMsg := its text, Status 3.
void ParseBalance_AltPh(const QString &text, TIssa &r);
