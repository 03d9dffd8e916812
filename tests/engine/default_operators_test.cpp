// Every operator of the default custom operators file can be served: its routine is chosen,
// and a sign-in page made of its own input names, loaded at the address its routine starts
// with, is recognised (a page kind, or the next page to load) instead of waiting for the
// time-out.
#include "CustomOperators.h"
#include "RequestSession.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "WhatKindOfFile.h"
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DefaultOperatorsFile, EveryEntryIsServedByARoutineOrARecognisedPage) {
    TempWorkDir work;
    ResetCustomOperators();
    LoadCustomOperators();  // as at start: the default file is written and read
    int entries = 0;
    for (const QString &section : CustomOperatorSections()) {
        const QString shortName = CustomOperatorValue(section, u"ShortName"_s);
        if (shortName.isEmpty()) continue;  // a heading
        SCOPED_TRACE(section.toStdString());
        ++entries;
        TIssaUrlInfo e = GetIssaUrlByShortName(shortName);
        ASSERT_EQ(e.ShortName, shortName);
        e.Login = u"9001234567"_s;
        e.Password = u"secret"_s;
        const TRoutineChoice c = SelectRoutine(e);
        ASSERT_FALSE(c.Routine.isEmpty());
        // A routine of its own drives the site.
        if (c.Routine != RoutineNavigate && c.Routine != RoutineFirstPage && c.Routine != RoutinePost) continue;
        // The program's own test pages (rule 22) are whatever the maker's page holds.
        if (c.Rule == 22) continue;
        // The page kinds: the address the routine opens (an ISSA address comes back with the
        // no-cache parameter), with a sign-in form of the entry's own input names.
        QString address = c.Routine == RoutinePost ? c.Args.value(1) : c.Args.value(0);
        address.replace(u"function=is_login"_s, u"function=is_newlog"_s);
        if (c.Routine != RoutinePost && c.Args.value(1) != u"0"_s) address = AddNoCacheParameter(address, 1);
        const QString login = e.LoginName.isEmpty() ? u"login"_s : e.LoginName;
        const QString passw = e.PasswName.isEmpty() ? u"password"_s : e.PasswName;
        const QString page = u"<html><body><form method=post><input name=%1><input type=password name=%2>"
                             u"</form></body></html>"_s.arg(login, passw);
        const TKindResult k = WhatKindOfFile(page, address, TKindContext());
        EXPECT_TRUE(k.Kind != 0 || !k.NavigateTo.isEmpty())
            << "routine " << c.Routine.toStdString() << " rule " << c.Rule << " at " << address.toStdString();
    }
    EXPECT_EQ(entries, 23);
    ResetCustomOperators();
}
