// Installs what each subsystem gives the rest of the program. A subsystem joins the program by adding
// its installation here; the frame and the pages only see what has been installed.
#include "Subsystems.h"

#include "OptionsInstall.h"
#include "formula/IndexLibrary.h"
#include "formula/Qzindex.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/BondData.h"
#include "network/LoginThread.h"
#include "network/PushServices.h"
#include "network/TNormalClnt.h"
#include "platform/MessageBox.h"
#include "quotelist/Reptform.h"
#include "trading/connection/TradeInstall.h"

namespace {

// What the push client asks of the info client (the option figures go to the options subsystem).
void InstallPushServices() {
    PushServices& p = GetPushServices();
    // A web-message record announces new real-time messages.
    p.requestRealtimeMessages = [] {
        if (TNormalClnt* info = InfoClient()) info->RequestRealtimeMessages(false);
    };
    p.requestSlowNetworkNotice = [] {
        if (TNormalClnt* info = InfoClient()) info->RequestSlowNetworkNotice();
    };
}

// The frame's calls into the market data store.
void InstallFrameSeams() {
    FrameSeams& s = GetFrameSeams();
    // The treasury-futures contracts the basis columns compare against stay subscribed.
    s.deliverableCode = [](int slot) { return std::string(GetTFContractCode(slot)); };
    // The indicator library: the system and the user library are read while the frame is created.
    s.initIndexLibrary = [] { IndexLibrary.Initialize(); };
}

} // namespace

void InstallSubsystems() {
    // Content views of the page's view factory.
    RegisterQuoteListViews();
    InstallFrameSeams();
    InstallPushServices();
    // Options analytics: data centre, frame seams, push figures, option columns.
    InstallOptions();
    // The trader library, its events and the trade log.
    InstallTradingConnection();
    // What the indicator calculation cannot get past reaches the user in a message box.
    SetIndexErrorReporter(
        [](const char* text, const char* title, uint32_t style) { plat::MessageBox(0, text, title, style); });
}
