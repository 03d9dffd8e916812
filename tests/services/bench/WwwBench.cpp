// Runs the built-in web server over 1310 monitored phones for a load test.
//   www_bench --port N --page-out FILE [--mutate]
// Writes the information page as served (Windows-1251) to FILE, so a static server can
// serve the same bytes, prints "READY <port>" and serves until killed. With --mutate the
// records change ten times a second, as they would while requests run.
#include "InfoPage.h"
#include "MyTypes.h"
#include "SetupModel.h"
#include "WWWModule.h"
#include "Win1251.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

static void FillPhones() {
    for (int n = 1; n <= PhoneSlotCount; ++n) {
        TPhonePointer &p = PhonePointer(n);
        p.Monitor = true;
        // Each number is "79" followed by 160000000 + n, so slot 1 gets 79160000001 and slot 1310
        // gets 79160001310.
        p.Number = QStringLiteral("79%1").arg(160000000 + n);
        p.ExSetup.Indication = QStringLiteral("Группа %1").arg(n % 7);
        // The product wraps in 32-bit unsigned arithmetic and the mask keeps its low 24 bits, so
        // neighbouring slots get colours that differ widely.
        p.ExSetup.IndicColor = quint32(n * 2654435761u) & 0xFFFFFF;
        TIssa &r = IssaArray(n);
        r.PhoneID = n;
        r.PhoneNumber = p.Number;
        // The alias and the tariff contain characters that are special in HTML (<, >, & and double
        // quotes), so the page's escaping is exercised on every row.
        r.Alias = QStringLiteral("Телефон <%1> & Co").arg(n);
        r.UserName = QStringLiteral("Абонент %1").arg(n);
        r.TarifPlan = QStringLiteral("Тариф \"Базовый %1\"").arg(n % 13);
        r.BlockStatus = n % 17 == 0 ? QStringLiteral("Заблокирован") : QStringLiteral("Активен");
        // The raw balance is n * 123457 - 500000: slot 1 gives -376543 and slot 4 gives -6172,
        // while slot 5 gives 117285. Only slots 1 to 4 are negative.
        r.Balance = Money::FromRaw(qint64(n) * 123457 - 500000);
        r.RealAverage = 1.5 + n % 10;
        r.TurnOff = n % 30;
        r.CalcTurnOff = n % 45;
        r.Recomend = n % 5 == 0 ? 100.5 : 0;
        r.Min = n % 300;
        r.Seconds = n % 60;
        // Every 11th slot gets -3. The rest get (n % 1000) / 7.0, for example 10 / 7.0 ≈ 1.43 for
        // slot 10.
        r.Internet = n % 11 == 0 ? -3 : (n % 1000) / 7.0;
        r.LastQueryTime = EncodeDateTime(2024, 3, 5, 7, 8, n % 60);
        r.Success = n % 9 != 0;
    }
    // Sets these five columns to 1 and turns on the sum, so the page carries more than the bare
    // rows.
    for (TSetting c : {TSetting::cbIndication, TSetting::cbTarifPlan, TSetting::cbBlockStatus, TSetting::cbMin,
                       TSetting::cbInternet})
        Setup().SetInt(c, 1);
    Setup().SetChecked(TSetting::cbWWWShowSumm, true);
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Returns the argument that follows the named flag. It returns an empty string when the flag
    // is absent or is the last argument.
    auto value = [&](const QString &name) {
        const int i = int(args.indexOf(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    FillPhones();
    // Enabling, port and password are set before the module is created and configured.
    Setup().SetChecked(TSetting::cbWWWEnabled, true);
    Setup().SetText(TSetting::edWWWPort, value(QStringLiteral("--port")));
    Setup().SetText(TSetting::edWWWPassword, QStringLiteral("bench"));
    TdmWWW www;
    try {
        // Any exception from Configure ends the run with code 1 before "READY" is printed, so a
        // caller waiting for that line sees none.
        www.Configure();
    } catch (...) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    const QString out = value(QStringLiteral("--page-out"));
    if (!out.isEmpty()) {
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(ToCp1251(BuildInfoPage()));
    }
    // Builds the page 20 times and encodes it 20 times, prints the mean of each, and exits without
    // serving. For example, 200 ms in total over the builds prints 10.00 ms.
    if (args.contains(QStringLiteral("--time-build"))) {
        QElapsedTimer t;
        t.start();
        QString page;
        for (int i = 0; i < 20; ++i) page = BuildInfoPage();
        const qint64 build = t.nsecsElapsed() / 20;
        t.restart();
        QByteArray bytes;
        for (int i = 0; i < 20; ++i) bytes = ToCp1251(page);
        const qint64 encode = t.nsecsElapsed() / 20;
        std::printf("build %.2f ms, encode %.2f ms, %lld bytes\n", build / 1e6, encode / 1e6,
                    static_cast<long long>(bytes.size()));
        return 0;
    }
    QTimer mutate;
    if (args.contains(QStringLiteral("--mutate"))) {
        QObject::connect(&mutate, &QTimer::timeout, [] {
            // The static counter walks the slots round-robin, one per 100 ms tick: 1, 2, …
            // PhoneSlotCount, then 1 again.
            static int k = 0;
            TIssa &r = IssaArray(1 + (k++ % PhoneSlotCount));
            // The balance is changed and restored in one tick, so the record is written to but the
            // served page keeps the same bytes as the file written above.
            r.Balance += Money::FromUnits(1);
            r.Balance -= Money::FromUnits(1);  // same bytes as the static copy
        });
        mutate.start(100);
    }
    std::printf("READY %d\n", www.Port());
    // The flush makes "READY" reach a reading process at once, even when stdout is a pipe and
    // buffered.
    std::fflush(stdout);
    return app.exec();
}
