// A hash from a market's security codes to their places in its name table: open addressing over
// case-folded codes, rebuilt whenever the table is loaded. Every hit is checked against the table
// itself, so a table changed behind the index's back gives a miss, never a wrong security.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct STKINFO;

class CodeIndex {
public:
    // Indexes the first count entries of table; a code held twice keeps its first place.
    void Build(const STKINFO* table, int count);
    void Clear();
    // The place of code (length bytes, no NUL inside; at most 21) in table, compared without ASCII
    // case, or -1 when the index does not hold it.
    int Find(const STKINFO* table, int count, const char* code, size_t length) const;
    // The same for a 21-byte code field (a record's; all 21 bytes are readable): the code ends at its
    // first NUL or fills the field.
    int FindField(const STKINFO* table, int count, const char* field) const;
    bool Empty() const { return slots_.empty(); }
    // Counts the builds and clears of every index of the process: an answer kept from a look-up stands
    // while the count is the same.
    static uint32_t Generation();

    // A code as three case-folded little-endian words, zero past its length.
    struct Key {
        uint64_t w[3];
        uint32_t length;
    };
    static Key MakeKey(const char* code, size_t length);
    static uint32_t Hash(const Key& k);

private:
    struct Slot {
        uint32_t hash;
        uint16_t index; // place in the table + 1; 0 is an empty slot
        uint8_t length;
    };
    int Probe(const STKINFO* table, int count, const Key& want) const;

    std::vector<Slot> slots_;
    uint32_t mask_ = 0;
};
