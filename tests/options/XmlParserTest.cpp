// The option definition reader on Expat: whole files and files whose multi-byte text straddles the
// 1024-byte chunks, element paths, repeated codes, the DateTime attribute, and damaged files.
#include "OptionsFixture.h"

#include "options/XmlParser.h"

#include <random>

namespace {

using UtilitySpace::OptionsXMLParser;

// Counts the error reports of a read.
class CountingParser : public OptionsXMLParser {
public:
    int errors = 0;
    // The column starts at -1 because 0 is a real position, the start of a line.
    int errorLine = 0, errorColumn = -1;

protected:
    // Records the position and then passes the report on, so that the base class's own handling
    // still runs.
    void OnError(int line, int column) override {
        ++errors;
        errorLine = line;
        errorColumn = column;
        OptionsXMLParser::OnError(line, column);
    }
};

class XmlParserTest : public ::testing::Test {
protected:
    // Returns the full path, ready for parsing. Loops reuse one file name, so each write has to
    // replace the previous content.
    std::string Write(const std::string& name, const std::string& bytes) {
        dir_.Write(name, bytes);
        return dir_.File(name);
    }
    TempDir dir_;
};

// Only items directly under Root/List count, and only a Class directly under Root. The stray item,
// the one below Other and the Class inside a List are there to be passed over, while cu1509
// appears twice to test replacement.
const char kFile[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<Root>\n"
                     "  <Class Market=\"上海期货交易所\" DateTime=\"2015-06-01 09:30:00\"/>\n"
                     "  <List>\n"
                     "    <Item Code=\"cu1509\" Name=\"沪铜1509\" T3003=\"1\" T3006=\"5\"/>\n"
                     "    <Item Code=\"au1512\" T3003=\"0\" T3006=\"1000\" Note=\"a &amp; b\"/>\n"
                     "    <Item Code=\"cu1509\" T3003=\"2\"/>\n"
                     "  </List>\n"
                     "  <Item Code=\"stray\" T3003=\"9\"/>\n"
                     "  <Other><List><Item Code=\"nested\"/></List></Other>\n"
                     "  <List><Class Market=\"inside\"/></List>\n"
                     "</Root>\n";

TEST_F(XmlParserTest, ItemsByCodeWithAllTheirAttributes) {
    CountingParser p;
    ASSERT_TRUE(p.Parse(Write("option.xml", kFile)));
    EXPECT_EQ(p.errors, 0);
    // The market name is converted from UTF-8 to GBK. Item attributes are not converted, as the
    // straddling test below shows by comparing a name with its UTF-8 text.
    EXPECT_EQ(p.GetMarket(), plat::Utf8ToGbk("上海期货交易所"));
    const DATETIME& dt = p.GetDateTime();
    EXPECT_EQ(dt.year, 2015);
    EXPECT_EQ(dt.month, 6);
    EXPECT_EQ(dt.day, 1);
    EXPECT_EQ(dt.hour, 9);
    EXPECT_EQ(dt.minute, 30);
    EXPECT_EQ(dt.second, 0);
    ASSERT_EQ(p.GetItems().size(), 2u) << "stray, nested and repeated items add nothing";
    // The later item of a code replaces the earlier one as a whole.
    EXPECT_EQ(p.GetItemValue("cu1509", "T3003"), "2");
    // The first cu1509 item had a T3006 of 5 and a name; the second has neither, so an empty
    // result proves that attributes are not merged.
    EXPECT_EQ(p.GetItemValue("cu1509", "T3006"), "");
    EXPECT_EQ(p.GetItemValue("cu1509", "Name"), "");
    EXPECT_EQ(p.GetItemValue("cu1509", "Code"), "cu1509");
    EXPECT_EQ(p.GetItemValue("au1512", "T3006"), "1000");
    EXPECT_EQ(p.GetItemValue("au1512", "Note"), "a & b") << "entities replaced";
    EXPECT_EQ(p.GetItemValue("stray", "T3003"), "");
    EXPECT_EQ(p.GetItemValue("nested", "Code"), "");
    // An unknown code gives the same empty string as a missing attribute, so the value alone does
    // not tell the two apart.
    EXPECT_EQ(p.GetItemValue("ag1512", "T3003"), "");
    EXPECT_EQ(p.CurrentPath(), "") << "every element closed";
}

TEST_F(XmlParserTest, ClassAttributesAndDocumentElement) {
    // A date is taken only with a time after it, and extra spaces between them do no harm; a
    // missing time, a two-part date or letters leave the fields at zero. The last case has a
    // lower-case root: the file parses without error, but element names are case sensitive, so
    // nothing is collected.
    struct Case {
        const char* xml;
        const char* market; // UTF-8
        int year, hour;
        size_t items;
    } cases[] = {
        {"<Root><Class Market=\"M\" DateTime=\"2015-06-01  09:30:00\"/></Root>", "M", 2015, 9, 0},
        {"<Root><Class Market=\"M\" DateTime=\"2015-06-01\"/></Root>", "M", 0, 0, 0},
        {"<Root><Class DateTime=\"x-y-z a:b:c\"/></Root>", "", 0, 0, 0},
        {"<Root><Class DateTime=\"2015-06 09:30:00\"/></Root>", "", 0, 0, 0},
        {"<Root><Class Market=\"Café\"/><List><Item T3003=\"1\"/></List></Root>", "Café", 0, 0, 1},
        {"<root><Class Market=\"M\"/><List><Item Code=\"a\"/></List></root>", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        CountingParser p;
        ASSERT_TRUE(p.Parse(Write("c.xml", c.xml))) << c.xml;
        EXPECT_EQ(p.GetMarket(), plat::Utf8ToGbk(c.market)) << c.xml;
        EXPECT_EQ(p.GetDateTime().year, c.year) << c.xml;
        EXPECT_EQ(p.GetDateTime().hour, c.hour) << c.xml;
        EXPECT_EQ(p.GetItems().size(), c.items) << c.xml;
    }
    // An item without a code is kept under the empty code.
    CountingParser p;
    ASSERT_TRUE(p.Parse(Write("c.xml", cases[4].xml)));
    EXPECT_EQ(p.GetItemValue("", "T3003"), "1");
    // The accented letter takes two bytes in both encodings, C3 A9 in UTF-8 and A8 A6 in GBK.
    EXPECT_EQ(UtilitySpace::Utf8ToAnsi("Café"), "Caf\xa8\xa6") << "two-byte characters are kept";
}

// A file padded so that each Chinese name straddles a 1024-byte boundary at every byte offset.
std::string StraddlingFile(int shift, int* nameStart) {
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n<!--";
    std::string lead = "--><Class Market=\"郑州商品交易所\"/><List><Item Code=\"SR509\" Name=\"";
    // Pad the comment so that the name begins shift bytes before the first chunk's end.
    size_t pad = 1024 - shift - head.size() - lead.size();
    // Head, padding and lead together make 1024 - shift bytes. With a shift of 2 the name starts
    // at offset 1022, leaving two bytes of its first three-byte character in the first chunk and
    // one in the second.
    std::string xml = head + std::string(pad, 'x') + lead;
    *nameStart = static_cast<int>(xml.size());
    xml += "白糖期权九月\" T3003=\"1\"/></List></Root>\n";
    return xml;
}

TEST_F(XmlParserTest, MultiByteTextAcrossChunkBoundariesIsReadWhole) {
    // Shifts 1, 2, 4 and 5 cut through a character, while 0, 3 and 6 put the boundary between
    // characters.
    for (int shift = 0; shift <= 6; ++shift) {
        int start = 0;
        std::string xml = StraddlingFile(shift, &start);
        ASSERT_EQ(start, 1024 - shift);
        OptionsXMLParser p;
        ASSERT_TRUE(p.Parse(Write("s.xml", xml))) << shift;
        EXPECT_EQ(p.GetItemValue("SR509", "Name"), "白糖期权九月") << "raw UTF-8, shift " << shift;
        EXPECT_EQ(p.GetMarket(), plat::Utf8ToGbk("郑州商品交易所"));
        EXPECT_EQ(p.ChunksFed(), 2);
    }
}

TEST_F(XmlParserTest, FilesOfWholeChunksEndWithAnEmptyChunk) {
    for (size_t size : {1023u, 1024u, 1025u, 2048u}) {
        std::string xml = "<Root><List><Item Code=\"a\" T3006=\"7\"/></List><!--";
        const std::string tail = "--></Root>";
        // The comment takes up whatever is left after the fixed parts, so the file gets exactly
        // the wanted size without changing its elements.
        xml += std::string(size - xml.size() - tail.size(), 'y');
        xml += tail;
        ASSERT_EQ(xml.size(), size);
        OptionsXMLParser p;
        ASSERT_TRUE(p.Parse(Write("w.xml", xml))) << size;
        EXPECT_EQ(p.GetItemValue("a", "T3006"), "7");
        // A chunk shorter than 1024 bytes ends the input. 1023 bytes need one chunk and 1025 need
        // two, but 1024 also need two and 2048 need three, the last one empty.
        EXPECT_EQ(p.ChunksFed(), static_cast<int>(size / 1024 + 1)) << size;
    }
}

TEST_F(XmlParserTest, MissingAndDamagedFilesFail) {
    CountingParser missing;
    EXPECT_FALSE(missing.Parse(dir_.File("none.xml")));
    EXPECT_EQ(missing.errors, 0) << "a missing file is no XML error";

    // 200 bytes reach into the second item's tag on the sixth line, so the Class element on the
    // third line was already handled when the error came.
    std::string truncated = std::string(kFile).substr(0, 200);
    CountingParser t;
    EXPECT_FALSE(t.Parse(Write("t.xml", truncated)));
    EXPECT_EQ(t.errors, 1);
    EXPECT_TRUE(t.HadError());
    EXPECT_GE(t.errorLine, 4);
    EXPECT_EQ(t.GetMarket(), plat::Utf8ToGbk("上海期货交易所")) << "what came before the error stays";

    // The NUL case passes its length, 6 + 1 + 7 = 14 bytes, because a string built from the bare
    // literal would stop at the zero byte.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"unclosed", "<Root><List>"},
        {"crossed", "<Root><List></Root></List>"},
        {"repeated attribute", "<Root><List><Item Code=\"a\" Code=\"b\"/></List></Root>"},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"GBK\"?><Root/>"},
        {"bad UTF-8", "<Root><Class Market=\"\xff\xfe\"/></Root>"},
        {"two roots", "<Root/><Root/>"},
        {"NUL", std::string("<Root>\0</Root>", 14)},
    };
    for (const Case& c : cases) {
        CountingParser p;
        EXPECT_FALSE(p.Parse(Write("d.xml", c.bytes))) << c.what;
        // Each damaged file must be reported exactly once, neither failing silently nor repeating
        // the report.
        EXPECT_EQ(p.errors, 1) << c.what;
    }
}

TEST_F(XmlParserTest, RandomBytesNeverCrashTheReader) {
    // The fixed seed makes every run produce the same 300 files, so a failure can be repeated.
    std::mt19937 rng(47);
    std::string base = kFile;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = base;
        int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[rng() % bytes.size()] = static_cast<char>(rng() & 0xFF);
        // Every third round also cuts the file, to anywhere from 0 bytes to one less than its full
        // length.
        if (round % 3 == 0) bytes.resize(rng() % bytes.size());
        CountingParser p;
        bool ok = p.Parse(Write("r.xml", bytes));
        // The file always exists here, so a failed parse must come with an error report, and a
        // successful one without.
        EXPECT_EQ(ok, p.errors == 0);
        EXPECT_LE(p.errors, 1);
        // Runs after failed parses too: items collected before the error must still be readable
        // and agree with the lookup.
        for (const auto& [code, attributes] : p.GetItems()) {
            auto it = attributes.find("T3003");
            EXPECT_EQ(p.GetItemValue(code, "T3003"), it == attributes.end() ? "" : it->second);
        }
    }
}

} // namespace
