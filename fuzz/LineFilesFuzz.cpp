// The drawn-line file linerec.dat and the reference-line file RefLine.dat of any content, as a K-line chart
// meets them: the lines of the chart (the key of the file's first record) loaded into a pane, painted,
// hit and written back, the written file reading back the same lines; the reference lines added to the
// main chart's indicator, its range, scale and lines painted. Every paint ends, whatever the records hold.
//
// Input: a byte choosing the file and the pane (axis, zoom), then the file's bytes.
#include "../tests/chart/LineFixture.h"
#include "FuzzSupport.h"
#include "chart/TechModel.h"
#include "chart/lines/LineFile.h"
#include "chart/lines/LineSet.h"
#include "formula/IndexPaint.h"
#include "formula/Qzindex.h"
#include "foundation/DamagedFiles.h"
#include "foundation/EDibBitmap.h"

#include <QApplication>
#include <QImage>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kMaxInput = 1 << 17;

struct World {
    std::string root = FuzzFolder() + "/linefiles";
    World() {
        std::filesystem::create_directories(root);
        SetDamagedFileReporter([](const std::string&) {});
        GetLineHooks().snap = [] { return false; };
    }
};

std::string Field(const char* p, size_t n) {
    return std::string(p, strnlen(p, n));
}

void DrawnLines(const World& w, const std::string& path, uint8_t choice) {
    // The chart that holds the file's first line.
    LineFileKey key{"SHFE", "cu2605", 8};
    std::string data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        data.resize(8 + sizeof(LKEEPER));
        data.resize(std::fread(data.data(), 1, data.size(), f));
        std::fclose(f);
    }
    if (data.size() >= 8 + sizeof(LKEEPER)) {
        LKEEPER r;
        std::memcpy(&r, data.data() + 8, sizeof(r));
        key = {Field(r.Market, sizeof(r.Market)), Field(r.Code, sizeof(r.Code)), r.Period};
    }
    FakePane pane(choice & 1 ? FakePane::LOG : choice & 2 ? FakePane::INVERTED : FakePane::LINEAR);
    const uint32_t zoom = (choice >> 2) % kTechZoomLevels;
    pane.ctx.BarWidth = kTechBarWidth[zoom];
    pane.ctx.BarGap = kTechBarGap[zoom];
    TLineSet set;
    set.Load(path, key, [](const char*) { return 0; },
             [&](int p) { return p == 0 ? &pane.ctx : nullptr; });
    FUZZ_CHECK(set.Count() <= kMaxDrawnLines);
    QImage image(700, 360, QImage::Format_RGB32);
    {
        plat::Canvas dc(&image);
        set.PaintAll(&dc);
        for (int y = 0; y < 360; y += 45)
            for (int x = 0; x < 700; x += 70)
                set.HitTest({x, y}, nullptr);
        for (auto& l : set.Lines)
            l->Draw(&dc, true);
    }
    // Written back and read again: the same lines.
    const std::string again = w.root + "/again.dat";
    std::filesystem::remove(again);
    std::string error;
    FUZZ_CHECK(set.Save(again, key, [](int) { return std::string("K"); }, &error));
    TLineSet back;
    back.Load(again, key, [](const char*) { return 0; }, [&](int p) { return p == 0 ? &pane.ctx : nullptr; });
    FUZZ_CHECK(back.Count() == set.Count());
}

void RefLines(const std::string& path, uint8_t choice) {
    LineFileKey key{"SHFE", "cu2605", 0};
    std::string data;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        data.resize(8 + sizeof(REFLINEREC));
        data.resize(std::fread(data.data(), 1, data.size(), f));
        std::fclose(f);
    }
    if (data.size() >= 8 + sizeof(REFLINEREC)) {
        REFLINEREC r;
        std::memcpy(&r, data.data() + 8, sizeof(r));
        key = {Field(r.Market, sizeof(r.Market)), Field(r.Code, sizeof(r.Code)), 0};
    }
    const std::vector<RefLineValue> lines = LoadRefLines(path, key);
    FUZZ_CHECK(lines.size() <= 16);
    // On the main chart's first indicator, as the chart adds them.
    FakePane pane;
    CQzIndex index;
    FUZZ_CHECK(index.Compile("K:C,KSTICK;MA5:MA(C,5);", true));
    STKINFO info{};
    std::strcpy(info.code, "cu2605");
    info.divisor = 100;
    FUZZ_CHECK(index.Calculate(0, info.code, SERIES_DAY, 1, &info, pane.bars.data(),
                               static_cast<uint32_t>(pane.bars.size()), true, false));
    for (const RefLineValue& r : lines)
        index.AddRefLine(r.value, r.decimals);
    static EDibBitmap* surface = [] {
        auto* s = new EDibBitmap;
        s->Create(nullptr, 700, 360);
        return s;
    }();
    const plat::Rect panel{50, 13, 650, 330}, strip{650, 13, 700, 330};
    const uint32_t n = static_cast<uint32_t>(pane.times.size());
    double lo = 0, hi = 0;
    if (!index.GetValueRange(panel, 0, n, pane.times.data(), n, pane.bars.data(), n, &lo, &hi, choice & 2, true))
        return;
    index.PaintScale(surface, panel, strip, lo, hi, 0, 0, 1, choice & 2, 1.0);
    index.Paint(surface, panel, 0, n, pane.times.data(), n, pane.bars.data(), n, 8, 2, lo, hi, choice & 2, 1.0,
                true, true, nullptr, choice & 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    static World* world = new World();
    FuzzEmptyFolder(world->root);
    const uint8_t choice = data[0] >> 1;
    const bool drawn = (data[0] & 1) == 0;
    const std::string path = world->root + (drawn ? "/linerec.dat" : "/RefLine.dat");
    FUZZ_CHECK(FuzzWriteFile(path, data + 1, size - 1));
    if (drawn)
        DrawnLines(*world, path, choice);
    else
        RefLines(path, choice);
    return 0;
}
