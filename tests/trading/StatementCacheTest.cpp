// The report's packed statement files: the layout of a packed file, a round trip of a real statement,
// and damaged files that leave the target empty without a large allocation.
#include "trading/connection/StatementCache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs PackFile and UnpackFile on real files in a scratch folder that SetUp makes and TearDown
// removes, even after a failed ASSERT. A test writes its source bytes, packs or damages them,
// unpacks into "temp" and compares what Read returns. Read gives an empty string for a missing
// file as well as for an empty one, so a check that a file was not created has to ask the file
// system instead.
class PackedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep runs that overlap in time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("xemo-pack-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) { return (dir_ / name).string(); }
    void Write(const char* name, const std::string& bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Read(const char* name) {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
};

TEST_F(PackedFiles, ATenByteTextIsItsLengthThenOneZlibStream) {
    Write("text", "0123456789");
    ASSERT_TRUE(PackFile(Path("text"), Path("20250102")));
    const std::string packed = Read("20250102");
    ASSERT_GT(packed.size(), 6u);
    // The length field is four bytes, lowest first: 10 is 0a 00 00 00. The explicit count keeps
    // the zero bytes, at which a plain literal would end.
    EXPECT_EQ(packed.substr(0, 4), std::string("\x0a\x00\x00\x00", 4));
    EXPECT_EQ(static_cast<unsigned char>(packed[4]), 0x78); // a zlib header
    ASSERT_TRUE(UnpackFile(Path("20250102"), Path("temp")));
    EXPECT_EQ(Read("temp"), "0123456789");
}

TEST_F(PackedFiles, AStatementRoundTripsByteForByte) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "20250102|SHFE|cu2503|\xc2\xf2|\xbf\xaa|70000.00|" + std::to_string(i) + "\r\n";
    Write("statement", text);
    ASSERT_TRUE(PackFile(Path("statement"), Path("packed")));
    EXPECT_LT(Read("packed").size(), text.size() / 4);
    ASSERT_TRUE(UnpackFile(Path("packed"), Path("temp")));
    EXPECT_EQ(Read("temp"), text);
}

TEST_F(PackedFiles, DamagedFilesLeaveTheTargetEmpty) {
    Write("text", std::string(5000, 'x') + "end");
    ASSERT_TRUE(PackFile(Path("text"), Path("good")));
    const std::string good = Read("good");
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The text is 5003 bytes long. The four replaced length fields read 2147483647, 16777216, 16
    // and 5136, so the last two miss the true length in either direction while the stream behind
    // them stays whole.
    const std::vector<Case> cases = {
        {"shorter than its length field", good.substr(0, 3)},
        {"only the length", good.substr(0, 4)},
        {"a cut stream", good.substr(0, good.size() / 2)},
        {"a length beyond the cap", std::string("\xff\xff\xff\x7f", 4) + good.substr(4)},
        {"a length beyond what the stream can hold", std::string("\x00\x00\x00\x01", 4) + good.substr(4)},
        {"a length smaller than the text", std::string("\x10\x00\x00\x00", 4) + good.substr(4)},
        {"a length larger than the text", std::string("\x10\x14\x00\x00", 4) + good.substr(4)},
        {"a stream that is not zlib", good.substr(0, 4) + std::string(good.size() - 4, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("damaged", c.bytes);
        // Old content goes in first, so that an empty result shows the failed call cleared it.
        Write("temp", "old work file");
        EXPECT_FALSE(UnpackFile(Path("damaged"), Path("temp")));
        EXPECT_EQ(Read("temp"), "");
    }
    // A missing source: nothing packed; nothing unpacked.
    EXPECT_FALSE(PackFile(Path("missing"), Path("out")));
    EXPECT_FALSE(fs::exists(Path("out")));
    EXPECT_FALSE(UnpackFile(Path("missing"), Path("temp")));
    EXPECT_EQ(Read("temp"), "");
}

} // namespace
