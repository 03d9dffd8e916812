// The settings dialog's plugin pages as a user works them: lists read from the files of the
// work folder, plugins added from files (scripts and libraries), add-ins edited in their own
// dialog, and the files written only by "Сохранить" ("Отмена" puts everything back).
#include "DialogAnswers.h"
#include "PluginTestSupport.h"
#include "SettingsFiles.h"
#include "SetupPluginPages.h"
#include "TfrmEditPlugin.h"
#include "TfrmSetup.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Polls every 20 ms, up to 200 times (about 4 s), for an active modal widget of type T and runs
// act on it. It must be scheduled before the click that opens the dialog, because that click does
// not return until the modal dialog closes; the timer fires inside the dialog's own event loop. If
// no such dialog appears in time, act is never called.
template <class T>
void WhenModal(std::function<void(T *)> act, int tries = 200) {
    QTimer::singleShot(20, [act, tries] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget())) act(w);
        else if (tries > 0) WhenModal<T>(act, tries - 1);
    });
}

// Path of a built test library, e.g. "noexport_plugin" gives VELLORA_PLUGIN_LIBS +
// "/noexport_plugin.so".
QString Lib(const char *name) { return QStringLiteral(VELLORA_PLUGIN_LIBS "/") + QString::fromUtf8(name) + u".so"_s; }

// An unreadable file yields the marker "<missing>", so a file that vanished fails the byte
// comparison instead of matching an empty file.
QByteArray ReadBytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The texts of one column of the top-level rows; column 1 of the operators tree holds the short
// names.
QStringList Rows(QTreeWidget *t, int column = 0) {
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i) out << t->topLevelItem(i)->text(column);
    return out;
}

// Each row's text with its check state appended, e.g. "Отчёт [ ]" for an unchecked add-in; any
// state other than Checked shows as " [ ]".
QStringList Rows(QListWidget *l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text() + (l->item(i)->checkState() == Qt::Checked ? u" [x]"_s : u" [ ]"_s);
    return out;
}

// Each test gets a fresh work folder holding two script plugins, an Operators.ini that names only
// the first, a Plugins.ini with one inactive add-in, options and phones, and a settings dialog
// opened on them.
class PluginPages : public ::testing::Test {
protected:
    void SetUp() override {
        // Static and custom operators are reset first, so short names from an earlier test are not
        // found by ShortNameExists.
        unical_ChangeStaticOperators();
        ResetCustomOperators();
        // The second hook answers with the short name of the first entry of OperatorList().
        SetPhoneRegionHooks({[](const QString &n) { return ShortNameExists(n); },
                             [] { return OperatorList().first()->ShortName; }});
        CreateLogger(work.File(u"pages.log.txt"_s), true, true);
        // As the program wires them at start.
        SettingsHooks().LoadPluginLists = [] { LoadPlugins(); };
        SettingsHooks().SavePluginLists = [] { SavePlugins(); };
        WriteCp1251(work.File(u"first.jsvl"_s), PluginText(u"AddResponse('Balance', 1);"_s, u"Первый"_s, u"FirstOp"_s));
        WriteCp1251(work.File(u"second.jsvl"_s), PluginText(u"AddResponse('Balance', 2);"_s, u"Второй"_s, u"SecondOp"_s));
        // Only first.jsvl is listed, so SecondOp exists only after it is added on the page.
        WriteCp1251(work.File(u"Operators.ini"_s), u"[Operator_0]\r\nName=Первый\r\nPath=first.jsvl\r\nShortName=FirstOp\r\n"_s);
        WriteCp1251(work.File(u"Plugins.ini"_s), u"[Отчёт]\r\nActive=0\r\nApplication=/bin/true\r\nRunPeriod=EveryDay\r\n"
                                                 u"EveryDayTime=08:00\r\n"_s);
        WriteCp1251(work.File(u"Options.ini"_s), u"[Connection]\r\nManual=1\r\n"_s);
        WriteCp1251(work.File(u"phones.ini"_s), PhonesText(u"МтсЛК"_s, u"9160000001"_s, u"secret"_s));
        // Options, phones and the ini files are read before the dialog is built, because the
        // dialog is constructed from OptionsIni().
        OpenOptionsIni(work.File(u"Options.ini"_s));
        ASSERT_TRUE(LoadPhonesInfoFromIni(work.File(u"phones.ini"_s), PhoneSlotCount));
        LoadIniFile();
        dialog = std::make_unique<TfrmSetup>(OptionsIni());
        dialog->show();
        // The pages' widgets are found by object name; the assertion stops the test if any of them
        // is not found.
        operators = dialog->findChild<QTreeWidget *>(u"lvPluginsOperators"_s);
        infoWindow = dialog->findChild<QTreeWidget *>(u"lvPluginsInfoWindow"_s);
        addIns = dialog->findChild<QListWidget *>(u"lvPluginsAfterExec"_s);
        ASSERT_TRUE(operators && infoWindow && addIns);
    }
    // Global lists, hooks and setup are cleared after the dialog is destroyed, so the next test
    // starts from an empty state.
    void TearDown() override {
        dialog.reset();
        PluginOperators().clear();
        PluginLists() = TPluginLists();
        SettingsHooks() = TSettingsHooks();
        SetPhoneRegionHooks({});
        DestroyLogger();
        ::Setup().Clear();
    }
    // An ASSERT inside this helper only returns from the helper, so the test continues after a
    // missing button and fails on its later expectations.
    void Click(const char *name) {
        auto *b = dialog->findChild<QPushButton *>(QString::fromUtf8(name));
        ASSERT_TRUE(b) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QString Read(const QString &name) const { return ReadText(work.File(name)); }

    TempWorkDir work;
    // Supplies the file chosen in the open dialog and the yes/no answer, and records the messages
    // shown and the filters offered.
    TDialogAnswers answers;
    std::unique_ptr<TfrmSetup> dialog;
    QTreeWidget *operators = nullptr;
    QTreeWidget *infoWindow = nullptr;
    QListWidget *addIns = nullptr;
};

TEST_F(PluginPages, ListsChangedOnThePagesAreWrittenBySave) {
    EXPECT_EQ(Rows(operators), QStringList{u"Первый"_s});
    EXPECT_EQ(Rows(addIns), QStringList{u"Отчёт [ ]"_s});

    // Operator plugins: a script, the same file again (declined), a library without the
    // operator export, a library plugin.
    answers.OpenFile = work.File(u"second.jsvl"_s);
    Click("bnAddOperatorPlugin");
    EXPECT_TRUE(answers.OpenFilters.contains(u"*.jsvl"_s) && answers.OpenFilters.contains(u"*.so"_s));
    EXPECT_TRUE(ShortNameExists(u"SecondOp"_s)) << "the operator chooser offers it at once";
    // Declining the "already loaded" question keeps the operator list unchanged; the question is
    // recorded as message 0.
    answers.Yes = false;
    Click("bnAddOperatorPlugin");
    EXPECT_EQ(answers.Messages.value(0), u"Этот плагин уже загружен. Вы хотите загрузить его еще раз?"_s);
    // A library without the operator export is refused, and the message names the section.
    answers.OpenFile = Lib("noexport_plugin");
    Click("bnAddOperatorPlugin");
    EXPECT_EQ(answers.Messages.value(1),
              u"Файл "_s + Lib("noexport_plugin") + u" не является плагином из раздела \"Операторы\""_s);
    answers.OpenFile = Lib("sample_issa_plugin");
    Click("bnAddOperatorPlugin");
    EXPECT_EQ(Rows(operators), (QStringList{u"Первый"_s, u"Второй"_s, u"Пример: библиотечный плагин"_s}));
    EXPECT_EQ(Rows(operators, 1), (QStringList{u"FirstOp"_s, u"SecondOp"_s, u"SampleLib"_s}));
    operators->setCurrentItem(operators->topLevelItem(0));
    // Deleting removes the short name from the operator chooser at once, before any save.
    Click("bnDeleteOperatorPlugin");
    EXPECT_FALSE(ShortNameExists(u"FirstOp"_s));

    // A command of the phones window from a library that names itself; one without the export.
    answers.OpenFile = Lib("info_window_plugin");
    Click("bnAddInfoWindowPlugin");
    answers.OpenFile = Lib("noexport_plugin");
    Click("bnAddInfoWindowPlugin");
    EXPECT_EQ(answers.Messages.value(2), u"Файл "_s + Lib("noexport_plugin") +
                                             u" не является плагином из раздела \"Информационное окно\""_s);
    EXPECT_EQ(Rows(infoWindow), QStringList{u"Request to file"_s});

    // Add-ins: the existing one edited to run monthly and switched on by its check box; a new
    // one inserted before it.
    addIns->setCurrentRow(0);
    // Scheduled before the click because the edit dialog is modal. Run-period index 4 is saved as
    // EveryMonth, and day index 14 is saved as EveryMonthDay=15, since the day list starts at 1.
    WhenModal<TfrmEditPlugin>([](TfrmEditPlugin *d) {
        auto *name = d->findChild<QLineEdit *>(u"edName"_s);
        name->setText(u"Ночной отчёт"_s);
        d->findChild<QCheckBox *>(u"cbActive"_s)->setChecked(true);
        d->findChild<QComboBox *>(u"cbRunPeriod"_s)->setCurrentIndex(4);
        d->findChild<QComboBox *>(u"cbEveryMonthDay"_s)->setCurrentIndex(14);
        d->findChild<QTimeEdit *>(u"dtEveryMonth"_s)->setTime(QTime(23, 30));
        QTest::mouseClick(d->findChild<QPushButton *>(u"bnOK"_s), Qt::LeftButton);
    });
    Click("bnEditAddIn");
    EXPECT_EQ(Rows(addIns), QStringList{u"Ночной отчёт [x]"_s});
    // The check box is cleared and set again, so the row ends checked and the add-in active.
    addIns->item(0)->setCheckState(Qt::Unchecked);
    addIns->item(0)->setCheckState(Qt::Checked);
    // The new add-in is inserted before the current row and starts inactive.
    Click("bnAddAddIn");
    EXPECT_EQ(Rows(addIns), (QStringList{u"Новая надстройка [ ]"_s, u"Ночной отчёт [x]"_s}));

    // Nothing is written before "Сохранить".
    EXPECT_TRUE(Read(u"Operators.ini"_s).contains(u"first.jsvl"_s));
    EXPECT_FALSE(QFile::exists(work.File(u"InfoWindow.ini"_s)));
    // This is the "Сохранить" button, which writes all three files.
    Click("bnOK");

    const QString ops = Read(u"Operators.ini"_s);
    EXPECT_TRUE(ops.startsWith(u"[Operator_0]\r\nName=Второй\r\nPath=second.jsvl\r\nShortName=SecondOp\r\n"_s)) << ops.toStdString();
    EXPECT_TRUE(ops.contains(u"[Operator_1]\r\nName=Пример: библиотечный плагин\r\nPath="_s)) << ops.toStdString();
    EXPECT_TRUE(ops.contains(u"sample_issa_plugin.so\r\nShortName=SampleLib"_s)) << ops.toStdString();
    EXPECT_TRUE(Read(u"InfoWindow.ini"_s).startsWith(u"[Action_0]\r\nName=Request to file\r\nPath="_s));
    const QString adds = Read(u"Plugins.ini"_s);
    EXPECT_TRUE(adds.startsWith(u"[Новая надстройка]\r\nActive=0\r\n"_s)) << adds.toStdString();
    EXPECT_TRUE(adds.contains(u"[Ночной отчёт]\r\nActive=1\r\nApplication=/bin/true\r\nRunPeriod=EveryMonth\r\n"_s))
        << adds.toStdString();
    EXPECT_TRUE(adds.contains(u"EveryMonthTime=23:30:00\r\nEveryMonthDay=15\r\n"_s)) << adds.toStdString();

    // What was written is what the program reads at its next start.
    LoadPlugins();
    ASSERT_EQ(PluginLists().Operators.size(), 2);
    EXPECT_EQ(PluginLists().Operators[1].ShortName, u"SampleLib"_s);
    EXPECT_EQ(InfoWindowPluginNames(), QStringList{u"Request to file"_s});
    ASSERT_EQ(PluginLists().AddIns.size(), 2);
    EXPECT_EQ(PluginLists().AddIns[1].EveryMonthDay, 15);
    // The time is read back as a count of seconds: 23:30 is 84600, and the expected value is
    // 84601.
    EXPECT_EQ(PluginLists().AddIns[1].EveryMonthTime, 23 * 3600 + 30 * 60 + 1);
}

TEST_F(PluginPages, CancelPutsTheListsBackAndWritesNothing) {
    // The raw bytes are kept so the test can show that cancelling leaves both files exactly as
    // they were.
    const QByteArray ops = ReadBytesOf(work.File(u"Operators.ini"_s)), adds = ReadBytesOf(work.File(u"Plugins.ini"_s));
    answers.OpenFile = work.File(u"second.jsvl"_s);
    Click("bnAddOperatorPlugin");
    addIns->setCurrentRow(0);
    Click("bnDeleteAddIn");
    EXPECT_EQ(addIns->count(), 0);
    Click("bnCancel");
    EXPECT_EQ(ReadBytesOf(work.File(u"Operators.ini"_s)), ops);
    EXPECT_EQ(ReadBytesOf(work.File(u"Plugins.ini"_s)), adds);
    // Cancel also restores the in-memory lists and the operator chooser, not only the files.
    EXPECT_EQ(PluginLists().Operators.size(), 1);
    EXPECT_EQ(PluginLists().AddIns.size(), 1);
    EXPECT_FALSE(ShortNameExists(u"SecondOp"_s));
    EXPECT_TRUE(ShortNameExists(u"FirstOp"_s));
}

TEST_F(PluginPages, AddInTestRunThatCannotStartSaysSoAndJournalsIt) {
    addIns->setCurrentRow(0);
    WhenModal<TfrmEditPlugin>([](TfrmEditPlugin *d) {
        auto *run = d->findChild<QPushButton *>(u"bnRun"_s);
        // The Run button is disabled while the add-in is inactive, so the check box is set before
        // the run is tried.
        EXPECT_FALSE(run->isEnabled()) << "an add-in that is off cannot be tried";
        d->findChild<QCheckBox *>(u"cbActive"_s)->setChecked(true);
        // A path to a program that does not exist makes the start fail, giving one message box and
        // an Errors.txt line prefixed with the handler's name.
        d->findChild<QLineEdit *>(u"edApplication"_s)->setText(u"/nonexistent/report-maker"_s);
        QTest::mouseClick(run, Qt::LeftButton);
        QTest::mouseClick(d->findChild<QPushButton *>(u"bnCancel"_s), Qt::LeftButton);
    });
    Click("bnEditAddIn");
    EXPECT_EQ(answers.Messages,
              QStringList{u"Ошибка запуска плагина. Проверьте имя приложения. Дополнительная информация в файле Errors.txt"_s});
    EXPECT_TRUE(Read(u"Errors.txt"_s).contains(u"TfrmEditPlugin.bnRunClick -- > "_s));
    EXPECT_TRUE(Read(u"Errors.txt"_s).contains(u"Не получилось запустить PlugIn"_s)) << Read(u"Errors.txt"_s).toStdString();
    // Cancel kept the add-in as it was.
    EXPECT_EQ(Rows(addIns), QStringList{u"Отчёт [ ]"_s});
    // Cancelling the dialog drops the edited application path, so the add-in keeps /bin/true.
    EXPECT_EQ(PluginLists().AddIns[0].Application, u"/bin/true"_s);
}

}  // namespace
