// Speed of the options subsystem: OptionsDataCenter::Init over the whole simulated option universe
// (chains, option.xml files, records), and the option.xml reader beside a bare Expat pass over the
// same file.
#include "DataSet.h"
#include "OptionModel.h"
#include "foundation/BaseLib.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DataIO.h"
#include "options/OptionsDataCenter.h"
#include "options/XmlParser.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <memory>
#include <string>

namespace {

// Times two stages of option loading on one simulated universe: OptionsDataCenter::Init over the
// staged markets, and the parsing of a single option.xml, with bare Expat as the yardstick.
// StageOptions writes the files and counts the options in the universe, and the Init benchmark
// checks its result against that count. The day constant feeds both the universe and the
// definition files, so the two agree.
constexpr int kDay = 20261214;
char stageRoot[64];
size_t simulatedOptions = 0;

void RemoveStage() {
    DeleteAllMarkets();
    DeleteDirectory(stageRoot);
}

// A program folder with the default data set and every option market's definition files, built once
// per process and removed at exit.
void StageOptions() {
    if (stageRoot[0]) return;
    std::snprintf(stageRoot, sizeof(stageRoot), "/tmp/xemo_options_XXXXXX");
    if (!mkdtemp(stageRoot)) std::abort();
    std::string dir = stageRoot;
    MakePath((dir + "/bin").c_str());
    sim::Universe u = sim::Universe::Build(kDay);
    std::string error;
    if (!sim::WriteDataSet(u, 20260101, dir + "/cfg", dir + "/user", &error)) std::abort();
    for (const auto& [name, text] : sim::OptionDefinitionFiles(u, kDay)) {
        // The market is the part of the name before the first underscore, so a name starting with
        // SQS_ ends up in user/data/SQS/option.xml. A name with no underscore is used whole.
        std::string market = name.substr(0, name.find('_'));
        MakePath((dir + "/user/data/" + market).c_str());
        if (!plat::WriteFileAtomic(dir + "/user/data/" + market + "/option.xml", text)) std::abort();
    }
    for (const sim::MarketDef& m : u.Markets())
        for (const sim::Instrument& in : m.instruments)
            simulatedOptions += in.kind == sim::InstrumentKind::Option;
    plat::SetCurrentDirectory(dir + "/bin");
    SetMarketUserPath(dir + "/user/");
    std::atexit(RemoveStage);
}

void BM_OptionsDataCenterInit(benchmark::State& state) {
    StageOptions();
    TDataIO io(0);
    DataCenter::SetFactory(DC_OPTIONS, [] { return std::make_unique<OptionsDataCenter>(); });
    OptionsDataCenter center;
    for (auto _ : state)
        center.Init(0);
    // One centre is initialised again and again, so this check also fails if repeated calls pile
    // options up.
    if (center.OptionCount() != simulatedOptions) {
        state.SkipWithError("not every simulated option is in the data centre");
        return;
    }
    state.counters["options"] = static_cast<double>(center.OptionCount());
    state.counters["series"] = static_cast<double>(center.SeriesCount());
    state.counters["files"] = static_cast<double>(center.ParserCount());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(center.OptionCount()));
    DataCenter::Release();
    DataCenter::SetFactory(DC_OPTIONS, nullptr);
}
BENCHMARK(BM_OptionsDataCenterInit)->Unit(benchmark::kMillisecond);

// Stages first, because the path is built from the folder name that staging fills in. The market
// is fixed here; no sizes are compared.
std::string LargestOptionFile() {
    StageOptions();
    return std::string(stageRoot) + "/user/data/SQS/option.xml";
}

void BM_OptionXmlReader(benchmark::State& state) {
    const std::string path = LargestOptionFile();
    size_t items = 0;
    for (auto _ : state) {
        // A new parser for each pass, so its construction and destruction are timed too and items
        // cannot add up across passes.
        UtilitySpace::OptionsXMLParser p;
        if (!p.Parse(path)) {
            state.SkipWithError("the file did not read");
            return;
        }
        items = p.GetItems().size();
    }
    state.counters["items"] = static_cast<double>(items);
    // Read again after the loop, outside the timing, only to learn the file's size for the byte
    // rate.
    std::string data;
    plat::ReadWholeFile(path, &data);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_OptionXmlReader);

// The peer: Expat alone over the same file in the same chunks, with no handlers.
void BM_ExpatBare(benchmark::State& state) {
    const std::string path = LargestOptionFile();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        FILE* f = std::fopen(path.c_str(), "rb");
        char buffer[1024];
        bool ok = f != nullptr;
        for (bool last = false; ok && !last;) {
            size_t n = std::fread(buffer, 1, sizeof(buffer), f);
            // A short read marks the last chunk: 2500 bytes go in as 1024, 1024 and 452. A file of
            // exactly 2048 bytes ends with an empty final call, which tells Expat that the
            // document is complete.
            last = n < sizeof(buffer);
            ok = XML_Parse(parser, buffer, static_cast<int>(n), last) != XML_STATUS_ERROR;
        }
        // Both handles are released before the result is tested, so the error return leaks
        // neither.
        if (f) std::fclose(f);
        XML_ParserFree(parser);
        if (!ok) {
            state.SkipWithError("the file did not read");
            return;
        }
    }
    std::string data;
    plat::ReadWholeFile(path, &data);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ExpatBare);

} // namespace

BENCHMARK_MAIN();
