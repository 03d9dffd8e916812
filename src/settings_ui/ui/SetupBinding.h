#pragma once
// The copy between the settings dialog's controls and the settings model, driven by the key
// table: every control whose object name is a row's name (a TSetting) holds that setting.
// Check boxes (two or three states), radio buttons, line edits, combo boxes (an Integer row
// keeps the item index, a Text row the item text), time edits and colour buttons
// (TColorButton) are known; rows without a control are left alone.
#include "SettingKeys.h"
#include <QList>
#include <QPushButton>

class QWidget;

// A button that shows and holds a colour (0x00BBGGRR, the settings file's order): either as
// its text colour (the tray colours) or as its face (the phones window's colours).
class TColorButton : public QPushButton {
    Q_OBJECT
public:
    enum Mode { TextColour, FaceColour };
    TColorButton(const QString &text, Mode mode, QWidget *parent = nullptr);
    quint32 Color() const { return m_color; }
    void SetColor(quint32 bgr);
    // Opens the colour chooser; true when a colour was chosen.
    bool Choose();
signals:
    void ColorChosen();
private:
    Mode m_mode;
    quint32 m_color = 0;
};

// The rows the binding copies: the model's rows kept in the file (or the registry) and the
// column set, in the table's order.
QList<TSetting> BoundSettings();
// Controls ← model, for the given rows (all bound rows when empty).
void LoadControls(QWidget *root, const QList<TSetting> &rows = {});
// Controls → model. Only values that differ from the model's are written, so an untouched
// password keeps its stored scramble and an untouched setting stays unchanged.
void SaveControls(const QWidget *root, const QList<TSetting> &rows = {});
// The control of a row under root (nullptr when the dialog has none).
QWidget *ControlOf(const QWidget *root, TSetting s);
