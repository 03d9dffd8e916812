// Speed of the phones window with all 1310 slots monitored (not a unit test): refilling every
// row, refilling one phone's row, and the whole window refresh with a sorted column.
#include "IniFile.h"
#include "PhonesInfo.h"
#include "PhonesInfoFixture.h"
#include "PhonesModel.h"
#include <QApplication>
#include <benchmark/benchmark.h>
#include <clocale>

using namespace Qt::StringLiterals;

namespace {

void BM_ModelFillGrid1310(benchmark::State &state) {
    // The slots are filled before the model is built, so the grid the model creates covers the
    // populated slots.
    phones_fixture::FillAllSlots();
    TPhonesModel m;
    // The grid is created once outside the timed loop, so each iteration measures only FillGrid
    // refilling existing rows.
    m.CreateGreed();
    for (auto _ : state) m.FillGrid();
    // The row count is reported next to the time, so the result shows how many rows each fill
    // covered.
    state.counters["rows"] = m.rowCount();
}
BENCHMARK(BM_ModelFillGrid1310)->Unit(benchmark::kMillisecond);

void BM_WindowRefreshAll1310Sorted(benchmark::State &state) {
    phones_fixture::FillAllSlots();
    TIniFile ini;
    TfrmPhonesInfo w(ini);
    w.CreateGreed();
    w.resize(1000, 700);
    w.show();
    // Sorting by Balance before timing makes every refresh include keeping that column in order.
    w.HeaderClicked(w.Model()->ColumnOf(u"Balance"_s));
    // Pending show and resize events are drained here, so the first timed iteration does not pay
    // for the initial layout and paint.
    QApplication::processEvents();
    for (auto _ : state) {
        w.RefreshAll();
        QApplication::processEvents();  // includes the repaint
    }
    state.counters["rows"] = w.Model()->rowCount();
}
BENCHMARK(BM_WindowRefreshAll1310Sorted)->Unit(benchmark::kMillisecond);

void BM_WindowRefreshOneRow(benchmark::State &state) {
    phones_fixture::FillAllSlots();
    TIniFile ini;
    TfrmPhonesInfo w(ini);
    w.CreateGreed();
    w.resize(1000, 700);
    w.show();
    w.HeaderClicked(w.Model()->ColumnOf(u"Balance"_s));
    QApplication::processEvents();
    int slot = 1;
    for (auto _ : state) {
        // Changing the sorted column's value each time gives RefreshRow real work, since the row's
        // position may change.
        IssaArray(slot).Balance += Money::FromUnits(1);
        w.RefreshRow(slot);
        QApplication::processEvents();
        // Slots are one-based and wrap: with 1310 slots, 1310 % 1310 + 1 gives 1, and 5 gives 6.
        slot = slot % PhoneSlotCount + 1;
    }
}
BENCHMARK(BM_WindowRefreshOneRow)->Unit(benchmark::kMicrosecond);

void BM_ModelFillOneRow(benchmark::State &state) {
    phones_fixture::FillAllSlots();
    TPhonesModel m;
    m.CreateGreed();
    int slot = 1;
    for (auto _ : state) {
        m.FillRow(slot);
        slot = slot % PhoneSlotCount + 1;
    }
}
BENCHMARK(BM_ModelFillOneRow)->Unit(benchmark::kMicrosecond);

void BM_CreateGreed1310(benchmark::State &state) {
    phones_fixture::FillAllSlots();
    TPhonesModel m;
    for (auto _ : state) m.CreateGreed();
}
BENCHMARK(BM_CreateGreed1310)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    // A caller's platform choice is kept; otherwise offscreen lets the window benchmarks run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Constructing QApplication can adopt the environment's locale, so LC_NUMERIC is reset
    // afterwards to keep C-style decimal points.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
