#pragma once
// A work folder with a plugin operator: the plugin file, "Operators.ini" naming it and a
// "phones.ini" whose phone 1 uses it, all read through the program's own loaders; the real
// request engine asks the phone.
#include "CustomOperators.h"
#include "Errors.h"
#include "FakeSite.h"
#include "Globals.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "PhonesIni.h"
#include "PluginRegistry.h"
#include "PluginRoutines.h"
#include "RequestSession.h"
#include "SetupModel.h"
#include "StoreMDB.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include "uTJSPlugin.h"
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

inline void WriteCp1251(const QString &path, const QString &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(ToCp1251(text));
}

inline QString ReadText(const QString &path) {
    QString t;
    ReadCp1251File(path, t);
    return t;
}

// A plugin file's text: a header with the given names and the body.
inline QString PluginText(const QString &body, const QString &fullName = QStringLiteral("Тестовый плагин"),
                          const QString &shortName = QStringLiteral("TestPlug")) {
    return QStringLiteral("// FullName  : %1\r\n// ShortName : %2\r\n// Version   : 1.0\r\n// Author    : Тесты\r\n"
                          "// Descript  : Плагин для проверок\r\n\r\n")
               .arg(fullName, shortName) +
           body;
}

// The phones file of one monitored phone on the operator with that short name.
inline QString PhonesText(const QString &shortName, const QString &login, const QString &password) {
    return QStringLiteral("[Phone] #1\r\nRegion=%1\r\nMonitor=TRUE\r\nNumber=%2\r\nPassword=%3\r\n")
        .arg(shortName, login, EncodePass(password));
}

class PluginWorkFolder : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace Qt::StringLiterals;
        ASSERT_TRUE(site.Listening());
        unical_ChangeStaticOperators();
        ResetCustomOperators();
        RegisterPluginRoutines();
        SetHistoryStoreEnabled(false);
        SetPhoneRegionHooks({[](const QString &n) { return ShortNameExists(n); },
                             [] { return OperatorList().first()->ShortName; }});
        ::Setup().SetText(TSetting::edTimeOutMinutes, u"3"_s);
        CreateLogger(work.File(u"plugins.log.txt"_s), true, true);
        PluginHooks() = TPluginHooks();
        PluginHooks().ErrorBox = [this](const QString &caption, const QString &text, QObject *) {
            boxes << caption + u": "_s + text;
        };
        PluginHooks().ShowMessage = [this](const QString &html, int l, int t, int w, int h) {
            messages << u"%1 %2,%3 %4x%5"_s.arg(html).arg(l).arg(t).arg(w).arg(h);
        };
        session.WaitPercent = 2;
        session.TimeOutOverrideMs = 60000;
        RunFlags() = TRunFlags();
    }
    void TearDown() override {
        PluginHooks() = TPluginHooks();
        PluginOperators().clear();
        PluginLists() = TPluginLists();
        DestroyLogger();
        RunFlags() = TRunFlags();
        SetPhoneRegionHooks({});
    }

    // Writes the plugin (file name "plugin.jsvl" unless given), the operators list and the
    // phones file, and loads them as the program does.
    void UseScriptPlugin(const QString &body, const QString &login = QStringLiteral("9161234567"),
                         const QString &password = QStringLiteral("secret"),
                         const QString &fileName = QStringLiteral("plugin.jsvl")) {
        WriteCp1251(work.File(fileName), PluginText(body));
        UseOperatorFile(fileName, QStringLiteral("TestPlug"), login, password);
    }
    void UseOperatorFile(const QString &path, const QString &shortName, const QString &login, const QString &password) {
        WriteCp1251(work.File(QStringLiteral("Operators.ini")),
                    QStringLiteral("[Operator_0]\r\nName=Плагин для проверок\r\nPath=%1\r\nShortName=%2\r\n").arg(path, shortName));
        WriteCp1251(work.File(QStringLiteral("phones.ini")), PhonesText(shortName, login, password));
        LoadPlugins_Operators();
        ASSERT_TRUE(LoadPhonesInfoFromIni(work.File(QStringLiteral("phones.ini")), PhoneSlotCount));
        ASSERT_EQ(PhonePointer(1).Region, shortName);
    }

    // Requests phone 1; the time it took in ms.
    qint64 Request() {
        QElapsedTimer t;
        t.start();
        session.RequestInfoForPhoneID(1, 0);
        return t.elapsed();
    }
    QString LogText() const { return ReadText(work.File(QStringLiteral("plugins.log.txt"))); }
    QString EngineLog() const { return session.LogLines().join(u'\n'); }

    TempWorkDir work;
    FakeSite site;
    TRequestSession session;
    QStringList boxes;
    QStringList messages;
};
