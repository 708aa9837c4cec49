/*
 * Keeps drawn lines and reference lines in two files of the user data folder, each a four-byte
 * magic, a record count and the records exactly as they lie in memory, so the record structs are
 * the file format. Saving and removing read the whole file, take out what belongs to the key, add
 * the new records and write everything back; loading filters the same way. Drawn lines are kept
 * per security and period, one record each, while reference lines share one record per security.
 * MakeLineRecord and LineFromRecord translate between a live line and its record.
 */
#include "chart/lines/LineFile.h"

#include "foundation/DamagedFiles.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kHeaderSize = 8;

// Compares without regard to ASCII case, so "sh" matches "SH"; other bytes must be equal. strnlen
// allows for a field filled to its end without a terminator.
bool SameText(const char* field, size_t size, const std::string& want) {
    const size_t n = strnlen(field, size);
    if (n != want.size()) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(field[i]), b = static_cast<unsigned char>(want[i]);
        if ((a >= 'a' && a <= 'z' ? a - 32 : a) != (b >= 'a' && b <= 'z' ? b - 32 : b)) return false;
    }
    return true;
}

// Cuts the text to size - 1 bytes so a terminator stays, and zeroes the rest so that no leftover
// bytes reach the file.
void CopyField(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// The bytes of a file of these records.
template <typename R> std::string Image(const char (&magic)[4], const std::vector<R>& records) {
    std::string data(magic, 4);
    const uint32_t n = static_cast<uint32_t>(records.size());
    data.append(reinterpret_cast<const char*>(&n), 4);
    if (!records.empty())
        data.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(R));
    return data;
}

// The period is not part of this; the drawn-line functions compare it themselves.
template <typename R> bool Matches(const R& r, const LineFileKey& key) {
    return SameText(r.Market, sizeof(r.Market), key.market) && SameText(r.Code, sizeof(r.Code), key.code);
}

// Reads every record of a file; a missing file gives none. A damaged file (not of this kind, or whose
// count disagrees with its size) gives its whole records: its bytes are copied beside it, the user is
// told, and the file is left as it is until the lines it holds change.
template <typename R>
std::vector<R> ReadRecords(const std::string& path, const char (&magic)[4], const char* list) {
    std::vector<R> out;
    ReleaseDamagedFile(path);
    std::string data;
    if (!plat::FileExists(path) || !plat::ReadWholeFile(path, &data)) return out;
    // Captures out by reference, so call it once out holds what could be read: the image passed
    // along must be that of the records returned.
    auto keep = [&](const std::string& what) {
        ReportDamagedFile(KeepDamagedFile(path, data, what, list, Image(magic, out)));
    };
    if (data.size() < kHeaderSize || std::memcmp(data.data(), magic, 4) != 0) {
        keep(std::string("格式不对，未能读取其中的") + list);
        return out;
    }
    uint32_t count = 0;
    std::memcpy(&count, data.data() + 4, 4);
    const size_t whole = (data.size() - kHeaderSize) / sizeof(R);
    // Neither number is believed alone. With 100-byte records, 250 bytes after the header and a
    // count of 3, two whole records are read, and both the count and the 50 bytes left over mark
    // the file as damaged.
    const size_t take = std::min<size_t>(count, whole);
    out.resize(take);
    if (take) std::memcpy(out.data(), data.data() + kHeaderSize, take * sizeof(R));
    if (count != whole || (data.size() - kHeaderSize) % sizeof(R) != 0)
        keep(std::string("已损坏，只读取了其中完好的") + list);
    return out;
}

template <typename R>
bool WriteRecords(const std::string& path, const char (&magic)[4], const std::vector<R>& records,
                  std::string* error) {
    // A true result may also mean that nothing was written, as for a damaged file being kept.
    // error may be null and is set only when the write fails.
    const std::string data = Image(magic, records);
    if (KeepsDamagedFile(path, data)) return true; // a damaged file waits for a change
    if (plat::WriteFileAtomic(path, data)) return true;
    if (error) *error = "文件 " + path + " 写入失败。";
    return false;
}

constexpr const char kDrawnLines[] = "画线";
constexpr const char kRefLines[] = "参考线";

} // namespace

std::string DrawnLineFilePath() {
    return plat::ResolvePath(std::string(UserDataPath) + "linerec.dat");
}

std::string RefLineFilePath() {
    return plat::ResolvePath(std::string(UserDataPath) + "RefLine.dat");
}

// ---- linerec.dat

bool RemoveDrawnLines(const std::string& path, const LineFileKey& key, std::string* error) {
    return SaveDrawnLines(path, key, {}, error);
}

bool SaveDrawnLines(const std::string& path, const LineFileKey& key, const std::vector<LKEEPER>& lines,
                    std::string* error) {
    std::vector<LKEEPER> all = ReadRecords<LKEEPER>(path, kLineFileMagic, kDrawnLines);
    // Both the security and the period must match, so lines drawn on the same security in another
    // period survive. The new records are appended as given, without checking that they carry this
    // key.
    std::erase_if(all, [&](const LKEEPER& r) { return Matches(r, key) && r.Period == key.period; });
    all.insert(all.end(), lines.begin(), lines.end());
    return WriteRecords(path, kLineFileMagic, all, error);
}

std::vector<LKEEPER> LoadDrawnLines(const std::string& path, const LineFileKey& key, size_t limit) {
    std::vector<LKEEPER> out;
    for (const LKEEPER& r : ReadRecords<LKEEPER>(path, kLineFileMagic, kDrawnLines)) {
        if (!Matches(r, key) || r.Period != key.period) continue;
        // Tested before adding, so a limit of 0 gives no lines; beyond the limit the earliest
        // records in the file win.
        if (out.size() >= limit) break;
        out.push_back(r);
    }
    return out;
}

LKEEPER MakeLineRecord(const TLine& line, const char* indexName, const LineFileKey& key) {
    LKEEPER r;
    // Clears padding too, since the record is written to disk byte for byte.
    std::memset(&r, 0, sizeof(r));
    if (indexName) std::strncpy(r.IndexName, indexName, sizeof(r.IndexName) - 1);
    r.Period = key.period;
    CopyField(r.Market, sizeof(r.Market), key.market);
    CopyField(r.Code, sizeof(r.Code), key.code);
    r.Type = line.Type;
    // Just time and price are stored, for two anchors at most; pixel positions depend on the pane
    // and are not kept.
    for (int i = 0; i < line.AnchorCount && i < 2; ++i) {
        r.Times[i] = line.Anchors[i].Time;
        r.Prices[i] = line.Anchors[i].Price;
    }
    // This copy and the one in LineFromRecord each go by the destination's size, so the Text
    // arrays of line and record must stay equally long; the same holds for FontName.
    std::memcpy(r.Text, line.Text, sizeof(r.Text));
    r.Text[sizeof(r.Text) - 1] = 0;
    r.FontSize = line.FontSize;
    r.Color = line.Color;
    r.FontStyle = line.FontStyle;
    std::memcpy(r.FontName, line.FontName, sizeof(r.FontName));
    r.FontName[sizeof(r.FontName) - 1] = 0;
    return r;
}

std::unique_ptr<TLine> LineFromRecord(const LKEEPER& r) {
    std::unique_ptr<TLine> line = CreateLineTool(r.Type);
    // A type code that is no line kind gives null, which the caller must expect. The record's
    // IndexName is not carried into the line either.
    if (!line) return nullptr;
    line->Color = r.Color;
    line->State = LINE_STATE_PLACED;
    if (r.Type == LINE_TEXT) {
        std::memcpy(line->Text, r.Text, sizeof(line->Text));
        line->Text[sizeof(line->Text) - 1] = 0;
        // A stored size of 500 comes back as 200, and the text is measured at that limited size.
        line->FontSize = LabelFontSize(r.FontSize);
        line->FontStyle = r.FontStyle;
        std::memcpy(line->FontName, r.FontName, sizeof(line->FontName));
        line->FontName[sizeof(line->FontName) - 1] = 0;
        plat::FontSpec spec;
        spec.face = line->FontName;
        spec.height = line->FontSize;
        const plat::Size size = plat::TextExtent(plat::CreateFont(spec), line->Text);
        line->TextWidth = size.cx;
        line->TextHeight = size.cy;
    }
    for (int i = 0; i < line->AnchorCount && i < 2; ++i) {
        line->Anchors[i].Time = r.Times[i];
        line->Anchors[i].Price = r.Prices[i];
        line->Anchors[i].State = ANCHOR_SET;
    }
    return line;
}

// ---- RefLine.dat

bool RemoveRefLines(const std::string& path, const LineFileKey& key, std::string* error) {
    std::vector<REFLINEREC> all = ReadRecords<REFLINEREC>(path, kRefLineFileMagic, kRefLines);
    auto it = std::find_if(all.begin(), all.end(), [&](const REFLINEREC& r) { return Matches(r, key); });
    // One erase is enough because SaveRefLines removes the old record before adding another.
    // Erasing end() would be undefined, hence the test.
    if (it != all.end()) all.erase(it);
    return WriteRecords(path, kRefLineFileMagic, all, error);
}

bool SaveRefLines(const std::string& path, const LineFileKey& key, const std::vector<RefLineValue>& lines,
                  std::string* error) {
    std::vector<REFLINEREC> all = ReadRecords<REFLINEREC>(path, kRefLineFileMagic, kRefLines);
    auto it = std::find_if(all.begin(), all.end(), [&](const REFLINEREC& r) { return Matches(r, key); });
    if (it != all.end()) all.erase(it);
    // An empty list adds no record, so saving it amounts to removing the security's reference
    // lines.
    if (!lines.empty()) {
        REFLINEREC r;
        std::memset(&r, 0, sizeof(r));
        CopyField(r.Market, sizeof(r.Market), key.market);
        CopyField(r.Code, sizeof(r.Code), key.code);
        const size_t n = std::min<size_t>(lines.size(), 16);
        for (size_t i = 0; i < n; ++i) {
            r.Values[i] = lines[i].value;
            r.Decimals[i] = lines[i].decimals;
        }
        // Eight 0xFF bytes form a NaN, which ends the list: three lines leave it in Values[3]. A
        // full set of 16 has no room for it and ends by the loop bound in LoadRefLines.
        if (n < 16) std::memset(&r.Values[n], 0xFF, sizeof(double));
        all.push_back(r);
    }
    return WriteRecords(path, kRefLineFileMagic, all, error);
}

std::vector<RefLineValue> LoadRefLines(const std::string& path, const LineFileKey& key) {
    std::vector<RefLineValue> out;
    for (const REFLINEREC& r : ReadRecords<REFLINEREC>(path, kRefLineFileMagic, kRefLines)) {
        if (!Matches(r, key)) continue;
        for (int i = 0; i < 16; ++i) {
            // The unused values after the marker are zeros and would otherwise be read as lines at
            // price 0.
            if (std::isnan(r.Values[i])) break;
            out.push_back({r.Values[i], r.Decimals[i]});
        }
        break;
    }
    return out;
}
