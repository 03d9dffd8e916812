/*
 * Supplies fixture paths under the test-data folder, a work folder that points the program at
 * itself and resets its global state when it starts and again when it ends, and a fake clock
 * installed as the program's clock while it lives.
 */
#include "TestSupport.h"
#include "SettingsFiles.h"
#include "Globals.h"
#include "SetupModel.h"
#include <QFile>

QString TestDataPath(const QString &relative) {
    return QStringLiteral(VELLORA_TEST_DATA_DIR) + u'/' + relative;
}

QByteArray ReadTestData(const QString &relative) {
    QFile f(TestDataPath(relative));
    // A missing or unreadable file gives an empty array, just as an empty file does.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// The in-memory settings file of the previous test is not this test's.
static void ForgetOptionsIni() {
    OptionsIni().LoadFromText(QString());
    OptionsIni().SetFileName(QString());
}

// The old work folder is saved before switching, and the destructor restores it.
TempWorkDir::TempWorkDir() : m_oldWorkDir(WorkDir()) {
    SetWorkDir(m_dir.path());
    ResetPhoneArrays();
    Setup().Clear();
    ForgetOptionsIni();
    RunFlags() = TRunFlags();
}

TempWorkDir::~TempWorkDir() {
    SetWorkDir(m_oldWorkDir);
    ResetPhoneArrays();
    Setup().Clear();
    ForgetOptionsIni();
}

QString TempWorkDir::Path() const { return WorkDir(); }

// The destructor always clears the program's clock, so only one FakeClock should be alive at a
// time.
FakeClock::FakeClock(const QDateTime &start) : m_now(start) { SetClock(this); }
FakeClock::~FakeClock() { SetClock(nullptr); }
