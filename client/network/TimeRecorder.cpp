// The latency recorder's stamps and its CSV files.
#include "TimeRecorder.h"

#include "Time2.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketRecords.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kLegend[] = {
    "节点说明:",
    "(S)数据所属品种。",
    "(0)发生时间: 本机收到此笔数据的时间。表现形式为距离上次启动的时间，供参考。",
    "(1)网络层处理: 从能判断出接收到的数据属于实时行情数据开始，将数据放入内存后通知界面开始处理为止。",
    "(2)报价界面显示: 在报价界面上显示出此笔数据的变化。",
    "(3)止损止盈计算: 完成止损止盈的相关判断，不包括触发后的下单时间。",
    "(4)飙速键最新价更新: 更新飙速键中的下单按钮上的价格，以及重新计算持仓的浮动盈亏等等。",
    "(5)预警检测: 遍历所有预警条件，确定是否报警，以及完成报警。",
    "(6)走势/闪电/K线界面显示: 完成个股走势/闪电/K线界面上的所有信息更新操作。",
    "(7)状态栏/报价排刷新: 主界面底部三个指标，以及报价排窗口的所有信息更新操作。",
};

} // namespace

TimeRecorder* TimeRecorder::Instance() {
    static TimeRecorder recorder;
    return &recorder;
}

// The stock pointer starts null; SetItemStockSlow fills it in afterwards on the stored stamp.
TimeRecorder::_NodeTimestamp TimeRecorder::MakeTimestamp(uint32_t item, uint32_t node) const {
    uint64_t t = fixedTime_ ? fixedTime_ : Time2Now(nullptr, true);
    return _NodeTimestamp{item, node, nullptr, t};
}

// The first stamp of a stream opens item 0 whatever newItem says; later ones raise the number only
// with newItem set. Stamps with true, false, true therefore get items 0, 0, 1.
void TimeRecorder::StampSlow(uint32_t stream, bool newItem, uint32_t node) {
    auto it = counters_.find(stream);
    uint32_t item = 0;
    if (it == counters_.end())
        counters_[stream] = 0;
    else
        item = newItem ? ++it->second : it->second;
    records_[stream].push_back(MakeTimestamp(item, node));
}

// Marks the newest stamp of the stream, and SaveResult prints the stock only from an item's first
// stamp, so call this before the item's second stamp. The pointer is kept, not a copy: the STKINFO
// must live until the results are saved.
void TimeRecorder::SetItemStockSlow(uint32_t stream, const STKINFO* stock) {
    auto it = records_.find(stream);
    if (it == records_.end() || it->second.empty()) return;
    it->second.back().stock = stock;
}

// Drops the stamps of the previous run; Stop keeps them, so that SaveResult can follow it.
void TimeRecorder::Start() {
    Clear();
    recording_ = true;
}

void TimeRecorder::Clear() {
    counters_.clear();
    records_.clear();
}

// Null for a stream without stamps. The returned pointer ends with the next Clear or Start.
const std::vector<TimeRecorder::_NodeTimestamp>* TimeRecorder::Records(uint32_t stream) const {
    auto it = records_.find(stream);
    return it == records_.end() ? nullptr : &it->second;
}

void TimeRecorder::SaveResult(const std::string& folder) {
    MakePath(plat::ResolvePath(folder).c_str());
    for (const auto& [stream, list] : records_) {
        std::string text;
        if (stream == 0) {
            for (const char* line : kLegend)
                text += plat::Utf8ToGbk(line) + "\r\n";
            text += "\r\n";
        }
        bool open = false;
        uint32_t item = 0;
        uint64_t first = 0;
        for (const _NodeTimestamp& e : list) {
            // A change of item number starts a new row with the full time of its first stamp; the
            // following stamps are written as distances from it. Times 1000000 and 1000250, the
            // second at node 2, give "00:00:01, (2)250".
            if (!open || e.item != item) {
                if (open) text += "\r\n";
                open = true;
                item = e.item;
                first = e.time;
                if (e.stock) {
                    text += "(S)";
                    text.append(e.stock->code, strnlen(e.stock->code, sizeof(e.stock->code)));
                    text += ", ";
                }
                text += FormatMicroseconds(e.time);
                continue;
            }
            char buf[64];
            // The subtraction is signed, so a stamp earlier than the row's first prints as a
            // negative distance instead of a huge number.
            std::snprintf(buf, sizeof(buf), ", (%u)%lld", e.node,
                          static_cast<long long>(e.time) - static_cast<long long>(first));
            text += buf;
        }
        if (open) text += "\r\n";
        char name[32];
        std::snprintf(name, sizeof(name), "\\Data_%u.csv", stream);
        plat::WriteFileAtomic(plat::ResolvePath(folder + name), text);
    }
}
