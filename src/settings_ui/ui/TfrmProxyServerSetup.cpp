/*
 * Dialog for choosing the proxy mode: three radio buttons for the modes, an address field for the
 * manual mode, and an optional user name and password. The constructor builds the controls and
 * fills them from CurrentProxyChoice. It then connects the three mode buttons and the
 * authorisation box to States, which keeps the address field and the credential fields enabled
 * only where they apply. OK runs bnOKClick through GuardEntry. bnOKClick builds a TProxyChoice
 * from the controls, passes it with the settings file to StoreAndApplyProxyChoice, tells the user
 * a restart may be needed and accepts the dialog. Cancel only rejects.
 */
#include "TfrmProxyServerSetup.h"
#include "Errors.h"
#include "ProxySetup.h"
#include "UserDialogs.h"
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmProxyServerSetup::TfrmProxyServerSetup(TIniFile &ini, QWidget *parent) : QDialog(parent), m_ini(ini) {
    setObjectName(u"frmProxyServerSetup"_s);
    setWindowTitle(u"Настройка Proxy сервера"_s);
    auto *v = new QVBoxLayout(this);
    m_ie = new QRadioButton(u"Использовать настройки прокси из Internet Explorer"_s);
    m_ie->setObjectName(u"rbProxy_IE"_s);
    // On this system the mode means the desktop's proxy settings (or http_proxy and friends).
    m_ie->setToolTip(u"После установки этого режима может потребоваться перезагрузка программы !"_s);
    m_none = new QRadioButton(u"Не использовать прокси-сервер"_s);
    m_none->setObjectName(u"rbProxy_NoProxy"_s);
    m_manual = new QRadioButton(u"Использовать собственные настройки"_s);
    m_manual->setObjectName(u"rbProxy_Manual"_s);
    m_address = new QLineEdit;
    m_address->setObjectName(u"edProxy_Manual"_s);
    m_address->setToolTip(u"Например: proxy.example.com:3128"_s);
    m_address->setPlaceholderText(u"proxy.example.com:3128"_s);
    m_auth = new QCheckBox(u"Требуется авторизация на прокси-сервере"_s);
    m_auth->setObjectName(u"cbProxy_UseAuthor"_s);
    m_user = new QLineEdit;
    m_user->setObjectName(u"edProxy_UserName"_s);
    m_pass = new QLineEdit;
    m_pass->setObjectName(u"edProxy_UserPass"_s);
    m_pass->setEchoMode(QLineEdit::Password);
    v->addWidget(m_ie);
    v->addWidget(m_none);
    v->addWidget(m_manual);
    auto *addr = new QHBoxLayout;
    addr->setContentsMargins(24, 0, 0, 0);
    addr->addWidget(m_address);
    v->addLayout(addr);
    v->addWidget(m_auth);
    auto *form = new QFormLayout;
    form->setContentsMargins(24, 0, 0, 0);
    form->addRow(u"Имя"_s, m_user);
    form->addRow(u"Пароль"_s, m_pass);
    v->addLayout(form);
    auto *ok = new QPushButton(u"OK"_s);
    ok->setObjectName(u"bnOK"_s);
    ok->setDefault(true);
    ok->setToolTip(u"Возможно, после изменения этих настроек надо будет перезагрузить программу!"_s);
    auto *cancel = new QPushButton(u"Cancel"_s);
    cancel->setObjectName(u"bnCancel"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    // OK goes through GuardEntry. Cancel goes straight to reject and stores nothing.
    connect(ok, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnOKClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // If the stored type is none of the three known strings, no radio button is checked. bnOKClick
    // then saves that state as "IE", because it falls through to the last choice.
    const TProxyChoice c = CurrentProxyChoice();
    if (c.Type == u"IE"_s) m_ie->setChecked(true);
    else if (c.Type == u"NoProxy"_s) m_none->setChecked(true);
    else if (c.Type == u"Manual"_s) m_manual->setChecked(true);
    // The address and the credentials are filled in whatever the mode, so values kept from an
    // earlier manual setup show up even while another mode is chosen.
    m_address->setText(c.Manual);
    m_auth->setChecked(c.UseAuthor);
    m_user->setText(c.UserName);
    m_pass->setText(c.Password);
    // These connections are made after the fill above, so the setChecked calls there do not run
    // States. The explicit call below brings the enabled states in line once.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{m_ie, m_none, m_manual, m_auth})
        connect(b, &QAbstractButton::toggled, this, [this] { States(); });
    States();
    setMinimumWidth(420);
}

void TfrmProxyServerSetup::States() {
    // Choosing no proxy also clears the authorisation box. That toggle enters States again through
    // its own connection, which then finds nothing left to clear and sets the same enabled states.
    if (m_none->isChecked() && m_auth->isChecked()) m_auth->setChecked(false);
    m_address->setEnabled(m_manual->isChecked());
    m_user->setEnabled(m_auth->isChecked());
    m_pass->setEnabled(m_auth->isChecked());
}

void TfrmProxyServerSetup::bnOKClick() {
    TProxyChoice c;
    // Any state other than no proxy or manual, including no radio button checked, is stored as
    // "IE".
    c.Type = m_none->isChecked() ? u"NoProxy"_s : m_manual->isChecked() ? u"Manual"_s : u"IE"_s;
    c.Manual = m_address->text();
    c.UseAuthor = m_auth->isChecked();
    c.UserName = m_user->text();
    c.Password = m_pass->text();
    // The address and the credentials are stored even when their mode is not chosen, so they are
    // still there the next time the dialog opens.
    StoreAndApplyProxyChoice(m_ini, c);
    ShowMessage(this, u"Для гарантированного изменения настроек прокси-сервера надо перезагрузить программу"_s);
    accept();
}
