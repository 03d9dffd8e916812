#pragma once
// The proxy choice of the proxy dialog: stored in the section "Connection" of the in-memory
// settings file at once (whatever the settings dialog does afterwards) and applied to the
// browser session.
#include <QString>

class TIniFile;

struct TProxyChoice {
    QString Type;  // "IE", "NoProxy" or "Manual"
    QString Manual;
    bool UseAuthor = false;
    QString UserName;
    QString Password;  // in the clear; stored scrambled (empty stays empty)
};
// The stored choice from the settings model.
TProxyChoice CurrentProxyChoice();
// Stores the choice into the settings model and the file, then applies it to the session.
void StoreAndApplyProxyChoice(TIniFile &ini, const TProxyChoice &choice);
