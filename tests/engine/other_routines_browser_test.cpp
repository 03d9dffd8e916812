// A routine of the other operators stopped or timed out between its steps: it hands nothing
// over, the request ends with the stop or time-out text, and the engine classifies pages
// again (and no longer keeps replies) for the next phone of the same session.
#include "FakeSite.h"
#include "Globals.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "RequestSession.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Fixture with a fake site standing in for the Tele2 sign-on and cabinet. Phone 1 is a Tele2
// phone, and phone 2 is a custom operator that reads its balance between "<b>" and "</b>" of the
// /acc page.
class OtherRoutinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.Listening());
        unical_ChangeStaticOperators();
        ClearOperatorOverrides();
        // Both Tele2 site keys point at the fake root, so every address the Tele2 routine builds
        // lands on the fake site.
        SetOperatorSiteOverride(u"Tele2Cabinet"_s, site.Root() + u'/');
        SetOperatorSiteOverride(u"Tele2Sso"_s, site.Root() + u'/');
        ::Setup().SetText(TSetting::edTimeOutMinutes, u"3"_s);
        CreateLogger(work.File(u"engine.log.txt"_s), true, true);
        site.Page(u"/sso/logout"_s, "<html><body>bye</body></html>");
        site.Page(u"/ssotele2/wap/auth"_s, "<html><body><form method=post action=/signed><input id=pNumber name=n>"
                                           "<input id=pass type=password name=p></form></body></html>");
        site.Page(u"/signed"_s, "<html><body>ok</body></html>");
        // This page never answers, so the Tele2 routine waits here until it is stopped or timed
        // out.
        site.Hang(u"/getFreshBalance"_s);
        // The balance is 42.5 between the tags; the test expects Money::FromRaw(425000), that is
        // 42.5 × 10000 raw units.
        site.Page(u"/acc"_s, ToCp1251(u"<html><body>Баланс <b>42.5</b></body></html>"_s));
        TPhonePointer &tele2 = PhonePointer(1);
        tele2.Monitor = true;
        tele2.Number = u"9001000001"_s;
        tele2.Password = u"pw"_s;
        tele2.Region = u"TELE2"_s;
        TPhonePointer &custom = PhonePointer(2);
        custom.Monitor = true;
        custom.Number = u"9001000002"_s;
        custom.Region = u"Custom"_s;
        custom.CustomOperator.URL = site.Url(u"/acc"_s);
        custom.CustomOperator.UseGet = true;
        custom.CustomOperator.Balance.Enabled = true;
        custom.CustomOperator.Balance.StrBefore = u"<b>"_s;
        custom.CustomOperator.Balance.StrAfter = u"</b>"_s;
        session.WaitPercent = 2;
    }
    void TearDown() override {
        ClearOperatorOverrides();
        DestroyLogger();
        // Clears the stop flag so a later test does not start already stopped.
        RunFlags() = TRunFlags();
    }
    // Whether the log lines added since the list had `since` lines hold the text.
    bool LogHasSince(qsizetype since, const QString &part) const {
        // The list is newest first, so the lines added since are its first size − since entries:
        // 12 lines now and 9 before gives indices 0 to 2.
        const QStringList &lines = session.LogLines();  // newest first
        for (qsizetype i = 0; i < lines.size() - since; ++i)
            if (lines[i].contains(part)) return true;
        return false;
    }

    TempWorkDir work;
    FakeSite site;
    TRequestSession session;
};

TEST_F(OtherRoutinesTest, StoppedOrTimedOutRoutineHandsNothingOverAndTheNextPhoneIsClassified) {
    struct TCase {
        bool Stop;
        QString Message;
    };
    const TCase cases[] = {
        {false, u"TimeOut: Нет информации о балансе в течение 3 минут"_s},
        {true, u"Запрос остановлен пользователем"_s},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Stop ? "stop" : "time-out");
        RunFlags() = TRunFlags();
        site.ClearRequests();
        ResetIssaResult(IssaArray(1));
        IssaArray(1).Balance = Money::FromUnits(7);
        // The time-out case gets 4 s, so it ends soon at the hanging page; the stop case gets 30
        // s, so the stop, not the time-out, ends it.
        session.TimeOutOverrideMs = c.Stop ? 30000 : 4000;
        QTimer stopper;
        stopper.setSingleShot(true);
        // Polls every 50 ms and sets the stop flag only once the hanging page has been asked for,
        // so the stop falls between the routine's steps.
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            if (site.Hits(u"/getFreshBalance"_s) > 0) RunFlags().StopRequest = true;
            else stopper.start(50);
        });
        if (c.Stop) stopper.start(50);
        // The log length before the request, so only the lines this request adds are searched.
        const qsizetype before = session.LogLines().size();
        session.RequestInfoForPhoneID(1, 0);
        const TIssa &r = IssaArray(1);
        EXPECT_EQ(r.Status, StatusFailed);
        EXPECT_TRUE(r.ErrorMsg.endsWith(c.Message)) << r.ErrorMsg.toStdString();
        // The balance set before the request stays, since no page was handed to a parser.
        EXPECT_EQ(r.Balance, Money::FromUnits(7));
        EXPECT_TRUE(LogHasSince(before, u"Ждем подгрузку динамической информации"_s) ||
                    LogHasSince(before, u"Грузим баланса"_s));
        EXPECT_FALSE(LogHasSince(before, u"Вид страницы"_s));  // nothing was handed over
        EXPECT_TRUE(session.ClassifyDocuments);
        EXPECT_FALSE(session.Browser().KeepReplies);
        EXPECT_EQ(site.Hits(u"/expenses/reports"_s), 0);

        // Flags are cleared and the time-out is long, so phone 2 is read normally; its parsed
        // balance shows the engine classifies pages again.
        RunFlags() = TRunFlags();
        session.TimeOutOverrideMs = 30000;
        session.RequestInfoForPhoneID(2, 0);
        EXPECT_EQ(IssaArray(2).Status, StatusParsed) << IssaArray(2).ErrorMsg.toStdString();
        EXPECT_EQ(IssaArray(2).Balance, Money::FromRaw(425000));
    }
}

}  // namespace
