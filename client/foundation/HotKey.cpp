// Hot-key texts and the built-in hot keys of the command set.
#include "HotKey.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct NamedKey {
    const char* name;
    uint32_t flag;
};

// In the order FormatHotkey writes them (modifiers first); ENTER is written last.
const NamedKey kNamedKeys[] = {
    {"SHIFT", HKF_SHIFT},   {"CTRL", HKF_CTRL},           {"ALT", HKF_ALT},
    {"TAB", HKF_TAB},       {"BACKSPACE", HKF_BACKSPACE}, {"INSERT", HKF_INSERT},
    {"DELETE", HKF_DELETE}, {"HOME", HKF_HOME},           {"END", HKF_END},
    {"PAGEUP", HKF_PAGEUP}, {"PAGEDOWN", HKF_PAGEDOWN},   {"UP", HKF_UP},
    {"LEFT", HKF_LEFT},     {"DOWN", HKF_DOWN},           {"RIGHT", HKF_RIGHT},
    {"SPACE", HKF_SPACE},   {"F1", HKF_F1 << 0},          {"F2", HKF_F1 << 1},
    {"F3", HKF_F1 << 2},    {"F4", HKF_F1 << 3},          {"F5", HKF_F1 << 4},
    {"F6", HKF_F1 << 5},    {"F7", HKF_F1 << 6},          {"F8", HKF_F1 << 7},
    {"F9", HKF_F1 << 8},    {"F10", HKF_F1 << 9},         {"F11", HKF_F1 << 10},
    {"F12", HKF_F1 << 11},  {"ESC", HKF_ESCAPE},
};

const NamedKey kAliases[] = {
    {"CONTROL", HKF_CTRL},  {"RETURN", HKF_ENTER},  {"BACK", HKF_BACKSPACE}, {"INS", HKF_INSERT},
    {"DEL", HKF_DELETE},    {"PGUP", HKF_PAGEUP},   {"PRIOR", HKF_PAGEUP},   {"PGDN", HKF_PAGEDOWN},
    {"NEXT", HKF_PAGEDOWN}, {"ESCAPE", HKF_ESCAPE}, {"ENTER", HKF_ENTER},
};

uint32_t FlagOfName(const std::string& token) {
    for (const NamedKey& k : kNamedKeys)
        if (token == k.name) return k.flag;
    for (const NamedKey& k : kAliases)
        if (token == k.name) return k.flag;
    return 0;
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

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

} // namespace

const BuiltinHotkey* GetBuiltinHotkey(int commandId) {
    if (commandId < 1 || commandId > kHotkeyCount) return nullptr;
    return &kBuiltin[commandId - 1];
}

void ParseHotkey(HotkeyEntry& entry, std::string_view text) {
    entry.keyFlags = 0;
    std::memset(entry.key, 0, sizeof entry.key);
    std::string upper = UpperAscii(text);
    std::string key;
    if (!upper.empty()) {
        size_t pos = 0;
        while (true) {
            size_t plus = upper.find('+', pos);
            std::string token = upper.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos);
            if (token.empty()) {
                // "CTRL++" and "+" name the plus key itself.
                if (plus != std::string::npos) key.assign(1, '+');
            } else if (uint32_t flag = FlagOfName(token)) {
                entry.keyFlags |= flag;
            } else {
                key = token;
            }
            if (plus == std::string::npos) break;
            pos = plus + 1;
        }
    }
    std::memcpy(entry.key, key.data(), std::min(key.size(), sizeof entry.key - 1));
}

std::string FormatHotkey(const HotkeyEntry& entry) {
    std::vector<std::string> parts;
    for (const NamedKey& k : kNamedKeys)
        if (entry.keyFlags & k.flag) parts.emplace_back(k.name);
    size_t keyLen = strnlen(entry.key, sizeof entry.key);
    if (keyLen) parts.emplace_back(entry.key, keyLen);
    if (entry.keyFlags & HKF_ENTER) parts.emplace_back("ENTER");
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text += '+';
        text += parts[i];
    }
    return text;
}
