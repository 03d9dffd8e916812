#pragma once
// Tray pictures: the number drawn at run time into the icon, and the program's own pictures
// (base picture, animation frames, hint title, balloon icons) from the resources.
#include "TrayValue.h"
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

// The picture sizes the tray icon carries; the tray host picks the one it needs.
const QList<int> &TrayIconSizes();

// The largest font size (points, counted down from `largest` to 0) at which the text's
// width and the height of its digits (with the underline when the font is underlined) both
// fit into width × height pixels; 0 when none fits.
// Raises "CreateIcon.GetFontSize -- > …".
int GetFontSize(const QFont &font, int width, int height, const QString &text, int largest = 15);

// The text centred in a transparent square picture of `pixels` pixels; the font size is
// given for a 16-pixel picture and scaled with the picture (0: automatic; an automatic size
// below 6 draws "---"). Bold when asked, underlined when the figure is in thousands. A thin
// halo of the opposite brightness keeps the digits readable on light and dark panels.
// Raises "CreateIcon.CreateTextIcon -- > …".
QImage CreateTextImage(const QString &text, const QColor &color, bool bold, bool inThousands,
                       const QString &fontName, int fontSize, int pixels);
// The text actually drawn at that size ("---" when the text does not fit).
QString FittedIconText(const QString &text, bool bold, bool inThousands, const QString &fontName,
                       int fontSize, int pixels);
QIcon CreateTextIcon(const QString &text, const QColor &color, bool bold, bool inThousands,
                     const QString &fontName, int fontSize);
// TrayNumberText(value) drawn as above. Raises "CreateIcon.CreateNumberIcon -- > …".
QIcon CreateNumberIcon(const QColor &color, bool bold, int fontSize, bool inThousands,
                       const QString &fontName, double value);
QIcon CreateNumberIcon(const TTrayIconParams &params);

// The program's pictures by resource name: "tray_icon_Vellora", "AniTray_0" … "AniTray_9",
// "hint_title_Phone", "INFO", "ERROR", "WARNING". A null icon for an unknown name.
QIcon TrayResourceIcon(const QString &name);
QIcon TrayBaseIcon();             // "tray_icon_Vellora"
QIcon AniTrayIcon(int frame);     // "AniTray_" + frame (0 … 9)
constexpr int AniTrayFrames = 10;
