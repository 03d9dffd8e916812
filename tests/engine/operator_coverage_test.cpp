// Every operator the program offers reaches something this build has: each of the 23 built-in
// entries and each entry of the default custom operators file is given to the routine
// selection; a routine of its own must exist in the engine's routine table, and the page kind
// its result ends in (the tag or address it hands its pages over with, or for the generic
// flow a result page of that operator at the address the flow opens) must have a parser.
//
// The Beeline and Skylink routines and parsers are built on their own; where this build does
// not have them yet the entry is counted as owed to them, by name, and every other entry (the
// MTS, ISSA-type and Internet-assistant sites included) must be served.
#include "CustomOperators.h"
#include "OtherOperatorRequests.h"
#include "RequestSession.h"
#include "ResultCompletion.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "WhatKindOfFile.h"
#include "common.h"
#include "Win1251.h"
#include <QSet>
#include <gtest/gtest.h>
#include <iostream>

using namespace Qt::StringLiterals;

namespace {

// The routines and parser kinds of the Beeline and Skylink families.
const QSet<QString> &FamilyRoutines() {
    static const QSet<QString> set{u"RequestBeeNewLK"_s, u"RequestBeeCorporative"_s, u"SkyPoint2"_s,
                                   u"RequestSkylinkLK"_s, u"RequestSkylinkNew"_s};
    return set;
}
bool FamilyKind(int kind) {
    static const QSet<int> set{8, 9, 13, 14, 20, 31, 56, 58, 64, 70, 76, 78, 82};
    return set.contains(kind);
}

// The tag or address a routine hands its pages over with (its result page kind follows from
// it); empty for a routine that never hands over.
QString HandOverAddress(const QString &routine, const TIssaUrlInfo &e) {
    static const QHash<QString, QString> tags{
        {u"RequestTele2"_s, u"Tele2"_s},         {u"RequestSKYPE"_s, u"SKYPE"_s},
        {u"RequestMgfNewLK"_s, u"MgfLK"_s},      {u"RequestMgfMoscow_XML"_s, u"MgfM2"_s},
        {u"RequestMgfMoscowAsGadjet"_s, u"MgfAll"_s}, {u"RequestMgfKavkaz_XML"_s, u"MgfKV"_s},
        {u"RequestMgfVolga_XML"_s, u"MgfVolgaXML"_s}, {u"RequestUTEL"_s, u"UTEL"_s},
        {u"RequestKyivstar"_s, u"kyivstar"_s},   {u"RequestVelcom"_s, u"Velcom"_s},
        {u"RequestLANBilling"_s, u"LanB"_s},     {u"RequestMtsLK"_s, u"MtsLK"_s},
        {u"RequestMtsIP"_s, u"MtsIP"_s},         {u"RequestMtsLkAndIp"_s, u"MtsIP"_s},
        {u"RequestBeeNewLK"_s, u"BeeNew"_s},     {u"RequestBeeCorporative"_s, u"BeeС"_s},
        {u"SkyPoint2"_s, u"SkyP2"_s},            {u"RequestSkylinkLK"_s, u"SkyP3"_s},
    };
    if (tags.contains(routine)) return tags.value(routine);
    if (routine == u"RequestMgfSZ_Widget" || routine == u"RequestSkylinkNew") return e.ShortName;
    if (routine == u"RequestMgfDV_Common") return QString();
    // the robots, the service guides, Motiv and T-Mobile: the site's own address
    return e.LoginURL + (routine == u"RequestMgfUral_Common" ? u"MGFEKT/WWW/ACCOUNT_INFO"_s : QString());
}

// A result page of a generic-flow operator: its reply, or for the ISSA-type and MTS sites
// (read by the MTS parser) their account page.
QString ResultPage(const TIssaUrlInfo &e) {
    const QHash<QString, QString> replies{
        {u"AltPh"_s, u"alterphone_reply.xml"_s}, {u"СонM"_s, u"sonet_reply.xml"_s},
        {u"ШГСМ"_s, u"shgsm_reply.xml"_s},       {u"ЯрGSM"_s, u"yargsm_reply.xml"_s},
    };
    if (replies.contains(e.ShortName)) return FromCp1251(ReadTestData(u"parsers/"_s + replies.value(e.ShortName)));
    if (e.ShortName == u"MgfML") return u"<html><body><!--[Tarif]-->Лёгкий<!--[/Tarif]--></body></html>"_s;
    if (e.ShortName == u"SkyKr") return u"<html><body>Баланс: 10</body></html>"_s;  // known by its host
    return u"<html><body><img src=\"/img/person.gif\">Актуальный баланс: 10 руб.</body></html>"_s;
}

// The address of that result page.
QString ResultAddress(const TRoutineChoice &c, const TIssaUrlInfo &e) {
    QString a = c.Routine == RoutinePost ? c.Args.value(1) : c.Args.value(0);
    // the Kuban service shows the balance at its "GetBalance" page
    if (a.contains(u"Action=Default"_s)) a.replace(u"Action=Default"_s, u"Action=GetBalance"_s);
    if (e.ShortName == u"MgfML") a = UrlRoot(a) + u"tarif.html"_s;
    return a;
}

struct TReached {
    QString Routine;  // the routine selected (a start step of the generic flow included)
    int Kind = 0;     // the result page kind
    bool Owed = false;
};

TReached Reach(const TIssaUrlInfo &entry) {
    TIssaUrlInfo e = entry;
    e.Login = u"9001234567"_s;
    e.Password = u"secret"_s;
    const TRoutineChoice c = SelectRoutine(e);
    TReached r;
    r.Routine = c.Routine;
    const bool generic = c.Routine == RoutineNavigate || c.Routine == RoutineFirstPage || c.Routine == RoutinePost;
    if (!generic) {
        r.Owed = FamilyRoutines().contains(c.Routine) && !EngineRoutineExists(c.Routine);
        const QString address = HandOverAddress(c.Routine, e);
        if (!address.isEmpty()) r.Kind = WhatKindOfFile(QString(), address, TKindContext()).Kind;
    } else {
        r.Kind = WhatKindOfFile(ResultPage(e), ResultAddress(c, e), TKindContext()).Kind;
    }
    const TKindParser *p = FindKindParser(r.Kind);
    if (p && !p->Run && FamilyKind(r.Kind)) r.Owed = true;
    return r;
}

void Check(const QString &what, const TIssaUrlInfo &e, QStringList &owed) {
    SCOPED_TRACE(what.toStdString());
    const TReached r = Reach(e);
    ASSERT_FALSE(r.Routine.isEmpty());
    if (r.Owed) {
        owed << u"%1 (%2, kind %3)"_s.arg(what, r.Routine).arg(r.Kind);
        return;
    }
    const bool generic = r.Routine == RoutineNavigate || r.Routine == RoutineFirstPage || r.Routine == RoutinePost;
    if (!generic) EXPECT_TRUE(EngineRoutineExists(r.Routine)) << r.Routine.toStdString();
    if (r.Routine == u"RequestMgfDV_Common") return;  // ends with its own error, by design
    const TKindParser *p = FindKindParser(r.Kind);
    ASSERT_NE(p, nullptr) << "routine " << r.Routine.toStdString() << " ends in kind " << r.Kind;
    EXPECT_TRUE(bool(p->Run)) << p->Name().toStdString();
    EXPECT_TRUE(IsFinishingKind(r.Kind)) << r.Kind;
}

}  // namespace

TEST(OperatorCoverage, EveryBuiltInAndDefaultFileEntryReachesARoutineAndAParser) {
    TempWorkDir work;
    SetupStaticOperators();
    ResetCustomOperators();
    LoadCustomOperators();  // the default file, as at start
    QStringList owed;
    int entries = 0;
    for (const TIssaUrlInfo &e : StaticOperators()) {
        ++entries;
        Check(u"built-in \"%1\""_s.arg(e.ShortName), e, owed);
    }
    for (const QString &section : CustomOperatorSections()) {
        const QString shortName = CustomOperatorValue(section, u"ShortName"_s);
        if (shortName.isEmpty()) continue;  // a heading
        ++entries;
        Check(u"servers.ini \"%1\""_s.arg(shortName), GetIssaUrlByShortName(shortName), owed);
    }
    EXPECT_EQ(entries, 23 + 23);
    // Every routine here is in the routine table under its name.
    for (const QString &name : OtherOperatorRoutineNames()) EXPECT_TRUE(EngineRoutineExists(name)) << name.toStdString();
    if (!owed.isEmpty()) std::cout << "Owed to the Beeline and Skylink parts:\n  " << owed.join(u"\n  "_s).toStdString() << "\n";
    ResetCustomOperators();
}
