// Blocks: the global tables of 32 block groups and 1024 blocks, loaded from the server's block
// files, the system and user blocks.ini and the user market tree; the user's blocks are written back.
#pragma once

#include "marketdata/MarketData.h"
#include "marketdata/MarketRecords.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMaxBlockGroups = 32;
inline constexpr int kMaxBlocks = 1024;
inline constexpr int kMaxBlockMembers = 7168;

enum BlockGroupKind : uint32_t {
    GROUP_SYSTEM = 0,
    GROUP_SYSTEM_INI = 1,
    GROUP_TYPED = 2,
    GROUP_LIST = 3,
    GROUP_USER = 4,
};

enum BlockKind : uint8_t {
    BLOCK_MARKET = 0,
    BLOCK_CLASS = 1,
    BLOCK_TYPED = 2,
    BLOCK_INI = 3,
    BLOCK_LIST = 4,
    BLOCK_USER = 5,
};

struct BLOCKGROUP {
    char name[16];
    char iniPath[260];
    uint32_t kind;
    uint8_t type;
    int16_t id;
    uint16_t count;
    uint16_t blockIds[kMaxBlocks];
};

struct BLOCKINFO {
    char name[16];
    int16_t groupId;
    uint16_t blockId;
    int16_t market;
    uint8_t cls;
    int16_t position;
    uint8_t inUse;
    uint8_t enabled;
    uint8_t kind;
    int16_t memberCount; // read as unsigned
    BLOCKMEMBER* members;

    int Count() const { return static_cast<uint16_t>(memberCount); }
};

extern BLOCKGROUP g_BlockGroups[kMaxBlockGroups];
extern int g_BlockGroupCount;
extern BLOCKINFO g_Blocks[kMaxBlocks];
extern int g_BlockCount;

struct BlockTriple {
    int market;
    int cls;
    int index;
};

class TBlockGroup {
public:
    TBlockGroup();
    ~TBlockGroup();
    TBlockGroup(const TBlockGroup&) = delete;
    TBlockGroup& operator=(const TBlockGroup&) = delete;

    static void Reload();
    static void ClearAll(bool freeBuffers);
    static BLOCKINFO* NewBlock();
    static BLOCKGROUP* GetSystemGroup();
    static int AddListBlock(const char* name, const BlockTriple* members, int count);
    static int AddMarketBlock(const char* name, int marketIndex);
    static int AddClassBlock(const char* name, int marketIndex, int classIndex);
    static BLOCKGROUP* GetUserGroup();
    static BLOCKGROUP* FindGroupByType(int typeId);
    static BLOCKINFO* FindBlock(int blockId);
    static BLOCKINFO* FindBlockByName(const char* name);
    static BLOCKINFO* FindClassBlock(int marketIndex, int classIndex);
    static BLOCKINFO* FindClassBlockByName(int marketCode, const char* className);
    static int GetClassBlockId(int marketCode, const char* className);
    static int FindBlockOfStock(STKPTR p);
    // False when the user's file cannot be written (the blocks in memory are kept).
    static bool SaveUserBlocks();

    static void LoadAll();
    static void LoadTypedBlocks();
    static bool LoadIniGroup(BLOCKGROUP& group, uint8_t blockKind);
    static bool LoadOldIniGroup(BLOCKGROUP& group, uint8_t blockKind);
    static bool SaveIniGroup(const BLOCKGROUP& group);
    // Adds a member (false when the block is full).
    static bool AddMember(BLOCKINFO& block, const STKINFO& s);

    // Problems met while loading or saving (texts for the user).
    static const std::vector<std::string>& Warnings();
};

const char* BlockNextString(const char* list, std::string* out, int* remaining);
// The user group's file: <user data folder>blocks.ini.
std::string UserBlocksIniPath();

// A block's name as a message names the block: followed by the word 板块 unless it ends in it already
// ("我的板块" stays, "自选1" becomes "自选1板块"). UTF-8 and GBK forms.
std::string BlockNameWithWord(const std::string& utf8Name);
std::string BlockNameWithWordGbk(const std::string& gbkName);
