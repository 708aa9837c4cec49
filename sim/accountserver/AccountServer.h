// The local account server behind the account-verification library: one request line, one reply line
// ("RV|code|text"), checked against the info server's accounts.
#pragma once

#include "../common/SimNet.h"

#include <functional>
#include <string>

namespace sim {

struct AccountHooks {
    // Each returns the code (<0 refused, 0 accepted) and sets the text (UTF-8).
    std::function<int(const std::string& user, const std::string& password, std::string* text)> verify;
    std::function<int(const std::string& user, const std::string& oldPw, const std::string& newPw,
                      std::string* text)>
        modify;
};

class AccountServer {
public:
    explicit AccountServer(AccountHooks hooks) : hooks_(std::move(hooks)) {}
    bool Start(uint16_t port = 0);
    void Stop() { listener_.Stop(); }
    uint16_t Port() const { return listener_.Port(); }
    int Requests() const { return requests_.load(); }

    // The reply line of one request line (without its line feed); GBK text.
    std::string Answer(const std::string& line);

private:
    void Serve(plat::SocketHandle c);
    AccountHooks hooks_;
    Listener listener_;
    std::atomic<int> requests_{0};
};

} // namespace sim
