/*
 * Maps site keys to the operators' site roots and lets those roots be redirected. The Sites table
 * holds the real roots; SetOperatorSiteOverride redirects one key, while SetOperatorOverride
 * redirects every address of one operator, chosen by short name. Key lookups (OperatorSiteRoot,
 * OperatorSiteUrl, OperatorSiteHost) return the redirected root when one is set, and
 * ApplyOperatorOverrides rewrites the scheme-and-host prefixes inside an entry's address fields.
 * Both override maps are process-wide, keyed in lower case, and last until ClearOperatorOverrides.
 */
#include "OperatorAddresses.h"
#include "Errors.h"
#include "UnicalNames.h"
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Key is matched ignoring case; each Root ends with "/", which OperatorSiteUrl relies on when it
// appends a path.
struct TSite {
    const char *Key;
    const char16_t *Root;
};

// The operators' sites. Every operator address of the program starts with one of these.
const TSite Sites[] = {
    // MTS
    {"MtsAssistant", u"https://ihelper.mts.ru/"},          // Internet assistant, "/selfcare/"
    {"MtsSso", u"https://login.mts.ru/"},                  // single sign-on, "/amserver/UI/Login"
    {"MtsLk", u"https://lk.ssl.mts.ru/"},                  // personal cabinet
    {"MtsSms", u"https://sendsms.ssl.mts.ru/"},            // SMS site
    {"MtsCompany", u"https://www.mts.ru/"},                // company site
    {"MtsBelarusAssistant", u"https://ihelper.mts.by/"},   // MTS Belarus Internet assistant
    // Tele2
    {"Tele2Cabinet", u"https://my.tele2.ru/"},
    {"Tele2Sso", u"https://sso.tele2.ru/"},
    // Megafon
    {"MegafonLk", u"https://lk.megafon.ru/"},
    {"MegafonSms", u"https://sms.megafon.ru/"},
    {"MegafonMoscowSg", u"https://www.serviceguide.megafonmoscow.ru/"},
    {"MegafonLight", u"https://lite.megafonmoscow.ru/"},
    {"MegafonKavkazSg", u"https://sg.kavkaz.megafon.ru/"},
    {"MegafonNwSg", u"https://serviceguide.megafonnw.ru/"},
    {"MegafonDvSg", u"https://serviceguide.megafondv.ru/"},
    {"MegafonCentrSg", u"https://serviceguide.megafon-center.ru/"},
    {"MegafonUralSg", u"https://serviceguide.uralgsm.ru/"},
    {"MegafonVolgaSg", u"https://serviceguide.megafonvolga.ru/"},
    {"MegafonSibSg", u"https://serviceguide.megafonsib.ru/"},
    {"MegafonWidget", u"https://widgets.yandex.net/"},      // the balance widget ("MgfAll")
    // Beeline
    {"BeelineCabinet", u"https://my.beeline.ru/"},
    {"BeelineCorporate", u"https://uslugi.beeline.ru/"},
    {"BeelineSms", u"https://sms.beeline.ru/"},
    // smaller operators of the built-in table
    {"Alterfon", u"https://stat.alterfon.ru/"},
    {"Sonet", u"https://balance.sonet.ru/"},
    {"SonetSms", u"https://www.sonet.ru/"},
    {"ShGsm", u"https://issa.shgsm.ru/"},
    {"YrGsm", u"https://issa.yrgsm.ru/"},
    {"SmartsSms", u"https://sms.smarts.ru/"},
    {"Skylink", u"https://www.skylink.ru/"},
    {"SkylinkRegions", u"https://lk.skylink.ru/"},
    {"SkylinkEkb", u"https://issa.skylink-ekb.ru/"},
    {"Skype", u"https://login.skype.com/"},
    // sites with request routines of their own (selected by address)
    {"UtelCabinet", u"https://lk.u-tel.ru/"},
    {"TMobile", u"https://my.t-mobile.com/"},
    {"Kyivstar", u"https://my.kyivstar.ua/"},
    {"Velcom", u"https://internet.velcom.by/"},
    {"BmTelecom", u"https://issa.bmtelecom.ru/"},
    {"Motiv", u"https://lk.motivtelecom.ru/"},
    {"Santel", u"https://issa.santel.ru/"},
    // Kuban: the Skylink Krasnodar statistics service ("SkyKr" of the custom operators file)
    {"Kuban", u"https://stat.skylink-krasnodar.ru/"},
    // the SMARTS Astrakhan self-service ("СмАст" of the custom operators file)
    {"SmartsAstrakhan", u"https://self.astrakhan.smarts.ru/"},
};

// Keys are stored lower-cased, so callers may pass any case; values always end with "/" through
// WithSlash.
QHash<QString, QString> &SiteOverrides() {  // lower-case key → root
    static QHash<QString, QString> map;
    return map;
}

QHash<QString, QString> &ShortNameOverrides() {  // lower-case short name → root
    static QHash<QString, QString> map;
    return map;
}

// Linear, case-insensitive search; nullptr for an unknown key.
const TSite *FindSite(const QString &key) {
    for (const TSite &s : Sites)
        if (key.compare(QLatin1String(s.Key), Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

QString WithSlash(QString root) {
    if (!root.endsWith(u'/')) root += u'/';
    return root;
}

QString WithoutSlash(QString root) {
    while (root.endsWith(u'/')) root.chop(1);
    return root;
}

// "scheme://host[:port]" of every absolute address in a text.
const QRegularExpression &RootPattern() {
    static const QRegularExpression re(QStringLiteral("https?://[^/\\s\"'?#<>;]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Replaces the roots of the addresses in the text: every root by `all` when it is set,
// otherwise the overridden sites' roots by their redirections.
QString Rewrite(const QString &text, const QString &all) {
    if (text.isEmpty()) return text;
    const auto &sites = SiteOverrides();
    // With no redirection of either kind, the text is returned untouched without scanning.
    if (all.isEmpty() && sites.isEmpty()) return text;
    QString out;
    qsizetype last = 0;
    auto it = RootPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString replacement;
        // A short-name redirection replaces every absolute root in the text, whatever its host.
        if (!all.isEmpty()) {
            replacement = WithoutSlash(all);
        } else {
            for (auto s = sites.cbegin(); s != sites.cend(); ++s) {
                const TSite *site = FindSite(s.key());
                if (site && m.captured(0).compare(WithoutSlash(QString::fromUtf16(site->Root)),
                                                  Qt::CaseInsensitive) == 0) {
                    replacement = WithoutSlash(s.value());
                    break;
                }
            }
        }
        // Unmatched roots stay in place: last is not advanced, so the next copied slice includes
        // them.
        if (replacement.isEmpty()) continue;
        out += QStringView(text).mid(last, m.capturedStart(0) - last);
        out += replacement;
        last = m.capturedEnd(0);
    }
    // Any replacement moves last past its match, so zero here means nothing changed and the
    // original text is returned.
    if (last == 0) return text;
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace

QString OperatorSiteRealRoot(const QString &site) {
    const TSite *s = FindSite(site);
    // Unknown keys throw VlError rather than giving an empty root.
    if (!s) throw VlError(QStringLiteral("Неизвестный сайт оператора: ") + site);
    return QString::fromUtf16(s->Root);
}

QString OperatorSiteRoot(const QString &site) {
    const QString real = OperatorSiteRealRoot(site);
    const auto it = SiteOverrides().constFind(site.toLower());
    return it == SiteOverrides().cend() ? real : it.value();
}

QString OperatorSiteUrl(const QString &site, const QString &path) {
    QString p = path;
    while (p.startsWith(u'/')) p.remove(0, 1);
    return OperatorSiteRoot(site) + p;
}

QString OperatorSiteHost(const QString &site) {
    const QUrl url(OperatorSiteRoot(site));
    return url.port() > 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

QStringList OperatorSiteKeys() {
    QStringList keys;
    for (const TSite &s : Sites) keys << QLatin1String(s.Key);
    return keys;
}

void SetOperatorSiteOverride(const QString &site, const QString &root) {
    // Called only for its check: it throws before anything is inserted.
    OperatorSiteRealRoot(site);  // unknown keys are an error
    SiteOverrides().insert(site.toLower(), WithSlash(root));
}

void SetOperatorOverride(const QString &shortName, const QString &root) {
    // Short names are not checked against any table; every name is accepted.
    ShortNameOverrides().insert(shortName.toLower(), WithSlash(root));
}

void ClearOperatorOverrides() {
    SiteOverrides().clear();
    ShortNameOverrides().clear();
}

void ApplyOperatorOverrides(TIssaUrlInfo &entry) {
    QString all;
    // Every short-name redirection is tested; if several match, the one visited last in the hash's
    // unspecified order wins.
    for (auto it = ShortNameOverrides().cbegin(); it != ShortNameOverrides().cend(); ++it)
        if (ShortNamesEqual(it.key(), entry.ShortName)) all = it.value();
    // An empty all makes Rewrite fall back to the per-site redirections.
    entry.LoginURL = Rewrite(entry.LoginURL, all);
    entry.SMS_URL = Rewrite(entry.SMS_URL, all);
    entry.GoToIssa.Url = Rewrite(entry.GoToIssa.Url, all);
    entry.GoToScript = Rewrite(entry.GoToScript, all);
}
