// What the push client needs of other parts of the program: the info client's message requests and
// the options data centre's figures. The program installs them: the message requests in
// client/app/Subsystems.cpp, the option figures with the options subsystem (client/app/OptionsInstall.cpp).
// Unset hooks do nothing.
#pragma once

#include "marketdata/MarketData.h"

#include <cstdint>
#include <functional>

struct PushServices {
    // The info client exists: fetch the real-time web messages.
    std::function<void()> requestRealtimeMessages;
    // The info client exists: ask for the slow-network notice.
    std::function<void()> requestSlowNetworkNotice;
    // Option figure of a security: value bytes, option field id, size in bytes (8 or 4).
    std::function<void(const STKPTR& stock, const void* value, uint16_t field, int size)> setOptionsField;
    std::function<void(const STKPTR& stock, PACKTIME expiry)> setExpireDate;
};

PushServices& GetPushServices();
