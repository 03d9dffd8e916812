/*
 * Moves the proxy choice between the settings model and the settings file. CurrentProxyChoice
 * reads the five proxy rows from the model. StoreAndApplyProxyChoice writes them back into the
 * model, saves them to the given ini and then calls ApplyProxySettings.
 */
#include "ProxySetup.h"
#include "IniFile.h"
#include "Passw.h"
#include "ProxySettings.h"
#include "SettingsFiles.h"
#include "SetupModel.h"

using namespace Qt::StringLiterals;

TProxyChoice CurrentProxyChoice() {
    const TSetupModel &m = Setup();
    TProxyChoice c;
    c.Type = m.Text(TSetting::Proxy_Type);
    c.Manual = m.Text(TSetting::edProxy_Manual);
    c.UseAuthor = m.Checked(TSetting::cbProxy_UseAuthor);
    c.UserName = m.Text(TSetting::edProxy_UserName);
    c.Password = m.Text(TSetting::edProxy_UserPass);
    return c;
}

void StoreAndApplyProxyChoice(TIniFile &ini, const TProxyChoice &c) {
    TSetupModel &m = Setup();
    // Any type other than "NoProxy" or "Manual", an empty one included, is stored as "IE".
    const QString type = c.Type == u"NoProxy"_s || c.Type == u"Manual"_s ? c.Type : u"IE"_s;
    m.SetText(TSetting::Proxy_Type, type);
    m.SetText(TSetting::edProxy_Manual, c.Manual);
    m.SetChecked(TSetting::cbProxy_UseAuthor, c.UseAuthor);
    m.SetText(TSetting::edProxy_UserName, c.UserName);
    if (c.Password != m.Text(TSetting::edProxy_UserPass)) m.SetText(TSetting::edProxy_UserPass, c.Password);
    SaveSettingRows(ini, {TSetting::Proxy_Type, TSetting::edProxy_Manual, TSetting::cbProxy_UseAuthor,
                          TSetting::edProxy_UserName});
    // An empty password is written to its section and key as an empty string directly, not through
    // SaveSettingRows.
    if (c.Password.isEmpty()) {
        const TSettingKey &k = SettingKey(TSetting::edProxy_UserPass);
        ini.WriteString(k.Section, k.Key, QString());
    } else {
        SaveSettingRows(ini, {TSetting::edProxy_UserPass});
    }
    ApplyProxySettings();
}
