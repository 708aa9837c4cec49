/*
 * Carries a dragged security from one view to another by way of a small numbered file.
 * StockDragText makes the text, WriteStockDrop stores it under the first free number, and
 * ReadStockDrop turns that file back into a security and removes it. Writer and reader share just
 * the number, from which StockDropFile builds the same path for both.
 */
#include "quotelist/StockDrop.h"

#include "foundation/UtilData.h"
#include "marketdata/StockLookup.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

std::string StockDragText(const STKPTR& s) {
    const STKINFO* info = s.GetInfo();
    if (!info || s.market >= GetMarketCount() || !MarketTable.markets[s.market]) return {};
    std::string text = MarketTable.markets[s.market]->ShortName() + "," +
                       std::string(info->code, strnlen(info->code, sizeof(info->code)));
    if (text.size() > 63) text.resize(63);
    return text;
}

std::string StockDropFile(uint32_t n) {
    // The user's own folder keeps the hand-off files: nobody else can put a payload there.
    std::string folder = UserDataPath[0] ? UserDataPath : MarketUserPath();
    folder = plat::ToNativePath(plat::ResolvePath(folder));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "drop" + std::to_string(n) + ".txt";
}

// The x in the open mode makes fopen fail on an existing file, so a hand-off still waiting to be
// read is passed over and not overwritten. On success *n holds the number used. "AB,1234" has 7
// characters and an 8-byte payload, so maxBytes must be at least 8.
bool WriteStockDrop(const std::string& text, uint32_t* n, size_t maxBytes) {
    const size_t comma = text.find(',');
    if (text.size() + 1 > maxBytes || comma == std::string::npos) return false;
    std::string payload = text;
    payload[comma] = '\0';
    payload.push_back('\0');
    for (;; ++*n) {
        std::FILE* f = std::fopen(StockDropFile(*n).c_str(), "wbx");
        if (!f) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool whole = std::fwrite(payload.data(), 1, payload.size(), f) == payload.size();
        std::fclose(f);
        return whole;
    }
}

STKPTR ReadStockDrop(uint32_t n) {
    const std::string path = StockDropFile(n);
    STKPTR out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[261] = {};
        const size_t got = std::fread(buf, 1, 260, f);
        std::fclose(f);
        const std::string market(buf, strnlen(buf, got));
        // Without a NUL among the bytes read, market fills all of got and no lookup is made; this
        // also covers an empty file and keeps the subtraction below from wrapping.
        if (market.size() < got) {
            const char* code = buf + market.size() + 1;
            if (TMarketData* m = FindMarketDataByName(market.c_str()))
                if (const STKINFO* s =
                        m->FindStock(std::string(code, strnlen(code, got - market.size() - 1)).c_str()))
                    out = STKPTR(s);
        }
    }
    // Deleted even when the lookup failed, which frees the number for a later drop.
    std::remove(path.c_str());
    return out;
}
