#pragma once
// "Настройка Proxy сервера": the proxy of the browser session (system settings, none, or an
// address of the user's choice with an optional user name and password). OK stores the
// choice in the settings file at once and applies it to the browser session.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class TIniFile;

class TfrmProxyServerSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProxyServerSetup(TIniFile &ini, QWidget *parent = nullptr);
    void bnOKClick();

private:
    void States();
    TIniFile &m_ini;
    QRadioButton *m_ie, *m_none, *m_manual;
    QLineEdit *m_address, *m_user, *m_pass;
    QCheckBox *m_auth;
};
