/*
 * Loads "servers.ini" from the work folder into one process-wide state and answers lookups from
 * it. LoadCustomOperators writes the built-in resource copy over the file unless the debug flag
 * file exists, writes it again if the file is still missing, then reads it and caches its section
 * names in file order. CustomOperatorsAvailable runs that load on its first call only, and
 * ResetCustomOperators empties the state so the next call loads again. The index-based lookups use
 * the cached section list, so they find nothing until a load has run.
 */
#include "CustomOperators.h"
#include "Errors.h"
#include "Globals.h"
#include "IniFile.h"
#include "TLogger.h"
#include "UnicalNames.h"
#include "common.h"
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <optional>

// Qt requires Q_INIT_RESOURCE outside any namespace, hence this static helper, called before each
// read of the embedded resource.
static void InitOperatorResources() { Q_INIT_RESOURCE(operators); }

namespace {

const QString &DefaultResource() {
    static const QString name = QStringLiteral(":/FILES/Servers_ini");
    return name;
}

struct TState {
    // Unset means no load has run yet; LoadCustomOperators sets it and ResetCustomOperators clears
    // it.
    std::optional<bool> Available;  // cached answer of CustomOperatorsAvailable
    TIniFile File;
    QStringList Sections;            // cached section names, file order
};

TState &State() {
    static TState state;
    return state;
}

void WriteDefault(const QString &path) {
    // A failure here is not reported: the file is then read as it is.
    InitOperatorResources();
    ResourceToFile(path, DefaultResource());
}

}  // namespace

QString ServersIniPath() { return WorkDir() + QStringLiteral("servers.ini"); }

QString DebugFlagPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/debug.flg");
}

QByteArray DefaultServersIniBytes() {
    InitOperatorResources();
    QFile f(DefaultResource());
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void LoadCustomOperators() {
    Guarded(QStringLiteral("CustomOperators.LoadCustomOperators"), [] {
        TState &s = State();
        s.Available = true;  // the file is always in use in this edition
        const QString path = ServersIniPath();
        // Without the flag file the default overwrites the user's file in every run.
        if (!QFile::exists(DebugFlagPath())) WriteDefault(path);
        // This covers a missing file when the flag exists, and a file the first write failed to
        // create.
        if (!QFile::exists(path)) WriteDefault(path);
        if (!s.File.LoadFromFile(path))
            Log(QStringLiteral("Не удалось прочитать файл операторов ") + QDir::toNativeSeparators(path), true);
        // Recached after every load, so indices handed out earlier refer to this list.
        s.Sections = s.File.SectionNames();
    });
}

bool CustomOperatorsAvailable() {
    if (!State().Available.has_value()) LoadCustomOperators();
    return *State().Available;
}

void ResetCustomOperators() {
    State().Available.reset();
    State().File.Clear();
    State().Sections.clear();
}

QStringList CustomOperatorSections() { return State().Sections; }

QString CustomOperatorValue(const QString &section, const QString &key) {
    return State().File.ReadString(section, key, QString());
}

int FindCustomOperatorSection(const QString &shortName) {
    const TState &s = State();
    // Sections without a "ShortName" are skipped; the first match in file order wins.
    for (int i = 0; i < s.Sections.size(); ++i) {
        const QString value = s.File.ReadString(s.Sections[i], QStringLiteral("ShortName"), QString());
        if (!value.isEmpty() && ShortNamesEqual(value, shortName)) return i;
    }
    return -1;
}

QString CustomOperatorValueAt(int sectionIndex, const QString &key) {
    const TState &s = State();
    // An out-of-range index gives an empty string, the same as an absent key.
    if (sectionIndex < 0 || sectionIndex >= s.Sections.size()) return QString();
    return s.File.ReadString(s.Sections[sectionIndex], key, QString());
}

QString CustomOperatorSectionAt(int sectionIndex) {
    const TState &s = State();
    if (sectionIndex < 0 || sectionIndex >= s.Sections.size()) return QString();
    return s.Sections[sectionIndex];
}
