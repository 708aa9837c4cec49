// The code hash of a market's name table.
#include "marketdata/CodeIndex.h"

#include "marketdata/MarketRecords.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr size_t kCodeBytes = sizeof(STKINFO::code);
static_assert(kCodeBytes <= 24, "a code fits three words");

// ASCII capitals to small letters in every byte of w; other bytes (GBK halves among them) stay.
inline uint64_t FoldCase(uint64_t w) {
    const uint64_t low7 = w & ~kHigh;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
    const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t capitals = (atLeastA ^ aboveZ) & ~w & kHigh;
    return w | (capitals >> 2);
}

// The stored code ends at length: its byte there is the terminator (or the field is full). A NUL
// before length shows in the key compare, so strnlen is not needed.
inline bool StoredLengthIs(const char* field, size_t length) {
    return length == kCodeBytes || field[length] == 0;
}

// The first 21 bytes at field as three words, read in place (the third holds bytes 16 to 20 and three
// zero bytes).
struct FieldWords {
    uint64_t w[3];
    explicit FieldWords(const char* field) {
        std::memcpy(&w[0], field, 8);
        std::memcpy(&w[1], field + 8, 8);
        std::memcpy(&w[2], field + kCodeBytes - 8, 8);
        w[2] >>= 8 * (24 - kCodeBytes);
    }
    // The place of the first NUL, or 21.
    size_t Length() const {
        for (size_t i = 0; i < 3; ++i) {
            // The lowest marked byte is the first zero byte (a borrow marks only bytes above it).
            const uint64_t zero = (w[i] - kOnes) & ~w[i] & kHigh;
            if (zero) {
                const size_t at = 8 * i + static_cast<size_t>(__builtin_ctzll(zero)) / 8;
                return at < kCodeBytes ? at : kCodeBytes;
            }
        }
        return kCodeBytes;
    }
};
static_assert(kCodeBytes > 16, "the third word starts within the code");

// The key of a field's first length bytes: the words folded and cut to length.
inline CodeIndex::Key FieldKey(const FieldWords& f, size_t length) {
    CodeIndex::Key k{{0, 0, 0}, static_cast<uint32_t>(length)};
    for (size_t i = 0; i < 3; ++i) {
        const size_t from = 8 * i;
        const uint64_t keep = length >= from + 8 ? ~0ull : length <= from ? 0 : (1ull << (8 * (length - from))) - 1;
        k.w[i] = FoldCase(f.w[i] & keep);
    }
    return k;
}

inline CodeIndex::Key FieldKey(const char* field, size_t length) {
    return FieldKey(FieldWords(field), length);
}

} // namespace

CodeIndex::Key CodeIndex::MakeKey(const char* code, size_t length) {
    char field[kCodeBytes] = {};
    std::memcpy(field, code, length < kCodeBytes ? length : kCodeBytes);
    return FieldKey(field, length);
}

uint32_t CodeIndex::Hash(const Key& k) {
    uint64_t h = k.w[0] * 0x9E3779B97F4A7C15ull;
    h ^= (k.w[1] + k.length) * 0xC2B2AE3D27D4EB4Full;
    h ^= k.w[2] * 0x165667B19E3779F9ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(h >> 32);
}

namespace {
std::atomic<uint32_t> g_generation{1};
} // namespace

uint32_t CodeIndex::Generation() {
    return g_generation.load(std::memory_order_relaxed);
}

void CodeIndex::Clear() {
    g_generation.fetch_add(1, std::memory_order_relaxed);
    slots_.clear();
    mask_ = 0;
}

void CodeIndex::Build(const STKINFO* table, int count) {
    Clear();
    if (!table || count <= 0) return;
    uint32_t size = 16;
    while (size < static_cast<uint32_t>(count) * 2)
        size <<= 1;
    slots_.assign(size, Slot{0, 0, 0});
    mask_ = size - 1;
    for (int i = 0; i < count; ++i) {
        const char* code = table[i].code;
        const size_t length = strnlen(code, kCodeBytes);
        if (length == 0) continue;
        const Key key = FieldKey(code, length);
        if (Probe(table, count, key) >= 0) continue; // the first of a repeated code holds
        const uint32_t h = Hash(key);
        uint32_t at = h & mask_;
        while (slots_[at].index != 0)
            at = (at + 1) & mask_;
        slots_[at] = Slot{h, static_cast<uint16_t>(i + 1), static_cast<uint8_t>(length)};
    }
}

int CodeIndex::Find(const STKINFO* table, int count, const char* code, size_t length) const {
    if (slots_.empty() || !table || length == 0 || length > kCodeBytes) return -1;
    return Probe(table, count, MakeKey(code, length));
}

int CodeIndex::FindField(const STKINFO* table, int count, const char* field) const {
    if (slots_.empty() || !table) return -1;
    const FieldWords words(field);
    const size_t length = words.Length();
    if (length == 0) return -1;
    return Probe(table, count, FieldKey(words, length));
}

int CodeIndex::Probe(const STKINFO* table, int count, const Key& want) const {
    const uint32_t h = Hash(want);
    for (uint32_t at = h & mask_;; at = (at + 1) & mask_) {
        const Slot& s = slots_[at];
        if (s.index == 0) return -1;
        if (s.hash != h || s.length != want.length) continue;
        const int i = s.index - 1;
        if (i >= count) continue;
        const char* field = table[i].code;
        if (!StoredLengthIs(field, want.length)) continue;
        const Key have = FieldKey(field, want.length);
        if (have.w[0] == want.w[0] && have.w[1] == want.w[1] && have.w[2] == want.w[2]) return i;
    }
}
