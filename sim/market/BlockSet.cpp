// Default block files of the simulated market.
#include "BlockSet.h"

#include "foundation/BaseLib.h"
#include "marketdata/MarketRecords.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace sim {
namespace {

// Clears the whole field before copying, because Append writes records out byte for byte and stale
// bytes behind a short text would end up in the file.
void CopyGbk(char* dst, size_t size, const std::string& utf8) {
    std::memset(dst, 0, size);
    plat::GbkCopy(dst, size, G(utf8));
}

// Writes the record exactly as it lies in memory, so T has to be trivially copyable, and its
// packing and field order are the file format.
template <typename T> void Append(std::string& out, const T& rec) {
    out.append(reinterpret_cast<const char*>(&rec), sizeof(rec));
}

// The caller may pass a null error. The text is set only on failure, so a caller must go by the
// return value.
bool Write(const std::string& path, const std::string& bytes, std::string* error) {
    if (plat::WriteFileAtomic(path, bytes, false)) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

struct Member {
    // The exchange's code as in MarketDef (1000, 2300), not its position in the universe.
    int16_t market;
    std::string code;
};

// The type must be one of the ids listed in WriteBlockSet for the block to be written. The number
// names the block's .dat file, so it must be unique across types; the ranges start at 1001, 2001
// and 3001 to keep them apart.
struct TypedBlock {
    uint8_t type;
    uint32_t number;
    std::string name; // UTF-8
    std::vector<Member> members;
};

// Product blocks: the contracts of related products on all exchanges.
std::vector<TypedBlock> ProductBlocks(const Universe& u) {
    // Row order fixes the block numbers: 有色金属 is 1001 and 国债期货 1007, so a row put in the middle
    // renumbers those after it. Products match by exact case.
    const std::vector<std::pair<const char*, std::set<std::string>>> sectors = {
        {"有色金属", {"cu", "al", "zn", "pb", "ni", "sn", "ss", "ao", "bc", "si", "lc", "ps"}},
        {"贵金属", {"au", "ag"}},
        {"黑色系", {"rb", "hc", "wr", "i", "j", "jm", "SF", "SM"}},
        {"能源化工",
         {"sc", "fu", "lu", "bu", "l", "v", "pp", "eg", "eb", "pg", "TA", "MA", "PX", "SH", "FG", "SA",
          "UR"}},
        {"农产品",
         {"m", "y", "p", "c", "cs", "a", "b", "jd", "lh", "SR", "CF", "RM", "OI", "AP", "PK", "CJ", "ru",
          "nr", "sp"}},
        {"股指期货", {"IF", "IH", "IC", "IM"}},
        {"国债期货", {"TF", "TS", "T", "TL"}},
    };
    std::vector<TypedBlock> out;
    uint32_t number = 1001;
    for (const auto& [name, products] : sectors) {
        TypedBlock b{1, number++, name, {}};
        for (const MarketDef& m : u.Markets())
            for (const Instrument& in : m.instruments)
                if (in.kind == InstrumentKind::Future && products.count(in.product))
                    b.members.push_back({m.code, in.code});
        // A sector without any contract is still added, with an empty member list, so the numbers
        // of the other sectors don't depend on what the universe holds.
        out.push_back(b);
    }
    return out;
}

// Commodity blocks: one block of each commodity product of the domestic exchanges, with its contracts;
// a group of more blocks than one column of a menu holds.
std::vector<TypedBlock> CommodityBlocks(const Universe& u) {
    std::vector<TypedBlock> out;
    // Product to position in out. A position stays good when out grows and moves its elements; a
    // pointer or reference would not.
    std::map<std::string, size_t> byProduct;
    uint32_t number = 3001;
    for (const MarketDef& m : u.Markets()) {
        if (m.type != 1 || m.code == 2300) continue;
        for (const Instrument& in : m.instruments) {
            if (in.kind != InstrumentKind::Future) continue;
            // out.size() is the place the new block is about to take, which holds only because the
            // push follows at once. For a known product emplace changes nothing and returns the
            // earlier position.
            auto [at, added] = byProduct.emplace(in.product, out.size());
            if (added) {
                // The product's name (the contract's without its month) and 期货, apart from the class
                // blocks named by a product alone (原油, 国际铜).
                const std::string name = in.name.substr(0, in.name.find_last_not_of("0123456789") + 1);
                // Only trailing digits are cut: a contract named 沪铜2509 gives 沪铜期货. The first
                // contract met names the block for all later ones of that product.
                out.push_back({3, number++, name + "期货", {}});
            }
            out[at->second].members.push_back({m.code, in.code});
        }
    }
    return out;
}

// Index blocks: the constituents of the indexes the index futures follow.
std::vector<TypedBlock> IndexBlocks(const Universe& u) {
    TypedBlock hs300{2, 2001, "沪深300", {}};
    TypedBlock sz50{2, 2002, "上证50", {}};
    for (const MarketDef& m : u.Markets()) {
        if (m.code != 1000 && m.code != 1001) continue;
        for (const Instrument& in : m.instruments) {
            if (in.kind != InstrumentKind::Stock) continue;
            // Every stock of both markets goes into the first block, and those of market 1000 into
            // the second as well, so the second is a subset of the first.
            hs300.members.push_back({m.code, in.code});
            if (m.code == 1000) sz50.members.push_back({m.code, in.code});
        }
    }
    // The order matters: WriteBlockSet takes element 0 for the weights file.
    return {hs300, sz50};
}

std::string BlockDat(const TypedBlock& b) {
    std::string out;
    // The member count is stored in 16 bits, so a block can hold at most 65535 members.
    BLOCKDAT_HEAD head{b.type, b.number, static_cast<uint16_t>(b.members.size())};
    Append(out, head);
    for (const Member& m : b.members) {
        BLOCKDAT_ENTRY e{};
        e.marketCode = m.market;
        CopyGbk(e.code, sizeof(e.code), m.code);
        Append(out, e);
    }
    return out;
}

// The caption of an exchange's folder (also the name of its whole-market block, at most 15 bytes):
// the operator's short names for the exchanges whose full names are too long.
std::string FolderName(int16_t code, const std::string& fullName) {
    // In GBK a Chinese character takes two bytes, so the seven characters of 大连商品期交所 make 14 and
    // fit the 15-byte limit. A full name returned by the default case is not measured here.
    switch (code) {
    case 2100:
        return "大连商品期交所";
    case 2200:
        return "郑州商品期交所";
    case 2300:
        return "中国金融期交所";
    case 2400:
        return "上海能源中心";
    default:
        return fullName;
    }
}

// usrmkt.dat: exchange folders by kind, each exchange a folder of its whole market and classes (each
// class shown by its caption and found by its name), and a folder of the treasury-futures contracts
// shown as one list.
std::string UserMarketFile(const Universe& u) {
    // A 40-byte header: 13 bytes of text, the rest zero. The records follow it directly.
    std::string out(40, '\0');
    std::memcpy(out.data(), "XEMO USRMKT 1", 13);
    int16_t nextId = 1;
    // Appends one record and returns its id. Children name their parent by that id, so a folder
    // must be added before its contents; -1 marks a top-level node.
    auto add = [&](int16_t parent, const std::string& name, uint8_t kind, int16_t market,
                   const std::string& code, bool submenu) {
        USRMKT_RECORD r{};
        r.id = nextId++;
        r.parentId = parent;
        CopyGbk(r.name, sizeof(r.name), name);
        r.nodeKind = kind;
        r.marketCode = market;
        // The code field has two uses: in a branch its first byte is the submenu flag, in other
        // nodes it holds the code of a block or contract.
        if (kind == UMNODE_BRANCH)
            r.code[0] = submenu ? 1 : 0;
        else
            CopyGbk(r.code, sizeof(r.code), code);
        Append(out, r);
        return r.id;
    };
    const std::vector<std::pair<const char*, std::vector<int16_t>>> roots = {
        {"证券市场", {1000, 1001}},
        {"国内期货", {2000, 2100, 2200, 2300, 2400, 2500}},
        {"期货期权", {2001, 2101, 2201, 2301}},
        {"境外期货", {3000, 3100}},
    };
    for (const auto& [rootName, codes] : roots) {
        int16_t root = add(-1, rootName, UMNODE_BRANCH, 0, "", true);
        for (int16_t code : codes) {
            const MarketDef* m = u.FindMarket(code);
            // An exchange the universe lacks is left out, while its root folder stays even when
            // nothing is in it.
            if (!m) continue;
            int16_t folder = add(root, FolderName(code, m->name), UMNODE_BRANCH, 0, "", true);
            add(folder, "所有品种", UMNODE_GROUP, code, "ALLGRP", false);
            // A market with a single class gets only its whole-market entry.
            if (m->classes.size() > 1)
                for (const ClassDef& c : m->classes)
                    add(folder, c.caption, UMNODE_GROUP, code, c.name, false);
        }
    }
    // The false here stores 0 as the submenu flag, unlike the folders above; this is what marks
    // the contracts to be shown as one list.
    int16_t bonds = add(-1, "国债期货", UMNODE_BRANCH, 0, "", false);
    if (const MarketDef* m = u.FindMarket(2300))
        for (const Instrument& in : m->instruments)
            if (in.product == "TF" || in.product == "T" || in.product == "TS" || in.product == "TL")
                add(bonds, in.name, UMNODE_STOCK, 2300, in.code, false);
    return out;
}

} // namespace

// Keys count from I1 without gaps: members X and Y give I1=X and I2=Y. A block without members
// leaves a bare section.
std::string BlocksIniText(const std::vector<std::pair<std::string, std::vector<std::string>>>& blocks) {
    std::string out = "[FileInfo]\r\nVersion=1\r\n";
    for (const auto& [name, members] : blocks) {
        out += "\r\n[" + G(name) + "]\r\n";
        for (size_t i = 0; i < members.size(); ++i)
            out += "I" + std::to_string(i + 1) + "=" + G(members[i]) + "\r\n";
    }
    return out;
}

// Stops at the first file that can't be written and returns false; files written before it stay.
// Only the last file goes to userDir.
bool WriteBlockSet(const Universe& u, const std::string& cfgDir, const std::string& userDir,
                   std::string* error) {
    std::string blockDir = plat::JoinPath(cfgDir, "Block");
    MakePath(blockDir.c_str());
    MakePath(userDir.c_str());
    std::vector<TypedBlock> typed = ProductBlocks(u);
    for (const TypedBlock& b : IndexBlocks(u))
        typed.push_back(b);
    for (const TypedBlock& b : CommodityBlocks(u))
        typed.push_back(b);
    const std::vector<std::pair<uint8_t, const char*>> types = {{1, "品种"}, {2, "指数"}, {3, "商品"}};
    std::string typeFile(4, '\0');
    std::memcpy(typeFile.data(), "\x01\0\0\0", 4);
    for (const auto& [id, name] : types) {
        BLOCKTYPE_ENTRY e{};
        e.typeId = id;
        CopyGbk(e.name, sizeof(e.name), name);
        Append(typeFile, e);
        // The header's first byte names the type: the program sends the header of the index it holds
        // when it asks for that type's index again.
        std::string index(sizeof(BLOCKINDEX_HEAD), '\0');
        index[0] = static_cast<char>(id);
        uint32_t count = 0;
        for (const TypedBlock& b : typed) {
            if (b.type != id) continue;
            BLOCKINDEX_ENTRY ie{};
            ie.blockNumber = b.number;
            CopyGbk(ie.name, sizeof(ie.name), b.name);
            ie.stamp = 1;
            Append(index, ie);
            ++count;
            // Each block's file is written before the index that lists it, and BlockType.idx after
            // all indexes, so a run that fails part way writes no index naming a block it didn't
            // write.
            if (!Write(plat::JoinPath(blockDir, std::to_string(b.number) + ".dat"), BlockDat(b), error))
                return false;
        }
        // The count is known only after the loop, so it is patched into bytes 5 to 8 of the header
        // already in place. The offset must follow any change to BLOCKINDEX_HEAD.
        std::memcpy(index.data() + 5, &count, 4);
        if (!Write(plat::JoinPath(blockDir, "Block" + std::to_string(id) + ".idx"), index, error))
            return false;
    }
    if (!Write(plat::JoinPath(blockDir, "BlockType.idx"), typeFile, error)) return false;

    // Index weights of the CSI 300 block, in percent.
    std::string weights = "[WEIGHT]\r\n";
    double w = 3.5;
    const std::vector<TypedBlock> indexBlocks = IndexBlocks(u);
    for (const Member& m : indexBlocks[0].members) {
        char line[64];
        std::snprintf(line, sizeof(line), "%s=%.2f\r\n", m.code.c_str(), w);
        weights += line;
        // Weights fall by a fifth per member in list order: 3.50, 2.80, 2.24 and so on to 0.59 for
        // the ninth. That is no longer above 0.6, so the tenth and all later ones get 0.50.
        w = w > 0.6 ? w * 0.8 : 0.5;
    }
    if (!Write(plat::JoinPath(cfgDir, "hs300w.ini"), weights, error)) return false;
    if (!Write(plat::JoinPath(cfgDir, "usrmkt.dat"), UserMarketFile(u), error)) return false;

    // System blocks: the front contracts of the main products and the indexes; the user's own list.
    auto front = [&](int16_t code, const char* product) -> std::string {
        const MarketDef* m = u.FindMarket(code);
        if (!m) return {};
        // Takes the first listed future of the product without comparing dates, so it relies on
        // the market listing its front contract first.
        for (const Instrument& in : m->instruments)
            if (in.kind == InstrumentKind::Future && in.product == product)
                return m->shortName + " " + in.code;
        return {};
    };
    std::vector<std::string> mains;
    // The order counts, since the user's list below picks by position: with all eleven found, 0 is
    // cu, 1 au, 8 IF and 9 T.
    for (auto [code, product] : std::vector<std::pair<int16_t, const char*>>{{2000, "cu"},
                                                                             {2000, "au"},
                                                                             {2000, "rb"},
                                                                             {2100, "i"},
                                                                             {2100, "m"},
                                                                             {2200, "SR"},
                                                                             {2200, "TA"},
                                                                             {2400, "sc"},
                                                                             {2300, "IF"},
                                                                             {2300, "T"},
                                                                             {2500, "lc"}}) {
        std::string e = front(code, product);
        // A product without a contract is dropped and the later ones move up a place.
        if (!e.empty()) mains.push_back(e);
    }
    std::vector<std::string> indexes = {"SH 000001", "SH 000300", "SH 000016",
                                        "SH 000905", "SZ 399001", "SZ 399006"};
    if (!Write(plat::JoinPath(cfgDir, "blocks.ini"),
               BlocksIniText({{"主力合约", mains}, {"主要指数", indexes}}), error))
        return false;
    std::vector<std::string> mine = {mains.size() > 0 ? mains[0] : "SH 000300", "SH 000300"};
    if (mains.size() > 8) mine = {mains[0], mains[1], mains[8], mains[9], "SH 000300", "SH 510300"};
    // This file has the same name as the system list written above, so userDir must differ from
    // cfgDir or it replaces that list.
    return Write(plat::JoinPath(userDir, "blocks.ini"), BlocksIniText({{"我的板块", mine}}), error);
}

} // namespace sim
