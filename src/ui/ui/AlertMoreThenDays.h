#pragma once
// TfrmAlertMoreThenDays: after a request cycle, the phones whose balance has not changed for
// at least their configured number of days. Not modal; closes itself after 60 seconds unless
// "Не закрывать автоматически" (kept in [Setup] "NoCloseMoreThenDaysWindow") is on.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

class QCheckBox;
class QLabel;
class QTableWidget;
class TIniFile;

// One listed phone.
struct TNoChangePhone {
    QString Login;         // as entered in the settings
    QString Alias;
    int Days = 0;          // its threshold (BalanceNotChangedMoreThen)
    int NoChangeDays = 0;
};

class TfrmAlertMoreThenDays : public QDialog {
    Q_OBJECT
public:
    TfrmAlertMoreThenDays(TIniFile &ini, const QList<TNoChangePhone> &phones, QWidget *parent = nullptr);
    ~TfrmAlertMoreThenDays() override;

    static QString Caption();  // "Баланс у телефонов долго не менялся"
    // Frees a window still open, creates a new one, fills and shows it (not modal).
    static TfrmAlertMoreThenDays *ShowAlert(TIniFile &ini, const QList<TNoChangePhone> &phones);
    // The window ShowAlert opened, while it is open.
    static TfrmAlertMoreThenDays *Current();

    QTableWidget *Grid() const { return sgPhones; }
    QCheckBox *NoCloseBox() const { return cbNoClose; }
    int SecondsLeft() const { return m_secondsLeft; }
    bool TimerRunning() const { return m_timer.isActive(); }
    // One second of the countdown.
    void Tick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TIniFile &m_ini;
    QTableWidget *sgPhones = nullptr;
    QLabel *lblSeconds = nullptr;
    QCheckBox *cbNoClose = nullptr;
    QTimer m_timer;
    int m_secondsLeft = 60;
};
