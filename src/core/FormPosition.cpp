/*
 * Saves a window's place and size to a settings section and restores them. The restored rectangle
 * is shrunk to the desktop and centred when too little of it would show.
 */
#include "FormPosition.h"

using namespace Qt::StringLiterals;

void SaveFormPosition(TIniFile &ini, const QString &section, const QRect &geometry, bool maximizedOrMinimized) {
    // A maximised or minimised window writes nothing, so the last normal geometry stays in the
    // file.
    if (maximizedOrMinimized) return;
    ini.WriteInteger(section, u"Top"_s, geometry.top());
    ini.WriteInteger(section, u"Left"_s, geometry.left());
    ini.WriteInteger(section, u"Width"_s, geometry.width());
    ini.WriteInteger(section, u"Height"_s, geometry.height());
}

TFormPosition RestoreFormPosition(const TIniFile &ini, const QString &section, const QRect &current,
                                  const QRect &desktop, bool positionOnly) {
    TFormPosition out;
    out.Geometry = current;
    if (!positionOnly && ini.ReadBool(section, u"Maximized"_s, false)) {
        out.Maximize = true;
        return out;
    }
    int left = ini.ReadInteger(section, u"Left"_s, current.left());
    int top = ini.ReadInteger(section, u"Top"_s, current.top());
    int width = current.width(), height = current.height();
    if (!positionOnly) {
        width = ini.ReadInteger(section, u"Width"_s, width);
        height = ini.ReadInteger(section, u"Height"_s, height);
    }
    // The size is clamped before the visibility test, so a window wider than the desktop still
    // centres inside it.
    width = qMax(1, qMin(width, desktop.width()));
    height = qMax(1, qMin(height, desktop.height()));
    // Each side needs 50 pixels of overlap: on a desktop at 0 with width 1920, right() is 1919, so
    // a window at left 1900 fails since 1869 < 1900.
    const bool visible = left + width >= desktop.left() + 50 && desktop.right() - 50 >= left &&
                         top + height >= desktop.top() + 50 && desktop.bottom() - 50 >= top;
    if (!visible) {
        left = desktop.left() + (desktop.width() - width) / 2;
        top = desktop.top() + (desktop.height() - height) / 2;
    }
    out.Geometry = QRect(left, top, width, height);
    return out;
}
