// Hot-key texts and the built-in hot keys of the command set.
#include "HotKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The key words in the order of their flag bits, TAB (0x10) first; ESC last.
const char* const kKeyWords[26] = {"TAB",  "BACKSPACE", "INSERT", "DELETE", "HOME", "END", "PAGEUP",
                                   "PAGEDOWN", "UP", "LEFT", "DOWN", "RIGHT", "SPACE", "F1", "F2", "F3",
                                   "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "ESC"};

// The words a typed text is scanned for, in the order they are tried: F12 to F10 before F1, so that the
// longer word wins. ESC is not among them: no binding read from text uses it.
struct ScanWord {
    const char* word;
    uint32_t flag;
};
// The function keys are shifts of the F1 bit: F12 is 0x20000 << 11 = 0x10000000, the same as
// HKF_F12. The scan stops at the first match, so a new word that begins with another one must
// stand before it.
const ScanWord kScanWords[] = {
    {"TAB", HKF_TAB},           {"BACKSPACE", HKF_BACKSPACE}, {"INSERT", HKF_INSERT},
    {"DELETE", HKF_DELETE},     {"HOME", HKF_HOME},           {"END", HKF_END},
    {"PAGEUP", HKF_PAGEUP},     {"PAGEDOWN", HKF_PAGEDOWN},   {"UP", HKF_UP},
    {"LEFT", HKF_LEFT},         {"DOWN", HKF_DOWN},           {"RIGHT", HKF_RIGHT},
    {"SPACE", HKF_SPACE},       {"F12", HKF_F1 << 11},        {"F11", HKF_F1 << 10},
    {"F10", HKF_F1 << 9},       {"F1", HKF_F1 << 0},          {"F2", HKF_F1 << 1},
    {"F3", HKF_F1 << 2},        {"F4", HKF_F1 << 3},          {"F5", HKF_F1 << 4},
    {"F6", HKF_F1 << 5},        {"F7", HKF_F1 << 6},          {"F8", HKF_F1 << 7},
    {"F9", HKF_F1 << 8},
};

constexpr uint32_t kModifiers = HKF_CTRL | HKF_SHIFT | HKF_ALT;
// All bits from 0x10 up, that is, the named keys. ENTER is kept apart because it can also end a
// typed code.
constexpr uint32_t kKeyBits = ~(kModifiers | HKF_ENTER);

// Expects letters in upper case already; both callers convert first. '+' must stay in the set,
// since the parser finds its separators by it.
bool KeptCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '`': case '-': case '=': case '\\': case '[': case ']': case ';': case '\'': case ',': case '.':
    case '/': case '*': case '+':
        return true;
    default:
        return false;
    }
}

// Rows follow the command ids with five moves: 82 second, 74 after 43, 83 before 48, 75 after 61,
// 76 last.
const BuiltinHotkey kBuiltin[kHotkeyCount] = {
    {0, "闪电图", "0+ENTER"},
    {2, "1分钟线", "1+ENTER"},
    {3, "3分钟线", ""},
    {4, "5分钟线", "2+ENTER"},
    {5, "15分钟线", "3+ENTER"},
    {6, "30分钟线", "4+ENTER"},
    {7, "60分钟线", "5+ENTER"},
    {8, "120分钟线", ""},
    {9, "240分钟线", ""},
    {10, "日线", "6+ENTER"},
    {11, "周线", "7+ENTER"},
    {12, "月线", "8+ENTER"},
    {13, "季线", "9+ENTER"},
    {14, "任意分钟", "M+ENTER"},
    {15, "任意天", "D+ENTER"},
    {16, "上证Ａ股", "1+ENTER"},
    {17, "上证Ｂ股", "2+ENTER"},
    {18, "上证国债", "5+ENTER"},
    {19, "深证Ａ股", "3+ENTER"},
    {20, "深证Ｂ股", "4+ENTER"},
    {21, "深证国债", "6+ENTER"},
    {22, "上证Ａ股涨幅", "61+ENTER"},
    {23, "上证Ｂ股涨幅", "62+ENTER"},
    {24, "上证国债涨幅", "65+ENTER"},
    {25, "深证Ａ股涨幅", "63+ENTER"},
    {26, "深证Ｂ股涨幅", "64+ENTER"},
    {27, "深证国债涨幅", "66+ENTER"},
    {28, "成交明细", "F1"},
    {29, "成交明细", "01+ENTER"},
    {30, "价量分布", "F2"},
    {31, "价量分布", "02+ENTER"},
    {32, "上证领先指标", "F3"},
    {33, "上证领先指标", "03+ENTER"},
    {34, "深证领先指标", "F4"},
    {35, "深证领先指标", "04+ENTER"},
    {36, "图形切换", "F5"},
    {37, "图形切换", "05+ENTER"},
    {38, "自选品种", "F6"},
    {39, "自选品种", "06+ENTER"},
    {40, "窗口缩放", "F7"},
    {41, "窗口缩放", "07+ENTER"},
    {42, "周期循环", "F8"},
    {43, "周期循环", "08+ENTER"},
    {45, "新闻资讯", "F9"},
    {46, "新闻资讯", "09+ENTER"},
    {47, "基本面资料", "F10"},
    {48, "基本面资料", "10+ENTER"},
    {50, "网上交易", "F12"},
    {51, "", ""},
    {52, "", ""},
    {53, "", ""},
    {54, "沪Ａ综合排名", "81+ENTER"},
    {55, "沪Ｂ综合排名", "82+ENTER"},
    {56, "沪国债综合排名", "85+ENTER"},
    {57, "深Ａ综合排名", "83+ENTER"},
    {58, "深Ｂ综合排名", "84+ENTER"},
    {59, "深国债综合排名", "86+ENTER"},
    {60, "循环报价", "-"},
    {61, "全屏", "CTRL+P"},
    {62, "关闭窗口", "CTRL+F4"},
    {63, "页面循环", "CTRL+S"},
    {65, "数据刷新", ""},
    {66, "添加板块", "CTRL+M"},
    {67, "关闭板块", "CTRL+C"},
    {68, "加入自选", "CTRL+Z"},
    {69, "信息窗口", "CTRL+L"},
    {70, "商品叠加", "CTRL+O"},
    {71, "套利分析", "CTRL+A"},
    {72, "画线工具", "ALT+F12"},
    {73, "前复权", "CTRL+V"},
    {74, "后复权", "CTRL+B"},
    {75, "指标管理", "CTRL+F"},
    {76, "坐标反转", "CTRL+R"},
    {44, "反向周期循环", "SHIFT+F8"},
    {64, "反向页面循环", "SHIFT+CTRL+S"},
    {82, "退出", "ALT+F4"},
    {77, "指标上翻", "/"},
    {78, "指标上翻", "HOME"},
    {79, "指标下翻", "*"},
    {80, "指标下翻", "END"},
    {81, "预警设置", ""},
    {1, "分时图", ""},
    {49, "第三方交易", "F11"},
};

} // namespace

// The index is the id less one, not the display row: id 82 gives the entry with row 1. Ids outside
// 1 to 83 give null; the pointer leads into the constant table and stays valid.
const BuiltinHotkey* GetBuiltinHotkey(int commandId) {
    if (commandId < 1 || commandId > kHotkeyCount) return nullptr;
    return &kBuiltin[commandId - 1];
}

// Works in three steps: clean the text, scan it from left to right into flags and typed
// characters, then cut the result down to a form that is allowed. "61 + Enter" becomes "61+ENTER"
// and gives the key "61" with HKF_ENTER; "ctrl+f4" gives HKF_CTRL with the F4 bit and no key. Only
// the flags and the key are written; row, command and name stay as they are.
void ParseHotkey(HotkeyEntry& entry, std::string_view text) {
    entry.keyFlags = 0;
    std::memset(entry.key, 0, sizeof entry.key);
    // Upper case; every character outside the key characters goes (spaces, other bytes).
    std::string t;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (KeptCharacter(c)) t += c;
    }
    uint32_t flags = 0;
    std::string key;
    // Near the end, compare takes only the characters that are left, so a word longer than the
    // rest simply doesn't match.
    auto at = [&](size_t pos, std::string_view word) { return t.compare(pos, word.size(), word) == 0; };
    for (size_t pos = 0; pos < t.size();) {
        if (at(pos, "CTRL+ENTER")) {
            flags |= HKF_CTRL | HKF_ENTER;
            break;
        }
        // Modifiers add up in whatever order they come: "SHIFT+CTRL+S" sets both flags and then
        // reads S.
        if (at(pos, "CTRL+")) {
            flags |= HKF_CTRL;
            pos += 5;
            continue;
        }
        if (at(pos, "SHIFT+ENTER")) {
            flags |= HKF_SHIFT | HKF_ENTER;
            break;
        }
        if (at(pos, "SHIFT+")) {
            flags |= HKF_SHIFT;
            pos += 6;
            continue;
        }
        if (at(pos, "ALT+ENTER")) {
            flags |= HKF_ALT | HKF_ENTER;
            break;
        }
        if (at(pos, "ALT+")) {
            flags |= HKF_ALT;
            pos += 4;
            continue;
        }
        if (at(pos, "+ENTER")) {
            // ENTER only completes something before it; a bare "+ENTER" binds nothing.
            if (flags || !key.empty()) flags |= HKF_ENTER;
            break;
        }
        const ScanWord* found = nullptr;
        for (const ScanWord& w : kScanWords)
            if (at(pos, w.word)) {
                found = &w;
                break;
            }
        if (found) {
            flags |= found->flag;
            // A named key ends the scan, and whatever follows it is ignored.
            break;
        }
        // The limit of 15 leaves room for the terminating zero in entry.key. Further characters
        // are dropped but still stepped over, so a "+ENTER" behind them is found.
        if (key.size() < 15) key += t[pos];
        ++pos;
    }
    // A named key stands alone; a modifier never goes with a typed code; a single key is one character.
    if (flags & kKeyBits) {
        // Characters typed before the named key go: "AF5" becomes plain F5.
        key.clear();
        flags &= ~HKF_ENTER;
    }
    // Must come before the cut below: "CTRL+61+ENTER" loses ENTER here and is then shortened to
    // CTRL+6. In the other order the key would stay "61".
    if (!key.empty() && (flags & kModifiers) && (flags & HKF_ENTER)) flags &= ~HKF_ENTER;
    // Only ENTER can finish a code of several characters, so "61" without it becomes "6".
    if (key.size() > 1 && !(flags & HKF_ENTER)) key.resize(1);
    if (!(flags & kKeyBits) && key.empty()) flags = 0;
    entry.keyFlags = flags;
    std::memcpy(entry.key, key.data(), key.size());
}

// Stricter than ParseHotkey, which silently drops characters it doesn't know: here "A#" is
// refused. Spaces and tabs are passed over, and a blank text is accepted as no hot key.
bool IsHotkeyText(std::string_view text) {
    bool any = false;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (!KeptCharacter(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)) return false;
        any = true;
    }
    if (!any) return true;
    HotkeyEntry entry{};
    ParseHotkey(entry, text);
    // Allowed characters alone are not enough: "CTRL+" passes the loop but leaves neither flags
    // nor key, so the answer is false.
    return entry.keyFlags != 0 || entry.key[0] != 0;
}

// Writes the modifiers in a fixed order, CTRL, ALT, SHIFT, whatever order was typed:
// "SHIFT+CTRL+S" comes back as "CTRL+SHIFT+S". The combinations with ENTER are tested from the
// largest down, because a smaller one also matches when more modifiers are set. They return
// without the typed key, which ParseHotkey never leaves beside a modifier and ENTER.
std::string FormatHotkey(const HotkeyEntry& entry) {
    const uint32_t f = entry.keyFlags;
    auto all = [f](uint32_t bits) { return (f & bits) == bits; };
    if (all(HKF_CTRL | HKF_ALT | HKF_SHIFT | HKF_ENTER)) return "CTRL+ALT+SHIFT+ENTER";
    if (all(HKF_CTRL | HKF_ALT | HKF_ENTER)) return "CTRL+ALT+ENTER";
    if (all(HKF_CTRL | HKF_SHIFT | HKF_ENTER)) return "CTRL+SHIFT+ENTER";
    if (all(HKF_ALT | HKF_SHIFT | HKF_ENTER)) return "ALT+SHIFT+ENTER";
    if (all(HKF_CTRL | HKF_ENTER)) return "CTRL+ENTER";
    std::string out;
    if (f & HKF_CTRL) out += "CTRL+";
    if (all(HKF_ALT | HKF_ENTER)) return out + "ALT+ENTER";
    if (f & HKF_ALT) out += "ALT+";
    if (all(HKF_SHIFT | HKF_ENTER)) return out + "SHIFT+ENTER";
    if (f & HKF_SHIFT) out += "SHIFT+";
    // The word index is the distance from the TAB bit: F1 is word 13, and 0x10 << 13 = 0x20000.
    // The order of kKeyWords must therefore follow the flag bits. With several bits set, the
    // lowest wins.
    for (int i = 0; i < 26; ++i)
        if (f & (HKF_TAB << i)) return out + kKeyWords[i];
    // strnlen bounds the read when all 16 bytes are used and no zero ends the key.
    out.append(entry.key, strnlen(entry.key, sizeof entry.key));
    // The key "61" with ENTER gives "61+ENTER"; an entry with neither flags nor key gives an empty
    // text.
    if (f & HKF_ENTER) out += out.empty() ? "ENTER" : "+ENTER";
    return out;
}
