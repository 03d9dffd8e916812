/*
 * Maps one switch to all menu flags: on enables the starting items, off shows the stop items;
 * QueryBad also needs bad phones.
 */
#include "MenuStates.h"

TMenuStates MenuStatesFor(bool on, bool haseBadPhones) {
    TMenuStates m;
    m.SetupEnabled = m.QueryNowEnabled = m.AboutEnabled = m.HistoryEnabled = m.PhonesInfoEnabled = on;
    m.QueryNowVisible = on;
    m.StopRequestVisible = !on;
    m.QueryBadEnabled = on && haseBadPhones;
    m.PhoneItemsVisible = on;
    m.PhoneStopVisible = !on;
    m.AdditionalActionsAllowed = on;
    return m;
}
