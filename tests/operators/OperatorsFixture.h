#pragma once
// A fresh operator directory for each test: built-in table and operator list set up, no
// plugin operators, no address redirections, the custom operators file loaded from the
// test's own work folder, and the "debug.flg" marker in a test-mode configuration folder.
#include "CustomOperators.h"
#include "OperatorAddresses.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include "common.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}'; }

class OperatorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        m_work = std::make_unique<TempWorkDir>();
        QFile::remove(DebugFlagPath());
        ResetCustomOperators();
        ClearOperatorOverrides();
        PluginOperators().clear();
        unical_ChangeStaticOperators();
    }
    void TearDown() override {
        QFile::remove(DebugFlagPath());
        ResetCustomOperators();
        ClearOperatorOverrides();
        PluginOperators().clear();
        m_work.reset();
    }
    void SetDebugFlag(bool on) {
        if (!on) {
            QFile::remove(DebugFlagPath());
            return;
        }
        QDir().mkpath(QFileInfo(DebugFlagPath()).absolutePath());
        QFile f(DebugFlagPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    static void WriteBytes(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadBytes(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Loads a servers.ini with the given bytes: the debug marker keeps it from being replaced.
    void LoadServersIni(const QByteArray &bytes) {
        WriteBytes(ServersIniPath(), bytes);
        SetDebugFlag(true);
        ResetCustomOperators();
        LoadCustomOperators();
    }
    void LoadEdgeFixture() {
        const QByteArray bytes = ReadTestData(QStringLiteral("operators/servers_edge.ini"));
        ASSERT_FALSE(bytes.isEmpty());
        LoadServersIni(bytes);
    }

    std::unique_ptr<TempWorkDir> m_work;
};
