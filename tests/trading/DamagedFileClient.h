// A trading client whose user files are damaged by the tests: a long position of the first contract of
// the table, open-trigger orders, condition orders and pages, with the messages of the keeper of damaged
// files collected.
#pragma once

#include "../views/OnePage.h"
#include "TradeFixture.h"
#include "foundation/DamagedFiles.h"
#include "platform/Paths.h"
#include "trading/connection/OrderBooks.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/StopOrders.h"
#include "views/PageList.h"

#include <string>
#include <vector>

class DamagedFileClient : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}});
        entry_ = FindContract(codes_[0].c_str());
        ConditionOrders().Clear();
        // The reporter holds this fixture's address, so TearDown has to take it out before the
        // fixture is destroyed.
        SetDamagedFileReporter([this](const std::string& m) { told_.push_back(m); });
    }
    void TearDown() override {
        SetDamagedFileReporter(nullptr);
        // The stops hang on the position rows, so they are freed before the base class clears up.
        FreeStopOrders();
        ConditionOrders().Clear();
        TradeClient::TearDown();
    }

    // The row is made at the first call and the same one is returned afterwards, so stops added
    // through one call are counted through the next. Stops starts as null because the row has none
    // yet, and the security is that of the table's entry, so both name the same contract.
    InvestorPosition_Lite& LongRow() {
        if (Positions.GetCount() == 0) {
            InvestorPosition_Lite r(PositionRecord(codes_[0], '2', 5, 3500, 3500));
            r.Stops = nullptr;
            std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
            Positions.Add(r);
        }
        return Positions.GetData()[0];
    }
    // Counts the orders still waiting for their trigger; other orders in the same book are left
    // out.
    int PendingCount() {
        int n = 0;
        const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
        for (int i = 0; i < book.GetCount(); ++i)
            n += book.GetData()[i].OrderStatus == OrderStatusCode::OpenTrigger;
        return n;
    }
    // The status 'p' is the one PendingCount looks for. The reference is the caller's to choose,
    // and different ones keep the orders apart.
    void AddPending(const std::string& ref) {
        AppendOrder(GetTradeBooks().OrderBook, OrderRecord(ref, codes_[0], '0', '0', 3400, 1, 0, 'p'));
    }
    // Conditions made here differ in nothing but their level, so a caller that needs several must
    // give each its own.
    ConditionOrder Condition(double level) { return ConditionRecord(*entry_, COND_PRICE_BELOW, level); }
    static std::string UserPage(int n) {
        return plat::ResolvePath(std::string(UserDataPath) + "qzpage" + std::to_string(n) + ".qpg");
    }
    bool Listed(const char* name) {
        for (int i = 0; i < GetPageList().count; ++i)
            if (std::string(GetPageList().entries[i].name) == name) return true;
        return false;
    }

    std::vector<std::string> codes_;
    const CContractInfo* entry_ = nullptr;
    // Messages in the order they were told; a test clears it when it starts to count anew.
    std::vector<std::string> told_;
};
