/*
 * Sends the phone's custom operator request in the session's browser with scripts turned on, as a
 * POST of the built body or a no-cache navigation to the built address.
 */
#include "BalanceParser_Custom.h"
#include "EngineRoutines.h"
#include "Errors.h"
#include "MyTypes.h"

using namespace Qt::StringLiterals;

void CustomOperatorQuery(TRequestSession &s) {
    Guarded(u"TfrmWB.CustomOperatorQuery"_s, [&] {
        s.SetScriptsEnabled(true);
        const TPhonePointer &phone = PhonePointer(s.CurrentPhone);
        // The login and password as the phone's settings hold them.
        const TCustomRequest request = BuildCustomOperatorRequest(phone.CustomOperator, phone.Number, phone.Password);
        if (request.Post) s.PostWithWebBrowser(request.Body, request.Address, true);
        else s.NavigateNoCache(request.Address, true);
    });
}
