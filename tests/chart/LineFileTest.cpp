// linerec.dat and RefLine.dat: round trips per security and period, damaged files set aside with what
// can be read of them kept, the line table's save and load, and the time-cycle table.
#include "LineFixture.h"
#include "TempDir.h"

#include "chart/lines/LineFile.h"
#include "chart/lines/LineLayer.h"
#include "chart/lines/LineSet.h"
#include "chart/lines/Luoli.h"
#include "foundation/DamagedFiles.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
void Spit(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

LKEEPER Record(const LineFileKey& key, uint16_t type, float price, const char* index = "K") {
    auto l = CreateLineTool(type);
    for (auto& a : l->Anchors) {
        a.Time = MakePackedTime(2026, 3, 2);
        a.Price = price;
    }
    if (type == LINE_TEXT) {
        std::strcpy(l->Text, "支撑");
        l->FontSize = 19;
        l->FontStyle = 3;
        std::strcpy(l->FontName, "Arial");
    }
    l->Color = 0x123456;
    return MakeLineRecord(*l, index, key);
}

// The messages the keeper of damaged files gives while the test runs.
struct Told {
    Told() {
        SetDamagedFileReporter([this](const std::string& m) { messages.push_back(m); });
    }
    ~Told() { SetDamagedFileReporter(nullptr); }
    std::vector<std::string> messages;
};

const LineFileKey kCu{"SHFE", "cu2605", 8};
const LineFileKey kCuWeek{"SHFE", "cu2605", 9};
const LineFileKey kAl{"SHFE", "al2605", 8};
const LineFileKey kOtherMarket{"DCE", "cu2605", 8};

} // namespace

TEST(LineFile, LinesOfSeveralSecuritiesAndPeriodsRoundTrip) {
    TempDir dir;
    const std::string path = dir.File("linerec.dat");
    std::string error;
    Told told;
    ASSERT_TRUE(
        SaveDrawnLines(path, kCu, {Record(kCu, LINE_DDLINE, 100), Record(kCu, LINE_TEXT, 101)}, &error));
    ASSERT_TRUE(SaveDrawnLines(path, kCuWeek, {Record(kCuWeek, LINE_GOLDLINE, 102)}, &error));
    ASSERT_TRUE(SaveDrawnLines(path, kAl, {Record(kAl, LINE_HORIZONTAL, 103)}, &error));
    ASSERT_TRUE(SaveDrawnLines(path, kOtherMarket, {Record(kOtherMarket, LINE_VERTICAL, 104)}, &error));
    EXPECT_EQ(Slurp(path).size(), 8u + 5 * 368);
    EXPECT_EQ(Slurp(path).substr(0, 4), "QSL6");

    // Codes match without regard to case; the period and the market must match.
    const LineFileKey upper{"shfe", "CU2605", 8};
    auto cu = LoadDrawnLines(path, upper);
    ASSERT_EQ(cu.size(), 2u);
    auto text = LineFromRecord(cu[1]);
    ASSERT_TRUE(text);
    EXPECT_STREQ(text->Text, "支撑");
    EXPECT_EQ(text->FontSize, 19);
    EXPECT_EQ(text->FontStyle, 3u);
    EXPECT_STREQ(text->FontName, "Arial");
    EXPECT_GT(text->TextWidth, 0);
    EXPECT_EQ(text->Color, 0x123456u);
    auto straight = LineFromRecord(cu[0]);
    EXPECT_EQ(straight->State, LINE_STATE_PLACED);
    EXPECT_EQ(straight->FontSize, 15); // a new line's font
    EXPECT_FLOAT_EQ(straight->Anchors[1].Price, 100);
    EXPECT_EQ(straight->Anchors[1].State, ANCHOR_SET);

    // Saving the week chart's empty set removes only its records.
    ASSERT_TRUE(SaveDrawnLines(path, kCuWeek, {}, &error));
    EXPECT_TRUE(LoadDrawnLines(path, kCuWeek).empty());
    EXPECT_EQ(LoadDrawnLines(path, kCu).size(), 2u);
    EXPECT_EQ(LoadDrawnLines(path, kAl).size(), 1u);
    EXPECT_EQ(LoadDrawnLines(path, kOtherMarket).size(), 1u);
    EXPECT_TRUE(told.messages.empty()) << told.messages.front();
}

TEST(LineFile, DamagedFilesAreSetAsideAndTheWholeRecordsKept) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        size_t kept; // records of kCu still loaded
    } cases[] = {
        {"truncated in the third record", [](std::string& d) { d.resize(8 + 2 * 368 + 100); }, 2},
        {"count far beyond the size",
         [](std::string& d) {
             const uint32_t n = 0x7FFFFFFF;
             std::memcpy(&d[4], &n, 4);
         },
         3},
        {"count below the records",
         [](std::string& d) {
             const uint32_t n = 1;
             std::memcpy(&d[4], &n, 4);
         },
         1},
        {"wrong magic", [](std::string& d) { d[3] = '5'; }, 0},
        {"shorter than the header", [](std::string& d) { d.resize(6); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("linerec.dat");
        std::string error;
        Told told;
        ASSERT_TRUE(SaveDrawnLines(
            path, kCu, {Record(kCu, LINE_DDLINE, 1), Record(kCu, LINE_PLINE, 2), Record(kCu, LINE_SRLINE, 3)},
            &error));
        std::string data = Slurp(path);
        const std::string original = (c.damage(data), data);
        Spit(path, data);
        auto lines = LoadDrawnLines(path, kCu);
        EXPECT_EQ(lines.size(), c.kept);
        EXPECT_EQ(told.messages.size(), 1u);
        // The damaged original is kept beside the file.
        EXPECT_EQ(Slurp(path + ".damaged"), original);
        // The next save works on what was kept and warns no more.
        told.messages.clear();
        ASSERT_TRUE(SaveDrawnLines(path, kAl, {Record(kAl, LINE_VERTICAL, 9)}, &error));
        EXPECT_TRUE(told.messages.empty()) << told.messages.front();
        EXPECT_EQ(LoadDrawnLines(path, kCu).size(), c.kept);
        EXPECT_EQ(LoadDrawnLines(path, kAl).size(), 1u);
    }
}

TEST(LineFile, AtMost128LinesOfAChartAreLoaded) {
    TempDir dir;
    const std::string path = dir.File("linerec.dat");
    std::vector<LKEEPER> many(130, Record(kCu, LINE_HORIZONTAL, 5));
    std::string error;
    Told told;
    ASSERT_TRUE(SaveDrawnLines(path, kCu, many, &error));
    EXPECT_EQ(LoadDrawnLines(path, kCu).size(), 128u);
    // A chart shows 128 of them and keeps the others through its saves.
    TLineSet set;
    set.Load(
        path, kCu, [](const char*) { return 0; }, [](int) { return nullptr; });
    EXPECT_EQ(set.Count(), 128);
    ASSERT_TRUE(set.Save(
        path, kCu, [](int) { return std::string("K"); }, &error));
    EXPECT_EQ(LoadDrawnLines(path, kCu, 1000).size(), 130u);
}

TEST(LineFile, AnUnwritableFolderIsReportedAndTheFileKept) {
    std::string error;
    Told told;
    EXPECT_FALSE(
        SaveDrawnLines("/nonexistent-folder/linerec.dat", kCu, {Record(kCu, LINE_DDLINE, 1)}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(RefLineFile, ValuesRoundTripWithAndWithoutTerminator) {
    TempDir dir;
    const std::string path = dir.File("RefLine.dat");
    std::string error;
    Told told;
    std::vector<RefLineValue> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back({i * 10.5, static_cast<uint8_t>(i % 3)});
    ASSERT_TRUE(SaveRefLines(path, kCu, sixteen, &error));
    ASSERT_TRUE(SaveRefLines(path, kAl, {{20, 0}, {80, 1}}, &error));
    EXPECT_EQ(Slurp(path).size(), 8u + 2 * 176);
    EXPECT_EQ(Slurp(path).substr(0, 4), "QSR1");
    auto cu = LoadRefLines(path, LineFileKey{"shfe", "CU2605", 0});
    ASSERT_EQ(cu.size(), 16u);
    EXPECT_DOUBLE_EQ(cu[15].value, 157.5);
    EXPECT_EQ(cu[14].decimals, 2);
    auto al = LoadRefLines(path, kAl);
    ASSERT_EQ(al.size(), 2u);
    EXPECT_DOUBLE_EQ(al[1].value, 80);
    // The terminator is a NaN in the slot after the last line.
    const std::string data = Slurp(path);
    double slot2 = 0;
    std::memcpy(&slot2, data.data() + 8 + 176 + 48 + 2 * 8, 8);
    EXPECT_TRUE(std::isnan(slot2));
    // No lines: the record goes.
    ASSERT_TRUE(SaveRefLines(path, kAl, {}, &error));
    EXPECT_TRUE(LoadRefLines(path, kAl).empty());
    EXPECT_EQ(LoadRefLines(path, kCu).size(), 16u);
    EXPECT_TRUE(told.messages.empty());
    // A truncated file keeps the whole records.
    Spit(path, Slurp(path) + "xyz");
    EXPECT_EQ(LoadRefLines(path, kCu).size(), 16u);
    EXPECT_EQ(told.messages.size(), 1u);
}

TEST(LineSet, PlacesMovesDeletesAndComesBackFromTheFile) {
    TempDir dir;
    const std::string path = dir.File("linerec.dat");
    GetLineHooks() = LineHooks{};
    FakePane pane;
    TLineSet set;
    const plat::Point a = pane.At(10, 120), b = pane.At(30, 140);
    EXPECT_EQ(set.Place(LINE_DDLINE, pane.ctx, a.x, a.y, nullptr), TLineSet::PLACE_PENDING);
    EXPECT_TRUE(set.Follow(b.x - 5, b.y, nullptr) == false);
    EXPECT_EQ(set.Place(LINE_DDLINE, pane.ctx, b.x, b.y, nullptr), TLineSet::PLACE_DONE);
    EXPECT_EQ(set.Place(LINE_HORIZONTAL, pane.ctx, a.x, a.y + 40, nullptr), TLineSet::PLACE_DONE);
    ASSERT_EQ(set.Count(), 2);
    // A shape needs its point inside the pane.
    EXPECT_EQ(set.Place(LINE_UPARROW, pane.ctx, 5, 5, nullptr), TLineSet::PLACE_IGNORED);
    EXPECT_EQ(set.Count(), 2);

    // Grab the straight line's anchor 1, drop it two bars further.
    bool dropped = false;
    ASSERT_TRUE(set.GrabOrDrop(b.x, b.y, nullptr, &dropped));
    EXPECT_EQ(set.State, TLineSet::EDIT_MOVING);
    set.Follow(b.x + 10, b.y, nullptr);
    ASSERT_TRUE(set.GrabOrDrop(b.x + 20, b.y, nullptr, &dropped));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(set.Lines[0]->Anchors[1].Time, pane.times[32]);
    EXPECT_FALSE(set.GrabOrDrop(600, 60, nullptr, &dropped)); // beside every line

    auto name = [](int) { return std::string("K"); };
    std::string error;
    Told told;
    ASSERT_TRUE(set.Save(path, kCu, name, &error));
    TLineSet back;
    auto context = [&](int) { return &pane.ctx; };
    back.Load(
        path, kCu, [](const char* n) { return std::strcmp(n, "K") == 0 ? 0 : -1; }, context);
    ASSERT_EQ(back.Count(), 2);
    back.PaintAll(nullptr);
    EXPECT_EQ(back.Lines[0]->Anchors[1].X, pane.At(32, 0).x);
    // A pane that does not show the line's indicator leaves the line in the file, unshown.
    TLineSet none;
    none.Load(
        path, kCu, [](const char*) { return -1; }, context);
    EXPECT_EQ(none.Count(), 0);
    back.Delete(1);
    ASSERT_TRUE(back.Save(path, kCu, name, &error));
    EXPECT_EQ(LoadDrawnLines(path, kCu).size(), 1u);
    // 128 lines at most.
    TLineSet full;
    for (int i = 0; i < 130; ++i)
        full.Place(LINE_HORIZONTAL, pane.ctx, a.x, a.y, nullptr);
    EXPECT_EQ(full.Count(), kMaxDrawnLines);
}

TEST(Luoli, DatesRunThroughMonthsAndYears) {
    struct Case {
        double date;
        int row, column;
        const char* text;
    } cases[] = {
        {20061215, 8, 0, "07-06-19"}, // 186.888 days: the day field 201 runs into June
        {20100106, 0, 0, "10-01-31"}, // 25.2 days stay in January up to the 6th
        {20100107, 0, 0, "10-02-01"}, // and reach February from the 7th
        {20091220, 0, 2, "10-03-17"}, // past the year: the next year's digits
        {20080210, 0, 0, "08-03-06"}, // 2008: February has 29 days
        {20090210, 0, 0, "09-03-07"},
    };
    for (const Case& c : cases) {
        const double d = LuoliOffsetDate(c.date, c.row, c.column);
        EXPECT_EQ(FormatLuoliDate(static_cast<int>(std::trunc(d))), c.text) << c.date;
    }
    // An out-of-range row counts as row 0.
    const double d = LuoliOffsetDate(20100106, 12, 0);
    EXPECT_EQ(FormatLuoliDate(static_cast<int>(d)), "10-01-31");
}

TEST(LineLayer, ToolClicksPlaceLinesThatMoveAreDeletedAndComeBack) {
    TempDir dir;
    FakePane pane;
    std::vector<CLineContext> panes{pane.ctx};
    int released = 0;
    GetLineHooks() = LineHooks{};
    GetLineHooks().toolBoxExists = [] { return true; };
    GetLineHooks().releaseToolButton = [&] { ++released; };
    std::vector<std::string> messages;
    std::string mainIndex = "K";
    auto make = [&](TLineLayer& l) {
        l.Path = dir.File("linerec.dat");
        l.indexNameOf = [&](int p) { return p == 0 ? mainIndex : std::string(); };
        l.report = [&](const std::string& text, const char*) { messages.push_back(text); };
        l.Load(kCu, panes);
    };
    TLineLayer layer;
    make(layer);
    const plat::Point a = pane.At(10, 120), b = pane.At(30, 140);
    // Without a tool a click beside every line is the chart's.
    EXPECT_FALSE(layer.MouseDown(a.x, a.y, panes));
    SetCurrentLineTool(LINE_SRLINE);
    EXPECT_TRUE(layer.MouseDown(a.x, a.y, panes));
    EXPECT_TRUE(layer.MouseMove(b.x - 10, b.y, panes));
    EXPECT_TRUE(layer.MouseDown(b.x, b.y, panes));
    EXPECT_EQ(CurrentLineTool(), -1); // placed: the tool is raised
    EXPECT_EQ(released, 1);
    EXPECT_EQ(LoadDrawnLines(layer.Path, kCu).size(), 1u);
    // Grab the line by its first anchor, drop it five bars on: saved at once.
    EXPECT_TRUE(layer.MouseDown(a.x, a.y, panes));
    EXPECT_TRUE(layer.MouseMove(a.x + 20, a.y, panes));
    EXPECT_TRUE(layer.MouseDown(a.x + 50, a.y, panes));
    EXPECT_EQ(LineFromRecord(LoadDrawnLines(layer.Path, kCu)[0])->Anchors[0].Time, pane.times[15]);
    // Regression kinds need the K line in the main pane.
    mainIndex = "MACD";
    SetCurrentLineTool(LINE_LRZONE);
    EXPECT_TRUE(layer.MouseDown(a.x, a.y, panes));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(layer.Set.Count(), 1);
    mainIndex = "K";
    // The delete tool removes the line clicked on.
    SetCurrentLineTool(LINE_TOOL_DELETE);
    EXPECT_TRUE(layer.MouseDown(b.x, b.y, panes));
    EXPECT_EQ(layer.Set.Count(), 0);
    EXPECT_TRUE(LoadDrawnLines(layer.Path, kCu).empty());
    // A horizontal line comes back in a new layer (the page opened again).
    SetCurrentLineTool(LINE_HORIZONTAL);
    EXPECT_TRUE(layer.MouseDown(a.x, a.y, panes));
    TLineLayer again;
    make(again);
    ASSERT_EQ(again.Set.Count(), 1);
    EXPECT_TRUE(again.HitTest(300, a.y));
    EXPECT_TRUE(again.MouseDown(300, a.y, panes)); // grabbed and selected
    EXPECT_TRUE(again.MouseDown(300, a.y, panes)); // dropped
    EXPECT_TRUE(again.DeleteAt(300, a.y));
    EXPECT_TRUE(LoadDrawnLines(layer.Path, kCu).empty());
    GetLineHooks() = LineHooks{};
}

// A line is stored under the first indicator of its pane; when the page comes back with that indicator
// further down a pane's chain (another one added in front), the line still finds that pane.
TEST(LineLayer, ASavedLineFindsThePaneThatShowsItsIndicatorAnywhereInItsChain) {
    TempDir dir;
    FakePane main, sub;
    sub.ctx.Chart = {50, 340, 650, 640};
    sub.ctx.Pane = 1;
    const std::vector<CLineContext> panes{main.ctx, sub.ctx};
    GetLineHooks() = LineHooks{};
    GetLineHooks().toolBoxExists = [] { return true; };
    TLineLayer first;
    first.Path = dir.File("linerec.dat");
    first.indexNameOf = [](int p) { return std::string(p == 0 ? "K" : "MA"); };
    first.Load(kCu, panes);
    SetCurrentLineTool(LINE_HORIZONTAL);
    const plat::Point at = sub.At(10, 130);
    ASSERT_TRUE(first.MouseDown(at.x, at.y, panes));
    ASSERT_EQ(LoadDrawnLines(first.Path, kCu).size(), 1u);

    const std::vector<std::vector<std::string>> chains{{"K", "BOLL"}, {"VOL", "ma"}};
    TLineLayer again;
    again.Path = first.Path;
    again.indexNameOf = [&](int p) { return chains[p][0]; };
    again.paneShowsIndex = [&](int p, const char* name) {
        for (const std::string& n : chains[p])
            if (strcasecmp(n.c_str(), name) == 0) return true;
        return false;
    };
    again.Load(kCu, panes);
    ASSERT_EQ(again.Set.Count(), 1);
    EXPECT_TRUE(again.HitTest(300, at.y)) << "drawn in the pane whose chain shows MA";
    GetLineHooks() = LineHooks{};
}

TEST(LineFile, RandomBytesNeverCrashTheReaders) {
    TempDir dir;
    const std::string path = dir.File("linerec.dat"), ref = dir.File("RefLine.dat");
    Told told; // every round is a damage of its own
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 200; ++round) {
        std::string data(next() % 2000, '\0');
        for (char& c : data)
            c = static_cast<char>(next() >> 16);
        if (round % 2 && data.size() >= 8) std::memcpy(data.data(), round % 4 == 1 ? "QSL6" : "QSR1", 4);
        Spit(path, data);
        Spit(ref, data);
        for (const LKEEPER& r : LoadDrawnLines(path, kCu))
            LineFromRecord(r);
        LoadRefLines(ref, kCu);
    }
}
