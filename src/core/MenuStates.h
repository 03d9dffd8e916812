#pragma once
// The enabled and visible states of the tray menu and the phones window's menu around a
// request run; set by the scheduler, applied by the windows.
struct TMenuStates {
    // tray menu
    bool SetupEnabled = true;
    bool QueryNowEnabled = true;
    bool AboutEnabled = true;
    bool HistoryEnabled = true;
    bool PhonesInfoEnabled = true;
    bool QueryNowVisible = true;
    bool StopRequestVisible = false;
    bool QueryBadEnabled = false;
    // phones window menu
    bool PhoneItemsVisible = true;      // one phone, from this phone on, Excel, history, SMS
    bool PhoneStopVisible = false;
    bool AdditionalActionsAllowed = true;  // shown when this holds and the item has sub-items
    friend bool operator==(const TMenuStates &, const TMenuStates &) = default;
};
// With on false (a run in progress) every item that starts work is off and the stop items show.
TMenuStates MenuStatesFor(bool on, bool haseBadPhones);
