#pragma once
// The small window shown while the settings dialog is being built ("Открывается окно
// настроек программы"); it goes as soon as the dialog is ready.
#include <QWidget>

class TfrmOpenSetupProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmOpenSetupProgress(const QString &caption);
    // Shows the window centred on the screen and lets it paint before the work starts.
    void ShowNow();
};
