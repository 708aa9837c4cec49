// Profile-function behaviour over a small cached model of each ini file.
#include "Ini.h"
#include "IniLines.h"

#include "Paths.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace plat {
namespace {

// Keeps each ini file as a list of parsed lines, so that reads are answered from memory and writes
// leave comments and untouched lines in place. Load returns the cached document while the file's
// time and size still match, and parses it again otherwise. A write copies the document, changes
// the copy with ApplyWrite and either stores it at once or, inside a batch, leaves it pending
// until the outermost batch of the thread ends. The cache is guarded by g_mutex; a document is not
// changed once it is in the cache, so snapshots can read theirs without the lock.
struct Line {
    enum Kind { Other, Section, Key } kind = Other;
    std::string raw;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed, quotes kept
};

} // namespace

// Lines are held without their line ends; eol is put back after each one when the document is
// written.
struct IniDocument {
    std::vector<Line> lines;
    std::string eol = "\r\n";
};

namespace {

using Doc = IniDocument;

// Time and size identify the file state that doc was parsed from. While pending is set, doc is
// ahead of the disk and onDisk keeps the earlier state for comparison.
struct CacheEntry {
    int64_t mtimeNs = -1;
    int64_t size = -1;
    std::shared_ptr<Doc> doc;
    // Changed by a batch and not written yet: the document the file holds, null when it has none.
    bool pending = false;
    std::shared_ptr<Doc> onDisk;
};

// Not recursive: a function that holds it must not call one of the public Ini functions that lock
// it again.
std::mutex g_mutex;
std::map<std::string, CacheEntry> g_cache;
// The open batches of this thread and the files they changed.
thread_local int t_batchDepth = 0;
// Per thread, whereas the cache is shared: another thread already reads a batch's pending
// document, but only the thread that first made it pending has the path listed here.
thread_local std::vector<std::string> t_batchFiles;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// Sorts one line by its first non-blank character and keeps the raw text, which is what gets
// written back. A semicolon starts a comment only there; later in a line it belongs to the value.
Line ParseLine(std::string raw) {
    Line ln;
    ln.raw = std::move(raw);
    std::string t = Trim(ln.raw);
    if (t.empty() || t[0] == ';') return ln;
    if (t[0] == '[') {
        // Text after the bracket is ignored, so "[ Main ] x" is named Main; with no closing
        // bracket the rest of the line is the name.
        size_t close = t.find(']');
        ln.kind = Line::Section;
        ln.name =
            Trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return ln;
    }
    ln.kind = Line::Key;
    size_t eq = t.find('=');
    // A line without an equals sign is still a key, with an empty value.
    if (eq == std::string::npos) {
        ln.name = t;
    } else {
        ln.name = Trim(std::string_view(t).substr(0, eq));
        ln.value = Trim(std::string_view(t).substr(eq + 1));
    }
    return ln;
}

std::shared_ptr<Doc> Parse(const std::string& text) {
    auto doc = std::make_shared<Doc>();
    size_t firstNl = text.find('\n');
    // The first line break decides for the whole file: a lone LF gives LF, while CRLF or no break
    // at all gives CRLF. A file with mixed breaks becomes uniform when written.
    if (firstNl != std::string::npos && (firstNl == 0 || text[firstNl - 1] != '\r')) doc->eol = "\n";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t lineEnd = end;
        // Only one CR before the break is dropped; a further one stays in the raw text and makes
        // UnreadableLines report the line.
        if (lineEnd > pos && text[lineEnd - 1] == '\r') --lineEnd;
        doc->lines.push_back(ParseLine(text.substr(pos, lineEnd - pos)));
        // A final line without a break is kept, and Serialize gives it one. Text that ends in a
        // break adds no empty line.
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return doc;
}

std::string Serialize(const Doc& doc) {
    std::string out;
    for (const Line& ln : doc.lines) {
        out += ln.raw;
        out += doc.eol;
    }
    return out;
}

// False for a directory or other non-regular file as well. The time is joined into nanoseconds: 5
// s and 7 ns give 5000000007.
bool StatFile(const std::string& path, int64_t* mtimeNs, int64_t* size) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    *size = st.st_size;
    return true;
}

// Caller holds g_mutex. Returns null when the file does not exist or cannot be read.
std::shared_ptr<Doc> Load(const std::string& path) {
    // A pending document is newer than the file, so it is returned without a look at the disk;
    // checking the file here would lose the batch's changes.
    if (auto it = g_cache.find(path); it != g_cache.end() && it->second.pending) return it->second.doc;
    int64_t mt, sz;
    // Taken before the file is read: if it changes in between, the older time is cached and the
    // next Load normally sees a mismatch and reads again.
    if (!StatFile(path, &mt, &sz)) {
        g_cache.erase(path);
        return nullptr;
    }
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second.mtimeNs == mt && it->second.size == sz) return it->second.doc;
    std::string text;
    if (!ReadWholeFile(path, &text)) return nullptr;
    auto doc = Parse(text);
    g_cache[path] = CacheEntry{mt, sz, doc};
    return doc;
}

// Server.ini files hold the remembered passwords: a new one is readable by its owner alone.
uint32_t NewFileMode(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    return AsciiEqualNoCase(name, "server.ini") ? 0600 : 0644;
}

// Writes the whole document and caches it under the file's new time and size. The fresh entry is
// not pending, so a direct store also settles what a batch had waiting. After a failure the entry
// is dropped and the next Load goes to the disk. Caller holds g_mutex.
bool Store(const std::string& path, const std::shared_ptr<Doc>& doc) {
    if (!WriteFileAtomic(path, Serialize(*doc), true, NewFileMode(path))) {
        g_cache.erase(path);
        return false;
    }
    int64_t mt, sz;
    if (StatFile(path, &mt, &sz)) g_cache[path] = CacheEntry{mt, sz, doc};
    return true;
}

// Index of the first header of the section, or -1.
int FindSection(const Doc& doc, std::string_view section) {
    for (size_t i = 0; i < doc.lines.size(); ++i)
        if (doc.lines[i].kind == Line::Section && AsciiEqualNoCase(doc.lines[i].name, section))
            return static_cast<int>(i);
    return -1;
}

// One past the last line of the section that starts at header index h.
size_t SectionEnd(const Doc& doc, int h) {
    size_t i = static_cast<size_t>(h) + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != Line::Section)
        ++i;
    return i;
}

// Searches only up to the next header; of duplicate keys the first counts. Case is ignored for
// ASCII letters.
int FindKey(const Doc& doc, int h, std::string_view key) {
    size_t end = SectionEnd(doc, h);
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::Key && AsciiEqualNoCase(doc.lines[i].name, key))
            return static_cast<int>(i);
    return -1;
}

// Removes one pair of equal quotes: "a" in double quotes gives a, while a lone quote or a mixed
// pair stays as it is.
std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Copies a NUL-separated list (each item followed by NUL) and the final NUL.
uint32_t CopyList(const std::vector<std::string>& items, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    std::string all;
    for (const auto& s : items) {
        all += s;
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buf, all.data(), all.size());
        buf[all.size()] = '\0';
        if (all.empty()) {
            // An empty list still ends in two NULs where there is room, so a caller walking the
            // list stops at once.
            if (size >= 2) buf[1] = '\0';
            return 0;
        }
        return static_cast<uint32_t>(all.size());
    }
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    std::memcpy(buf, all.data(), size - 2);
    buf[size - 2] = '\0';
    buf[size - 1] = '\0';
    return size - 2;
}

// Cuts the value to size - 1 bytes so the NUL fits; the count returned leaves the NUL out.
uint32_t CopyValue(const std::string& v, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    size_t n = std::min<size_t>(v.size(), size - 1);
    std::memcpy(buf, v.data(), n);
    buf[n] = '\0';
    return static_cast<uint32_t>(n);
}

// Reads an optional sign, a 0x, 0o or 0b prefix, and digits up to the first character that does
// not fit: 12abc gives 12, -0x10 gives -16, abc gives 0.
int32_t ParseInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    uint32_t base = 10;
    if (i + 1 < s.size() && s[i] == '0') {
        char p = s[i + 1];
        if (p == 'x' || p == 'X')
            base = 16;
        else if (p == 'o' || p == 'O')
            base = 8;
        else if (p == 'b' || p == 'B')
            base = 2;
        if (base != 10) i += 2;
    }
    // Unsigned arithmetic, so a number too large wraps modulo 2^32 instead of overflowing a signed
    // type.
    uint32_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        // In base 10 the letters a to f end the number here, and in base 2 the digits from 2 up
        // do.
        if (d >= base) break;
        v = v * base + d;
    }
    return static_cast<int32_t>(neg ? 0u - v : v);
}

// Drops trailing blanks of the default only; leading ones stay, and null becomes an empty text.
std::string DefaultText(const char* def) {
    std::string d = def ? def : "";
    while (!d.empty() && (d.back() == ' ' || d.back() == '\t'))
        d.pop_back();
    return d;
}

} // namespace

// A null section lists the section names and a null key lists the section's keys, both through
// CopyList. A missing file, section or key leads to the default; a key that is present but empty
// gives the empty value instead.
uint32_t IniReadString(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                       std::string_view file) {
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Doc> doc = Load(path);
    if (!section) {
        std::vector<std::string> names;
        if (doc)
            for (const Line& ln : doc->lines)
                if (ln.kind == Line::Section) names.push_back(ln.name);
        return CopyList(names, buf, size);
    }
    int h = doc ? FindSection(*doc, section) : -1;
    if (!key) {
        std::vector<std::string> names;
        if (h >= 0) {
            size_t end = SectionEnd(*doc, h);
            for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
                if (doc->lines[i].kind == Line::Key) names.push_back(doc->lines[i].name);
        }
        return CopyList(names, buf, size);
    }
    int k = h >= 0 ? FindKey(*doc, h, key) : -1;
    if (k < 0) return CopyValue(DefaultText(def), buf, size);
    return CopyValue(Unquote(doc->lines[static_cast<size_t>(k)].value), buf, size);
}

std::string IniReadString(std::string_view section, std::string_view key, std::string_view def,
                          std::string_view file) {
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Doc> doc = Load(path);
    int h = doc ? FindSection(*doc, section) : -1;
    int k = h >= 0 ? FindKey(*doc, h, key) : -1;
    if (k < 0) return DefaultText(std::string(def).c_str());
    return Unquote(doc->lines[static_cast<size_t>(k)].value);
}

namespace {

// Caller holds g_mutex.
std::vector<int> UnreadableLines(const Doc& doc, bool keyed) {
    std::vector<int> out;
    bool inSection = false;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& ln = doc.lines[i];
        bool bad = std::any_of(ln.raw.begin(), ln.raw.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b < 0x20 && b != '\t') || b == 0x7F;
        });
        if (ln.kind == Line::Section) {
            inSection = true;
        } else if (ln.kind == Line::Key) {
            const bool keyedLine = ln.raw.find('=') != std::string::npos && !ln.name.empty();
            bad = bad || !inSection || (keyed && !keyedLine);
        }
        if (bad) out.push_back(static_cast<int>(i) + 1);
    }
    return out;
}

} // namespace

std::vector<int> IniUnreadableLines(std::string_view file, bool keyed) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Doc> doc = Load(ResolvePath(file));
    return doc ? UnreadableLines(*doc, keyed) : std::vector<int>();
}

bool IniDropUnreadableLines(std::string_view file, bool keyed) {
    const std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Doc> doc = Load(path);
    if (!doc) return true;
    const std::vector<int> bad = UnreadableLines(*doc, keyed);
    if (bad.empty()) return true;
    // A copy, because the cached document may be shared with an IniSnapshot.
    auto kept = std::make_shared<Doc>(*doc);
    // From the last line back, so that erasing one does not shift the numbers still to come.
    for (auto it = bad.rbegin(); it != bad.rend(); ++it)
        kept->lines.erase(kept->lines.begin() + (*it - 1));
    return Store(path, kept);
}

// The default serves a missing or empty value only; a text without digits reads as 0. Takes no
// lock here, since IniReadString locks.
int32_t IniReadInt(const char* section, const char* key, int32_t def, std::string_view file) {
    if (!section || !key) return def;
    char buf[30];
    if (IniReadString(section, key, "", buf, sizeof buf, file) == 0) return def;
    return ParseInt(buf);
}

namespace {

// Applies one profile-function write to the document; false when it leaves the file as it was (a key
// set to the text it already holds, a missing key or section deleted).
bool ApplyWrite(Doc& doc, const char* section, const char* key, const char* value) {
    int h = FindSection(doc, section);
    if (!key) {
        if (h < 0) return false;
        // Removes the header and everything up to the next one, comments included.
        doc.lines.erase(doc.lines.begin() + h, doc.lines.begin() + static_cast<long>(SectionEnd(doc, h)));
        return true;
    }
    if (!value) {
        int k = h >= 0 ? FindKey(doc, h, key) : -1;
        if (k < 0) return false;
        doc.lines.erase(doc.lines.begin() + k);
        return true;
    }
    std::string keyName = Trim(key);
    if (h < 0) {
        // Trailing empty line of a file that ended without a line break is dropped by the parser.
        Line header = ParseLine("[" + std::string(section) + "]");
        doc.lines.push_back(header);
        doc.lines.push_back(ParseLine(keyName + "=" + value));
        return true;
    }
    int k = FindKey(doc, h, key);
    if (k >= 0) {
        Line& ln = doc.lines[static_cast<size_t>(k)];
        // Keeps the key's spelling from the file but drops blanks around the equals sign: "Port =
        // 1" set to 1 becomes "Port=1" and counts as a change.
        Line updated = ParseLine(ln.name + "=" + value);
        if (updated.raw == ln.raw) return false;
        ln = std::move(updated);
        return true;
    }
    // After the section's last key line (blank lines and comments after it stay behind the new key).
    size_t end = SectionEnd(doc, h);
    // With the header at 4, keys at 5 and 6 and a blank line at 7, the new key goes in at 7, ahead
    // of the blank. A section without keys gets it right after its header.
    size_t at = static_cast<size_t>(h) + 1;
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::Key) at = i + 1;
    doc.lines.insert(doc.lines.begin() + static_cast<long>(at), ParseLine(keyName + "=" + value));
    return true;
}

using PendingWrite = IniEdit::Change;

// Applies the writes in order to the file as it stands and stores it once, when they changed it (writes
// that end where the file stood, a section removed and written again as it was, leave it alone).
bool StoreWrites(std::string_view file, const std::vector<PendingWrite>& writes) {
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Doc> old = Load(path);
    // The writes go to a copy, so a snapshot holding the old document keeps its state. A missing
    // file starts as an empty document.
    auto doc = std::make_shared<Doc>(old ? *old : Doc{});
    bool changed = false;
    for (const PendingWrite& w : writes)
        changed |= ApplyWrite(*doc, w.section.c_str(), w.hasKey ? w.key.c_str() : nullptr,
                              w.hasValue ? w.value.c_str() : nullptr);
    // Several writes can cancel each other out, which only the finished text shows; a single write
    // has already been judged by ApplyWrite.
    if (changed && old && writes.size() > 1 && Serialize(*doc) == Serialize(*old)) changed = false;
    if (!changed) return true;
    if (t_batchDepth > 0) {
        CacheEntry& e = g_cache[path];
        // Only the first change records onDisk. For later ones old is already the pending
        // document, and taking it would spoil the comparison in StoreBatch.
        if (!e.pending) {
            e.onDisk = old;
            e.pending = true;
            t_batchFiles.push_back(path);
        }
        e.doc = doc;
        return true;
    }
    return Store(path, doc);
}

// Writes what the thread's batches left waiting (caller holds g_mutex).
bool StoreBatch() {
    bool ok = true;
    for (const std::string& path : t_batchFiles) {
        auto it = g_cache.find(path);
        if (it == g_cache.end() || !it->second.pending) continue; // written meanwhile by a write outside
        // Both pointers are copied before the entry is erased, because the erase destroys it. With
        // the entry gone, a skipped store leaves the next Load to read the file afresh.
        std::shared_ptr<Doc> doc = it->second.doc, onDisk = it->second.onDisk;
        g_cache.erase(it);
        if (onDisk && Serialize(*doc) == Serialize(*onDisk)) continue; // back where it stood
        // A failed file does not stop the others; the result is false if any of them failed.
        ok &= Store(path, doc);
    }
    t_batchFiles.clear();
    return ok;
}

} // namespace

bool IniWriteString(const char* section, const char* key, const char* value, std::string_view file) {
    if (!section) return false;
    // The two flags keep null apart from an empty string: a null value deletes the key, an empty
    // one writes "key=".
    return StoreWrites(file, {PendingWrite{section, key ? key : "", value ? value : "", key != nullptr,
                                           value != nullptr}});
}

IniEdit::IniEdit(std::string_view file) : file_(file) {}

// Only queues the change; nothing reaches the document until Commit, and a null section is dropped
// silently.
void IniEdit::Write(const char* section, const char* key, const char* value) {
    if (!section) return;
    writes_.push_back(
        PendingWrite{section, key ? key : "", value ? value : "", key != nullptr, value != nullptr});
}

bool IniEdit::Commit() {
    bool ok = StoreWrites(file_, writes_);
    // Emptied after a failure too, so a further attempt has to queue its writes again.
    writes_.clear();
    return ok;
}

bool IniWriteInt(const char* section, const char* key, int32_t value, std::string_view file) {
    return IniWriteString(section, key, std::to_string(value).c_str(), file);
}

// Gives name=value items with the outer quotes of the values removed. A null or unknown section
// yields an empty list.
uint32_t IniReadSection(const char* section, char* buf, uint32_t size, std::string_view file) {
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Doc> doc = Load(path);
    std::vector<std::string> items;
    int h = (doc && section) ? FindSection(*doc, section) : -1;
    if (h >= 0) {
        size_t end = SectionEnd(*doc, h);
        for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i) {
            const Line& ln = doc->lines[i];
            if (ln.kind == Line::Key) items.push_back(ln.name + "=" + Unquote(ln.value));
        }
    }
    return CopyList(items, buf, size);
}

std::vector<std::string> IniSectionNames(std::string_view file) {
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> names;
    if (auto doc = Load(path))
        for (const Line& ln : doc->lines)
            if (ln.kind == Line::Section) names.push_back(ln.name);
    return names;
}

std::vector<std::string> IniKeyNames(std::string_view section, std::string_view file) {
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::string> names;
    auto doc = Load(path);
    int h = doc ? FindSection(*doc, section) : -1;
    if (h < 0) return names;
    size_t end = SectionEnd(*doc, h);
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
        if (doc->lines[i].kind == Line::Key) names.push_back(doc->lines[i].name);
    return names;
}

// True for a key with an empty value too, which a read with an empty default cannot tell from a
// missing one.
bool IniHasKey(std::string_view section, std::string_view key, std::string_view file) {
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    auto doc = Load(path);
    int h = doc ? FindSection(*doc, section) : -1;
    return h >= 0 && FindKey(*doc, h, key) >= 0;
}

// Forgets the parsed files so that the next access reads them again, even where time and size are
// unchanged.
void IniFlushCache() {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_cache.begin(); it != g_cache.end();) // what a batch waits to write stays
        it = it->second.pending ? std::next(it) : g_cache.erase(it);
}

// The depth belongs to the thread, so a batch must be ended on the thread that created it.
IniWriteBatch::IniWriteBatch() {
    ++t_batchDepth;
}

// Ends the batch if End was not called, but the result is lost; call End directly to learn whether
// the files were written.
IniWriteBatch::~IniWriteBatch() {
    End();
}

bool IniWriteBatch::End() {
    if (ended_) return true;
    ended_ = true;
    // An inner batch returns true without writing; only the outermost one stores the files and
    // reports a failure.
    if (--t_batchDepth > 0) return true;
    std::lock_guard<std::mutex> lock(g_mutex);
    return StoreBatch();
}

IniSnapshot::IniSnapshot(std::string_view file) {
    std::string path = ResolvePath(file);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Shares the cached document, including changes a batch has pending. Later writes put a new
    // document in the cache, so this view stays as it was.
    doc_ = Load(path);
}

std::string IniSnapshot::ReadString(std::string_view section, std::string_view key, std::string_view def,
                                    uint32_t size) const {
    int h = doc_ ? FindSection(*doc_, section) : -1;
    int k = h >= 0 ? FindKey(*doc_, h, key) : -1;
    std::string v =
        k < 0 ? DefaultText(std::string(def).c_str()) : Unquote(doc_->lines[static_cast<size_t>(k)].value);
    // A size of 0 means no limit. Otherwise it counts the NUL of a buffer, so 30 leaves 29 bytes;
    // a default is cut in the same way.
    if (size > 0 && v.size() > size - 1) v.resize(size - 1);
    return v;
}

int32_t IniSnapshot::ReadInt(std::string_view section, std::string_view key, int32_t def) const {
    // The value as IniReadInt reads it: through a buffer of 30 bytes.
    std::string v = ReadString(section, key, "", 30);
    return v.empty() ? def : ParseInt(v);
}

bool IniSnapshot::HasKey(std::string_view section, std::string_view key) const {
    int h = doc_ ? FindSection(*doc_, section) : -1;
    return h >= 0 && FindKey(*doc_, h, key) >= 0;
}

// Lists the headers in file order, with a repeated section appearing once for each header.
std::vector<std::string> IniSnapshot::SectionNames() const {
    std::vector<std::string> names;
    if (doc_)
        for (const Line& ln : doc_->lines)
            if (ln.kind == Line::Section) names.push_back(ln.name);
    return names;
}

// Covers the first section of that name only, and names a repeated key each time it occurs.
std::vector<std::string> IniSnapshot::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    int h = doc_ ? FindSection(*doc_, section) : -1;
    if (h < 0) return names;
    size_t end = SectionEnd(*doc_, h);
    for (size_t i = static_cast<size_t>(h) + 1; i < end; ++i)
        if (doc_->lines[i].kind == Line::Key) names.push_back(doc_->lines[i].name);
    return names;
}

} // namespace plat
