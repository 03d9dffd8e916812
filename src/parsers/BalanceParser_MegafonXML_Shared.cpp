/*
 * Holds the rules shared by the Megafon robot XML readers. ReadMegafonErrorReply detects an
 * <ERROR> reply and hands its text to ApplyMegafonErrorRule. That rule marks the record refused
 * and unsuccessful, so callers return at once. ParsePlanVolumes reads SMS, minutes and Internet
 * from the plan elements, each only while still zero, so values set earlier by the caller win.
 */
#include "BalanceParser_MegafonXML_Shared.h"
#include "ParserContract.h"

void ApplyMegafonErrorRule(TIssa &r, const QString &errorText, bool robotStep) {
    r.ErrorMsg = errorText;
    // The exact Russian refusal text gets a hint appended on a new line, not replaced.
    if (r.ErrorMsg == QStringLiteral("Доступ автоматизированным системам запрещен"))
        r.ErrorMsg += QStringLiteral("\r\nВам надо подключить эту услугу через Сервис-Гид");
    // On the robot step, any text holding the English refusal is replaced as a whole by the
    // Russian message.
    if (robotStep && r.ErrorMsg.contains(QStringLiteral("Robot login is not allowed")))
        r.ErrorMsg = QStringLiteral("Доступ для автоматизированных систем запрещен.\r\n"
                                    "Вам надо подключить эту услугу через Сервис-Гид или обратиться в абонентскую службу");
    r.Status = StatusRefused;
    r.Success = false;
}

bool ReadMegafonErrorReply(TPageReader &p, TIssa &r, bool robotStep) {
    // Only the first ERROR element is used.
    if (!p.Exec(QStringLiteral("<ERROR>(.*?)</ERROR>"))) return false;
    ApplyMegafonErrorRule(r, p.Group(1), robotStep);
    return true;
}

void ParsePlanVolumes(const QString &text, TIssa &r) {
    Guarded(QStringLiteral("BalanceParser_MegafonXML_Shared.ParsePlanVolumes"), [&] {
        TPageReader p(text);
        // Each volume is read only while it is still 0, so a caller's earlier value is never
        // overwritten.
        if (r.SMS == 0) r.SMS = p.IntOf(QStringLiteral("<PLAN_SI>шт</PLAN_SI>.*?<VOLUME_AVAILABLE>(.*?)<"));
        if (r.Min == 0) r.Min = p.IntOf(QStringLiteral("<PLAN_SI>мин</PLAN_SI>.*?<VOLUME_AVAILABLE>(.*?)<"));
        if (r.Internet == 0) r.Internet = p.FloatOf(QStringLiteral("<PLAN_NAME>Интернет.*?<VOLUME_AVAILABLE>(.*?)<"));
    });
}
