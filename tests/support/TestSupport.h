#pragma once
// Helpers shared by the tests: fixture paths, a temporary work folder, a fake clock.
#include "MyTypes.h"
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Path of a file under tests/data.
QString TestDataPath(const QString &relative);
QByteArray ReadTestData(const QString &relative);

// A fresh work folder for one test; the program's work folder points at it while it lives,
// and the phone arrays and settings model are cleared.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    QString Path() const;  // ends with "/"
    QString File(const QString &name) const { return Path() + name; }
private:
    QTemporaryDir m_dir;
    QString m_oldWorkDir;
};

// A clock that stands still until the test moves it.
class FakeClock : public IClock {
public:
    explicit FakeClock(const QDateTime &start);
    ~FakeClock() override;
    QDateTime Now() const override { return m_now; }
    quint64 TickMs() const override { return m_tick; }
    void Advance(qint64 ms) { m_now = m_now.addMSecs(ms); m_tick += quint64(ms); }
    void Set(const QDateTime &now) { m_now = now; }
private:
    QDateTime m_now;
    quint64 m_tick = 1000;
};
