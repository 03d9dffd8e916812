// Speed of page classification on large pages (not a unit test): bench_kinds.
#include "WhatKindOfFile.h"
#include <QString>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// A page of about `bytes` characters that looks like an operator's table page.
QString BigPage(qsizetype size, const QString &tail) {
    const QString row = u"<TR><TD class=cell>Начисление за услуги связи</TD><TD>12.34</TD><TD>Abonent line</TD></TR>\r\n"_s;
    QString page;
    page.reserve(size + tail.size() + row.size());
    page += u"<HTML><BODY><TABLE>\r\n"_s;
    while (page.size() < size) page += row;
    page += tail;
    page += u"</TABLE></BODY></HTML>"_s;
    return page;
}

// Nothing matches: every rule and every error check searches the whole page.
void BM_Classify5MbNoMatch(benchmark::State &state) {
    const QString page = BigPage(5 * 1024 * 1024, QString());
    const TKindSites sites = DefaultKindSites();
    TKindContext ctx;
    ctx.Sites = &sites;
    for (auto _ : state) benchmark::DoNotOptimize(WhatKindOfFile(page, u"https://issa.example.test/cgi-bin/cgi.exe"_s, ctx));
    state.SetBytesProcessed(state.iterations() * page.size() * 2);
}
BENCHMARK(BM_Classify5MbNoMatch)->Unit(benchmark::kMillisecond);

// The last error check decides at the very end of the page.
void BM_Classify5MbLateError(benchmark::State &state) {
    const QString page = BigPage(5 * 1024 * 1024, u"Database stopped"_s);
    const TKindSites sites = DefaultKindSites();
    TKindContext ctx;
    ctx.Sites = &sites;
    for (auto _ : state) benchmark::DoNotOptimize(WhatKindOfFile(page, u"https://issa.example.test/"_s, ctx));
}
BENCHMARK(BM_Classify5MbLateError)->Unit(benchmark::kMillisecond);

// With the sites looked up from the operator directory at every call, as the engine does.
void BM_Classify5MbDefaultSites(benchmark::State &state) {
    const QString page = BigPage(5 * 1024 * 1024, QString());
    const TKindContext ctx;
    for (auto _ : state) benchmark::DoNotOptimize(WhatKindOfFile(page, u"https://issa.example.test/"_s, ctx));
}
BENCHMARK(BM_Classify5MbDefaultSites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
