#include "DemoMode.h"
#include "Globals.h"
#include "OperatorAddresses.h"
#include "Passw.h"
#include "Win1251.h"
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
TDemoRun *g_demo = nullptr;

// The file that marks a folder as one this program made for a demonstration.
const QString DemoMarkerFileName = u".vellora-demo"_s;

// The short names of the phone list for each kind of sign-in; the ISSA-type site is the
// generic entry of the custom operators file.
QString RegionOf(TDemoSiteKind kind) {
    switch (kind) {
    case TDemoSiteKind::Custom: return u"Custom"_s;
    case TDemoSiteKind::Issa: return u"AKOS"_s;
    case TDemoSiteKind::MtsCabinet: return u"МтсЛК"_s;
    case TDemoSiteKind::MtsAssistant: return u"МтсM"_s;
    case TDemoSiteKind::MtsCabinetAndAssistant: return u"МтсLkIp"_s;
    }
    return QString();
}

// A password for the web page of this run: letters and digits only, so it stands in an
// address as it is; 15 characters, the most the settings file keeps.
QString RandomWebPassword() {
    static const char16_t alphabet[] = u"abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const int n = int(std::size(alphabet)) - 1;
    QString out;
    for (int i = 0; i < 15; ++i) out += QChar(alphabet[QRandomGenerator::system()->bounded(n)]);
    return out;
}
}  // namespace

TDemoRun *DemoRun() { return g_demo; }
void SetDemoRun(TDemoRun *run) { g_demo = run; }

bool IsDemoSwitch(const QString &arg) {
    QString a = arg;
    if (a.startsWith(u"--"_s)) a = a.mid(2);
    else if (a.startsWith(u'-') || a.startsWith(u'/')) a = a.mid(1);
    return a.compare(u"demo"_s, Qt::CaseInsensitive) == 0;
}

bool HasDemoSwitch(const QStringList &args) {
    for (const QString &a : args)
        if (IsDemoSwitch(a)) return true;
    return false;
}

QStringList DemoArguments(const QStringList &args) {
    QStringList out;
    for (const QString &a : args)
        for (const char *prefix : {"/OutFile=", "/UseHistory=", "/Interactive="})
            if (a.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) out << a;
    return out;
}

TDemoRun::TDemoRun() = default;

TDemoRun::~TDemoRun() {
    if (g_demo == this) g_demo = nullptr;
}

QString TDemoRun::DefaultFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return QString();
    return data + u'/' + ProgramName() + u"/demo/"_s;
}

bool TDemoRun::Prepare(const QString &folder, QString *error) {
    auto fail = [&](const QString &why) {
        if (error) *error = why;
        return false;
    };
    if (folder.isEmpty()) return fail(u"не найдена папка данных пользователя"_s);
    m_folder = QDir::cleanPath(folder) + u'/';
    QDir dir(m_folder);
    if (dir.exists()) {
        // Only a folder this program made for a demonstration is emptied.
        const bool ours = QFileInfo::exists(m_folder + DemoMarkerFileName);
        const bool empty = dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!ours && !empty)
            return fail(u"папка \"%1\" существует и создана не для демонстрации; она оставлена как есть"_s.arg(m_folder));
        if (ours && !dir.removeRecursively()) return fail(u"не удалось очистить папку \"%1\""_s.arg(m_folder));
    }
    if (!QDir().mkpath(m_folder)) return fail(u"не удалось создать папку \"%1\""_s.arg(m_folder));
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QString why;
    if (!WriteFileAtomic(m_folder + DemoMarkerFileName, "Vellora demo\n", &why)) return fail(why);

    m_site = std::make_unique<TDemoSite>();
    if (!m_site->Start(&why)) return fail(u"сайт демонстрации не запущен: "_s + why);
    // The operators' sites of the phone list are the demonstration's site.
    const QString root = m_site->Root() + u'/';
    for (const char *site : {"MtsSso", "MtsLk", "MtsAssistant"}) SetOperatorSiteOverride(QLatin1String(site), root);
    SetOperatorOverride(RegionOf(TDemoSiteKind::Issa), root);

    m_webPassword = RandomWebPassword();
    if (!WriteCp1251FileAtomic(m_folder + u"Options.ini"_s, OptionsIniText(), &why, true) ||
        !WriteCp1251FileAtomic(m_folder + u"phones.ini"_s, PhonesIniText(), &why, true))
        return fail(why);
    return true;
}

QString TDemoRun::WebPageAddress(quint16 port) const {
    return u"http://127.0.0.1:%1/%2/"_s.arg(port).arg(m_webPassword);
}

QString TDemoRun::OptionsIniText() const {
    QStringList l;
    l << u"[Connection]"_s << u"cbExecAfterRun=0"_s;
    l << u"[WWW]"_s << u"Enabled=1"_s << u"Port=0"_s << u"Password="_s + EncodePass(m_webPassword);
    // The columns that show what the demonstration does: the tariff (the custom operator's
    // in its own line), the spending since the last request, the total; not the figures
    // that need a history of days.
    l << u"[Hint Window]"_s << u"cbTarifPlan=1"_s << u"cbAnyString=1"_s << u"cbBalDeltaQuery=1"_s
      << u"cbRealAverage=0"_s << u"cbTurnOff=0"_s << u"cbCalcTurnOff=0"_s << u"cbRecomend=0"_s
      << u"cbSummarBalance=1"_s;
    l << u"[PhonesInfo Form]"_s << u"Left=60"_s << u"Top=60"_s << u"Width=1060"_s << u"Height=330"_s;
    return l.join(u"\r\n"_s) + u"\r\n"_s;
}

QString TDemoRun::PhonesIniText() const {
    QStringList l;
    int slot = 0;
    for (const TDemoAccount &a : DemoAccounts()) {
        l << u"[Phone] #%1"_s.arg(++slot);
        l << u"Region=%1"_s.arg(RegionOf(a.Kind));
        l << u"Monitor=TRUE"_s << u"TrayShow=TRUE"_s;
        l << u"Alias=%1"_s.arg(a.Alias) << u"Number=%1"_s.arg(a.Login) << u"Password=%1"_s.arg(EncodePass(a.ListPassword));
        if (a.Kind == TDemoSiteKind::Custom) {
            l << u"Custom_URL=%1%2"_s.arg(m_site->Root(), DemoCustomPath());
            l << u"Custom_QueryString=login=[login]&pwd=[password]"_s << u"Custom_RequestMethod=GET"_s;
            l << u"Custom_BalanceEnabled=1"_s << u"Custom_BalanceStrBefore=<b>"_s << u"Custom_BalanceStrAfter=</b>"_s;
            l << u"Custom_AnyStrEnabled=1"_s << u"Custom_AnyStrStrBefore=<i>"_s << u"Custom_AnyStrStrAfter=</i>"_s;
        }
        if (a.Threshold > 0) {
            l << u"Individual=TRUE"_s << u"BalanceLessThen=%1"_s.arg(a.Threshold);
        }
        l << QString();
    }
    return l.join(u"\r\n"_s);
}
