/*
 * Turns the program's argument list into decisions: ParseCommandLine fills a TCommandLine,
 * ChooseMode picks the run mode from it and the raw arguments, and the remote-control helpers
 * decide whether this start only signals a running instance and with which codes. HasSwitch is the
 * shared matcher for bare, "/" and "-" switches, and NameValueParams collects "name=value" pairs.
 * The other functions each serve one mode: the help text, writing an encoded password, and
 * building the batch export text.
 */
#include "Modes.h"
#include "Errors.h"
#include "Globals.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "Win1251.h"
#include "common.h"
#include <QFileInfo>

static bool StartsCI(const QString &s, const QString &prefix) { return s.startsWith(prefix, Qt::CaseInsensitive); }

TCommandLine ParseCommandLine(const QStringList &args, const QString &exeBaseName) {
    TCommandLine cl;
    for (const QString &a : args) {
        // Each known prefix is cut off by its exact length ("/Password=" is 10 characters, so
        // "/Password=abc" gives "abc"); when an option repeats, the last one wins. Only "Yes", in
        // any case, turns /UseHistory or /Interactive on; any other value turns it off.
        if (a.compare(QStringLiteral("/EncodePassword"), Qt::CaseInsensitive) == 0) cl.encodePassword = true;
        else if (StartsCI(a, QStringLiteral("/Password="))) cl.password = a.mid(10);
        else if (StartsCI(a, QStringLiteral("/OutFile="))) { cl.outFile = a.mid(9); cl.hasOutFile = true; }
        else if (StartsCI(a, QStringLiteral("/UseHistory="))) cl.useHistory = a.mid(12).compare(QStringLiteral("Yes"), Qt::CaseInsensitive) == 0;
        else if (StartsCI(a, QStringLiteral("/Interactive="))) cl.interactive = a.mid(13).compare(QStringLiteral("Yes"), Qt::CaseInsensitive) == 0;
    }
    // Unlike the options above, CreateEditPlugin is matched through HasSwitch, so
    // "CreateEditPlugin", "/CreateEditPlugin" and "-createeditplugin" all count.
    cl.createEditPlugin = HasSwitch(args, QStringLiteral("CreateEditPlugin"));
    // Only the first argument is looked at for "name="; a "name=" anywhere else does not set the
    // edition.
    if (!args.isEmpty() && StartsCI(args.first(), QStringLiteral("name="))) cl.edition = args.first().mid(5);
    else cl.edition = exeBaseName;
    return cl;
}

bool HasSwitch(const QStringList &args, const QString &name) {
    for (QString a : args) {
        // Only one leading character is stripped, so "--help" becomes "-help" and does not match
        // "help"; values such as "WorkDir=/x" start with neither sign and are compared whole.
        if (a.startsWith(u'/') || a.startsWith(u'-')) a = a.mid(1);
        if (a.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

TProgramMode ChooseMode(const TCommandLine &cl, const QStringList &args, const QString &exeFileName) {
    // The checks run in priority order: with /EncodePassword present nothing else matters, and the
    // installer name test wins over CreateEditPlugin.
    if (cl.encodePassword) return TProgramMode::EncodePassword;
    // A request session the program started for itself ([Requests] "Sessions").
    if (HasSwitch(args, QStringLiteral("RequestWorker"))) return TProgramMode::RequestWorker;
    // Only the file name is tested, lower-cased, so an executable named "VL_Install" in any folder
    // selects the installer.
    if (QFileInfo(exeFileName).fileName().toLower().contains(QStringLiteral("vl_inst"))) return TProgramMode::Installer;
    if (cl.createEditPlugin) return TProgramMode::PluginEditor;
    return TProgramMode::Normal;
}

bool IsRemoteControl(const QStringList &args) {
    for (const char *s : {"Close", "QueryNow", "ShowHide", "QueryOnlyBad"})
        if (HasSwitch(args, QLatin1String(s))) return true;
    return false;
}

QList<TRemoteSignal> RemoteSignalsFor(const QStringList &args) {
    // Only one kind of signal is sent, chosen in the order Close, QueryNow, QueryOnlyBad; a start
    // with none of them, a plain second start, sends show/hide.
    if (HasSwitch(args, QStringLiteral("Close"))) return {{RemoteClose, 0}};
    if (HasSwitch(args, QStringLiteral("QueryNow"))) {
        // The work folder and edition parameters choose the instance, not the phones: they
        // are not counted ("WorkDir=/x QueryNow" asks for all phones).
        QStringList rest;
        for (const QString &a : args)
            if (!StartsCI(a, QStringLiteral("WorkDir=")) && !StartsCI(a, QStringLiteral("name="))) rest << a;
        // Only the switch itself is left, so all phones are asked, sent as argument -1.
        if (rest.size() == 1) return {{RemoteQuery, -1}};
        QList<TRemoteSignal> out;
        // The first remaining argument is not read as a number; each later one that parses as an
        // integer after trimming becomes its own signal, and others are dropped. Example:
        // "QueryNow 3 x 5" gives (1036, 3) and (1036, 5); "QueryNow x" gives an empty list.
        for (int i = 1; i < rest.size(); ++i) {
            bool ok = false;
            const int n = rest[i].trimmed().toInt(&ok);
            if (ok) out.append({RemoteQuery, n});
        }
        return out;
    }
    if (HasSwitch(args, QStringLiteral("QueryOnlyBad"))) return {{RemoteQueryBad, 0}};
    return {{RemoteShowHide, 0}};
}

QMap<QString, QString> NameValueParams(const QStringList &args) {
    QMap<QString, QString> m;
    for (const QString &a : args) {
        const int eq = a.indexOf(u'=');
        // A missing "=" or one in first position (an empty name) skips the argument.
        if (eq <= 0) continue;
        // Names are lower-cased and the first occurrence wins; the value keeps everything after
        // the first "=", so "Login=a=b" maps "login" to "a=b".
        const QString name = a.left(eq).toLower();
        if (!m.contains(name)) m.insert(name, a.mid(eq + 1));
    }
    return m;
}

bool IsHelpSwitch(const QString &arg) {
    // Exact, case-sensitive comparison: "/help" or "-H" is not a help request.
    return arg == QStringLiteral("--help") || arg == QStringLiteral("-h");
}

QString UsageText() {
    return QStringLiteral(
        "Vellora %1: баланс телефонов и счетов в области уведомлений.\n"
        "\n"
        "Запуск:\n"
        "  vellora [WorkDir=<папка>]\n"
        "      Обычный режим: значок в области уведомлений, запросы по расписанию. Одновременно\n"
        "      работает одна копия программы; повторный запуск показывает или скрывает окно телефонов.\n"
        "  vellora [WorkDir=<папка>] /OutFile=<файл> [/UseHistory=Yes|No] [/Interactive=Yes|No]\n"
        "      Запросить все отмеченные телефоны один раз и записать таблицу сведений в файл\n"
        "      (без отмеченных телефонов файл не пишется). /UseHistory=Yes - вести историю баланса\n"
        "      (по умолчанию нет: база истории не открывается); /Interactive=Yes - показывать значок.\n"
        "  vellora [WorkDir=<папка>] function=QueryOnePhone Operator=<оператор> Login=<логин> Password=<пароль>\n"
        "      Запросить один телефон: первый телефон phones.ini (он должен быть отмечен для опроса)\n"
        "      с этими оператором, логином и паролем; код выхода 0 при успехе, 1 с причиной в stderr.\n"
        "  vellora --demo [/OutFile=<файл>]\n"
        "      Демонстрация без учётной записи у оператора и без сети: сайт операторов на 127.0.0.1,\n"
        "      восемь телефонов и веб-страница в отдельной папке ~/.local/share/Vellora/demo/; ваши\n"
        "      настройки, телефоны и история не затрагиваются. Печатает папку и адрес веб-страницы.\n"
        "  vellora /EncodePassword /Password=<пароль> /OutFile=<файл>\n"
        "      Записать пароль в файл в том виде, в каком он хранится в файлах настроек.\n"
        "  vellora CreateEditPlugin\n"
        "      Редактор плагинов.\n"
        "  vellora [WorkDir=<папка>] /RequestWorker\n"
        "      Сеанс запроса ([Requests] Sessions в Options.ini): его запускает сама программа.\n"
        "  <файл программы, в имени которого есть vl_inst> [InstallDir=<папка>] [/Desktop=Yes|No] [/Menu=Yes|No]\n"
        "      Установка: копирует программу в папку (файл vellora), создаёт ярлык на рабочем столе и\n"
        "      пункт в меню приложений. С экраном открывает окно установки; без экрана ставит в папку\n"
        "      InstallDir (по умолчанию папка уже установленной программы или ~/Vellora/), ярлык на\n"
        "      рабочем столе по умолчанию создаётся, пункт меню - нет.\n"
        "\n"
        "Управление запущенной программой (из второго запуска):\n"
        "  Close              завершить программу\n"
        "  QueryNow [n ...]   запросить все телефоны или телефоны с номерами строк n\n"
        "  QueryOnlyBad       повторить неудачные запросы\n"
        "  ShowHide           показать или скрыть окно телефонов\n"
        "\n"
        "WorkDir=<папка>      рабочая папка с Options.ini и phones.ini (по умолчанию папка программы;\n"
        "                     относительный путь считается от текущей папки)\n"
        "--help, -h           эта справка\n")
        .arg(VersionText());
}

QString RunEncodePassword(const TCommandLine &cl) {
    try {
        if (cl.password.isEmpty()) return QStringLiteral("/Password is empty");
        if (cl.outFile.isEmpty()) return QStringLiteral("/OutFile is empty");
        QString err;
        // The encoded password is converted to Windows-1251 bytes before writing; a write failure
        // is thrown so that it reaches the same "Error: " message as any other failure below.
        if (!WriteFileAtomic(cl.outFile, ToCp1251(EncodePass(cl.password)), &err, true)) throw VlError(err);
        return QString();
    } catch (...) {
        return QStringLiteral("Error: ") + ExceptionMessage(std::current_exception());
    }
}

QString BuildBatchExportText() {
    QStringList table;
    // An empty result means no file is to be written; a non-empty one is the header plus the
    // table.
    if (!SaveAllInfoToTextFile(table)) return QString();
    QStringList lines;
    // Header: the program line with name, version and platform separated by tabs, then the current
    // time as day.month.year hours:minutes:seconds, then an empty line before the table.
    lines << QStringLiteral("ProgramName: ") + ProgramName() + u'\t' + VersionText() + u'\t' +
                 QStringLiteral("Vellora for Linux");
    lines << QStringLiteral("DateTime: ") + Clock().Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    lines << QString();
    lines += table;
    // Every line ends in CR LF, the last one included.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
