// Installs the order entry into the frame's seams.
#include "trading/orders/OrdersInstall.h"

#include "mainframe/FrameSeams.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OptionDlg.h"

void InstallOrderEntry() {
    FrameSeams& s = GetFrameSeams();
    s.rebuildContractTable = [](int marketIndex) { RebuildContractTable(marketIndex); };
    s.tradeTimer = [] { OnTradeTimer(); };
    OrderEntry().openTradeParameters = [] { RunTradeParametersDialog(); };
}
