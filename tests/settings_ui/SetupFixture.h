#pragma once
// A settings folder as a user has it: "Options.ini" and "phones.ini" texts written to a fresh
// work folder and loaded by the program's own loaders, with the operator directory set up as
// at start.
#include "CustomOperators.h"
#include "DialogAnswers.h"
#include "IniFile.h"
#include "MyTypes.h"
#include "Passw.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include "UnicalNames.h"
#include "Win1251.h"
#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

inline QByteArray FileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class SetupFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        m_work = std::make_unique<TempWorkDir>();
        ResetCustomOperators();
        PluginOperators().clear();
        unical_ChangeStaticOperators();
        CustomOperatorsAvailable();
        TPhoneRegionHooks hooks;
        hooks.ShortNameExists = [](const QString &s) { return ShortNameExists(s); };
        hooks.FirstShortName = [] { return OperatorList().isEmpty() ? QString() : OperatorList().first()->ShortName; };
        SetPhoneRegionHooks(hooks);
    }
    void TearDown() override {
        SetPhoneRegionHooks({});
        ResetCustomOperators();
        m_work.reset();
        ::Setup().Clear();
    }
    QString File(const QString &name) const { return m_work->File(name); }
    void WriteFile(const QString &name, const QString &text) {
        QFile f(File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToCp1251(text));
    }
    // Writes the two files and loads them as the program does at start.
    void Load(const QString &options, const QString &phones) {
        WriteFile(QStringLiteral("Options.ini"), options);
        WriteFile(QStringLiteral("phones.ini"), phones);
        OpenOptionsIni(File(QStringLiteral("Options.ini")));
        ASSERT_TRUE(LoadPhonesInfoFromIni(File(QStringLiteral("phones.ini")), PhoneSlotCount));
        LoadIniFile();
    }
    std::unique_ptr<TempWorkDir> m_work;
    TDialogAnswers m_answers;
};

// Runs `act` on the next modal dialog of type T once it is shown (the caller then opens it).
template <class T>
void WhenModal(std::function<void(T *)> act, int tries = 200) {
    QTimer::singleShot(20, [act, tries] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) act(w);
        else if (tries > 0) WhenModal<T>(act, tries - 1);
    });
}

// Types text as key presses (letters outside ASCII as key events carrying their text).
inline void TypeText(QWidget *w, const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 128) QTest::keyClick(w, char(c.unicode()));
        else QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A phones file line for one slot.
inline QString PhoneSection(const QString &number, const QString &password, const QString &region,
                            bool monitor = true, const QString &extra = QString()) {
    return QStringLiteral("[Phone] #1\r\nMonitor=%1\r\nNumber=%2\r\nPassword=%3\r\nRegion=%4\r\n%5")
        .arg(monitor ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), number, EncodePass(password), region, extra);
}
