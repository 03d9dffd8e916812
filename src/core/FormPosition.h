#pragma once
// Where a window was: its place and size kept in a section of a settings file ("Top",
// "Left", "Width", "Height", and "Maximized", which is only read).
#include "IniFile.h"
#include <QRect>
#include <QString>

// Writes the window's place and size, unless it is maximised or minimised.
void SaveFormPosition(TIniFile &ini, const QString &section, const QRect &geometry, bool maximizedOrMinimized);

struct TFormPosition {
    QRect Geometry;
    bool Maximize = false;
};
// The place to give a window that now stands at current on a desktop of that area: with
// "Maximized" set (and not positionOnly) it is maximised; otherwise the kept values (each
// defaulting to the current one; the size only unless positionOnly), shrunk to the desktop,
// and centred when less than 50 pixels of it would stay on the desktop on any side.
TFormPosition RestoreFormPosition(const TIniFile &ini, const QString &section, const QRect &current,
                                  const QRect &desktop, bool positionOnly);
