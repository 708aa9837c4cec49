// Line protocol of the local account server: "VERIFY|user|password" and "MODIFY|user|old|new".
#include "AccountServer.h"

#include "platform/Text.h"

#include <sstream>
#include <vector>

namespace sim {

namespace {
// Answers one request line per connection on the loopback address. Serve gathers the line byte by
// byte, Answer splits it at '|' and passes the fields to a hook, and the hook's code and text go
// back as a single "RV|code|text" line.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string f;
    while (std::getline(ss, f, '|'))
        out.push_back(f);
    return out;
}
} // namespace

bool AccountServer::Start(uint16_t port) {
    return listener_.Start(LoopbackAddr(), port, [this](plat::SocketHandle c) { Serve(c); });
}

std::string AccountServer::Answer(const std::string& line) {
    ++requests_;
    std::vector<std::string> f = Split(line);
    std::string text = "请求格式错误。";
    int code = -1;
    // The field count must match the verb: "VERIFY|a|b" gives 3 and reaches verify. An unknown
    // verb, another count or an unset hook keeps -1 and the format error text.
    if (f.size() == 3 && f[0] == "VERIFY" && hooks_.verify)
        code = hooks_.verify(f[1], f[2], &text);
    else if (f.size() == 4 && f[0] == "MODIFY" && hooks_.modify)
        code = hooks_.modify(f[1], f[2], f[3], &text);
    return "RV|" + std::to_string(code) + "|" + plat::Utf8ToGbk(text);
}

void AccountServer::Serve(plat::SocketHandle c) {
    plat::SockSetTimeouts(c, 10000, 10000);
    std::string line;
    char ch = 0;
    // A line of 511 bytes plus its newline is still answered; at 512 bytes without one the loop
    // ends and no reply is sent.
    while (line.size() < 512 && RecvAll(c, &ch, 1)) {
        if (ch == '\n') {
            // Otherwise the '\r' of a CRLF line would become part of the last field, the password.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string reply = Answer(line) + "\n";
            SendAll(c, reply.data(), reply.size());
            return;
        }
        line += ch;
    }
}

} // namespace sim
