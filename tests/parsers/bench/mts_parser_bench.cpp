// Speed of the MTS page parser (not a unit test): bench_mts_parser.
#include "BalanceParser_MtsLkAndIp.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QString>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

QStringList AssistantPages() {
    return {FromCp1251(ReadTestData(u"parsers/mts_assistant_account.html"_s)).replace(u"{BALANCE}"_s, u"412,50"_s),
            FromCp1251(ReadTestData(u"parsers/mts_assistant_services.html"_s))};
}

// The assistant's account and services pages, as one request hands them over.
void BM_AssistantPages(benchmark::State &state) {
    const QStringList pages = AssistantPages();
    for (auto _ : state) {
        TIssa r;
        ParseBalans_Mts(pages, u"https://ihelper.mts.ru/selfcare//product-2-view.aspx"_s, r);
        benchmark::DoNotOptimize(r.Balance);
    }
}
BENCHMARK(BM_AssistantPages)->Unit(benchmark::kMillisecond);

// A large page of table rows (a long call list) with the account figures at its end.
void BM_LargePage(benchmark::State &state) {
    const QString row = u"<TR><TD class=cell>Исходящий звонок на номер 79161234567</TD><TD>00:01:05</TD><TD>1,50</TD></TR>"_s;
    QString page = u"<HTML><BODY><TABLE>\r\n"_s;
    while (page.size() < state.range(0) * 1024) page += row + u"\r\n"_s;
    page += AssistantPages().first();
    for (auto _ : state) {
        TIssa r;
        ParseBalans_Mts({page}, u"https://ihelper.mts.ru/selfcare//account-status.aspx"_s, r);
        benchmark::DoNotOptimize(r.Balance);
    }
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
}
BENCHMARK(BM_LargePage)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
