#include "TestSupport.h"
#include "Globals.h"
#include "SetupModel.h"
#include <QFile>

QString TestDataPath(const QString &relative) {
    return QStringLiteral(VELLORA_TEST_DATA_DIR) + u'/' + relative;
}

QByteArray ReadTestData(const QString &relative) {
    QFile f(TestDataPath(relative));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

TempWorkDir::TempWorkDir() : m_oldWorkDir(WorkDir()) {
    SetWorkDir(m_dir.path());
    ResetPhoneArrays();
    Setup().Clear();
    RunFlags() = TRunFlags();
}

TempWorkDir::~TempWorkDir() {
    SetWorkDir(m_oldWorkDir);
    ResetPhoneArrays();
    Setup().Clear();
}

QString TempWorkDir::Path() const { return WorkDir(); }

FakeClock::FakeClock(const QDateTime &start) : m_now(start) { SetClock(this); }
FakeClock::~FakeClock() { SetClock(nullptr); }
