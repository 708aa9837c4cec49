// The real-time subscription: the one list of at most 256 securities the push client asks for, gathered
// from every part of the program in a fixed order of priority and sent only when it changed.
#include "mainframe/Mainform.h"

#include "mainframe/FrameSeams.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataCenter.h"
#include "marketdata/StockLookup.h"
#include "network/LoginThread.h"
#include "network/PushRecords.h"
#include "network/RequestQueue.h"
#include "network/TRealDataClnt.h"

#include <memory>

namespace {

bool Holds(const EArray<STKMS>& list, const STKMS& k) {
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (list.GetAt(i) == k) return true;
    return false;
}

// A security a source may add: a valid reference whose class the user has a right to.
bool Qualifies(const STKPTR& s) {
    if (!s.IsValid() || s.market >= GetMarketCount()) return false;
    const STKINFO* info = s.GetInfo();
    return info && HasMarketRight(s.market, info->classIndex);
}

} // namespace

void TMFrame::AddSubscription(EArray<STKMS>* list, const STKPTR& s) {
    STKMS k(s.market, s.index);
    if (!Holds(*list, k)) list->Add(k);
}

void TMFrame::AddSubscriptionByCode(EArray<STKMS>* list, uint8_t market, const char* code) {
    if (market >= GetMarketCount()) return;
    if (const STKINFO* info = FindStkInfo(code, market)) AddSubscription(list, STKPTR(info));
}

void TMFrame::UpdateSubscription(bool incremental) {
    TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
    if (!InfoClient() || !push || !PageContainer) return;
    auto list = std::make_unique<EArray<STKMS>>(384);
    EArray<STKMS>* l = list.get();
    auto full = [l] { return l->GetCount() >= kMaxSubscription; };
    auto add = [l, &full](const STKPTR& s) {
        if (!full() && Qualifies(s)) AddSubscription(l, s);
    };
    FrameSeams& seams = GetFrameSeams();
    // Positions of the peer program and of the account
    if (seams.addPeerPositions && !full()) seams.addPeerPositions(l);
    if (seams.addAccountPositions && !full()) seams.addAccountPositions(l);
    // The treasury-futures deliverable bonds, whatever the limit
    if (seams.deliverableCode) {
        const int market = GetMarketIndex(2300); // 255 when not loaded: nothing is added
        for (int i = 0; i < 4; ++i) {
            std::string code = seams.deliverableCode(i);
            if (!code.empty()) AddSubscriptionByCode(l, static_cast<uint8_t>(market), code.c_str());
        }
    }
    // Condition orders and alarms that have not fired
    if (seams.addConditionOrders && !full()) seams.addConditionOrders(l);
    if (seams.addAlarms && !full()) seams.addAlarms(l);
    // The panes, last to first; each keeps to the limit itself
    ForEachPane([l](TMultiViewChild* p) { p->CollectSubscriptions(l); });
    // The data agents
    for (int i = 0; i < g_DataAgents.GetCount() && !full(); ++i) {
        const CDataAgent& a = g_DataAgents.GetAt(i);
        if (a.IsLive()) add(a.stock);
    }
    // The status bar's index slots, appended once each (they still count against the limit below)
    if (auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR))) {
        for (uint32_t i = 0; i < sb->SlotCount(); ++i)
            if (const STKINFO* info = sb->GetStkInfo(static_cast<int>(i))) AddSubscription(l, STKPTR(info));
    }
    // What the quote board can show of its block
    if (DrawGrid1->isVisible() && QuoteBoardBlock) {
        const int shown = DrawGrid1->ColCount() * DrawGrid1->RowCount();
        for (int i = 0; i < QuoteBoardBlock->Count() && i < shown && !full(); ++i) {
            const BLOCKMEMBER& m = QuoteBoardBlock->members[i];
            add(STKPTR(m.market, m.cls, m.index));
        }
    }
    if (l->GetCount() > kMaxSubscription) l->SetSize(kMaxSubscription);

    const EArray<STKMS>* current = push->GetSubscription();
    if (!incremental || !current) {
        int n = l->GetCount();
        push->Subscribe(list.release(), n);
        return;
    }
    // New securities first, so that the server sends their snapshots at once.
    std::vector<STKMS> added, kept;
    for (int i = 0; i < l->GetCount(); ++i) {
        const STKMS& k = l->GetAt(i);
        (Holds(*current, k) ? kept : added).push_back(k);
    }
    if (added.empty() && current->GetCount() <= static_cast<int>(kept.size())) return; // nothing changed
    l->SetSize(0);
    for (const STKMS& k : added)
        l->Add(k);
    for (const STKMS& k : kept)
        l->Add(k);
    push->Subscribe(list.release(), static_cast<int>(added.size()));
}
