// Installs what each subsystem gives the rest of the program. A subsystem joins the program by adding
// its installation here; the frame and the pages only see what has been installed.
#include "Subsystems.h"

#include "OptionsInstall.h"
#include "formula/Qzindex.h"
#include "platform/MessageBox.h"
#include "quotelist/Reptform.h"
#include "trading/connection/TradeInstall.h"

void InstallSubsystems() {
    // Content views of the page's view factory.
    RegisterQuoteListViews();
    // Options analytics: data centre, frame seams, push figures, option columns.
    InstallOptions();
    // The trader library, its events and the trade log.
    InstallTradingConnection();
    // What the indicator calculation cannot get past reaches the user in a message box.
    SetIndexErrorReporter(
        [](const char* text, const char* title, uint32_t style) { plat::MessageBox(0, text, title, style); });
}
