// Installs the order entry into the frame's seams.
#include "trading/orders/OrdersInstall.h"

#include "mainframe/FrameSeams.h"
#include "trading/orders/ContractTable.h"

void InstallOrderEntry() {
    FrameSeams& s = GetFrameSeams();
    s.rebuildContractTable = [](int marketIndex) { RebuildContractTable(marketIndex); };
    s.tradeTimer = [] { OnTradeTimer(); };
}
