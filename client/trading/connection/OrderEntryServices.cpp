// The order entry's services to the trading connection.
#include "trading/connection/OrderEntryServices.h"

OrderEntryServices& OrderEntry() {
    static OrderEntryServices services;
    return services;
}
