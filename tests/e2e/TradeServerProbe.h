// A second session on the local trading server, opened by an end-to-end test to see the account as the
// server keeps it (orders, positions, funds, bank balances), independently of the program under test.
// Blocking sockets on 127.0.0.1 with bounded waits; speaks the trading link's wire directly.
#pragma once

#include "../../libs/vtkernel/VtWire.h"
#include "trading/connection/TraderEntries.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace e2e {

class TradeServerProbe {
public:
    ~TradeServerProbe() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Connects and logs in; false when the server refused or did not answer.
    bool Login(int port, const std::string& account, const std::string& password) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return false;
        vt::Writer w;
        w.Str(account).Str(password).Str("").I32(0).I32(kTraderDllVersion);
        if (!Send(vt::REQ_LOGIN, w.Data())) return false;
        Frame f;
        while (Read(&f))
            if (f.head.kind == vt::kEventBase + 9) return f.head.status == 0;
        return false;
    }
    std::vector<CXemoOrderField> Orders() { return Records<CXemoOrderField>(vt::REQ_ORDERS, 13, Flag()); }
    std::vector<CXemoPositionField> Positions() {
        return Records<CXemoPositionField>(vt::REQ_POSITIONS, 11, Flag());
    }
    // The futures funds of the transfer page (available for withdrawal); -1 when none came.
    double FuturesFunds() {
        vt::Writer w;
        w.Str("").I32(0);
        if (!Send(vt::REQ_ACCOUNT, w.Data())) return -1;
        Frame f;
        while (Read(&f)) {
            if (f.head.kind != vt::kEventBase + 10) continue;
            vt::Reader r(std::string_view(f.body).substr(1));
            r.Str();
            CXemoFundsReply funds{};
            return r.Raw(&funds, sizeof(funds)) ? funds.FuturesFunds : -1;
        }
        return -1;
    }
    // The funds text of the account (GBK).
    std::string FundsText() {
        vt::Writer w;
        w.Str("").I32(0);
        if (!Send(vt::REQ_ACCOUNT, w.Data())) return std::string();
        Frame f;
        while (Read(&f)) {
            if (f.head.kind != vt::kEventBase + 10) continue;
            vt::Reader r(std::string_view(f.body).substr(1));
            return r.Str();
        }
        return std::string();
    }
    // The day statement of a date (yyyymmdd) as the server writes it (GBK); empty when there is none.
    std::string Statement(const std::string& date) {
        vt::Writer w;
        w.Str(date).I32(1);
        if (!Send(vt::REQ_SETTLEMENT, w.Data())) return std::string();
        Frame f;
        while (Read(&f)) {
            if (f.head.kind != vt::kEventBase + 4) continue;
            if (f.head.status != 0 || f.body.empty()) return std::string();
            return f.body.substr(1);
        }
        return std::string();
    }
    // A bank's balance (its id as the server lists it); -1 when refused.
    double BankBalance(const std::string& bankId, const std::string& fundsPassword,
                       const std::string& bankPassword) {
        CXemoTransferBankField bank{};
        std::strncpy(bank.BankId, bankId.c_str(), sizeof(bank.BankId) - 1);
        vt::Writer w;
        w.Raw(&bank, sizeof(bank)).Str("").Str(fundsPassword).Str(bankPassword);
        if (!Send(vt::REQ_BANK_BALANCE, w.Data())) return -1;
        Frame f;
        while (Read(&f)) {
            if (f.head.kind != vt::kEventBase + 24) continue;
            if (f.head.status != 0 || f.body.size() < 1 + sizeof(CXemoBankBalanceField)) return -1;
            CXemoBankBalanceField b{};
            std::memcpy(&b, f.body.data() + 1, sizeof(b));
            return b.Balance;
        }
        return -1;
    }

private:
    struct Frame {
        vt::FrameHead head{};
        std::string body;
    };
    static std::string Flag() {
        vt::Writer w;
        w.I32(0);
        return w.Take();
    }
    bool Send(uint16_t kind, const std::string& body) {
        const std::string frame = vt::Frame(kind, 0, 0, ++reqId_, body);
        return ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    bool RecvAll(void* p, size_t n) {
        char* at = static_cast<char*>(p);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (n > 0) {
            pollfd pfd{fd_, POLLIN, 0};
            if (std::chrono::steady_clock::now() > until || ::poll(&pfd, 1, 1000) < 0) return false;
            if (!(pfd.revents & (POLLIN | POLLHUP))) continue;
            const ssize_t got = ::recv(fd_, at, n, 0);
            if (got <= 0) return false;
            at += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    bool Read(Frame* f) {
        if (!RecvAll(&f->head, sizeof(f->head)) || f->head.magic != vt::kMagic ||
            f->head.length > vt::kMaxBody)
            return false;
        f->body.assign(f->head.length, '\0');
        return f->head.length == 0 || RecvAll(f->body.data(), f->head.length);
    }
    template <class T> std::vector<T> Records(uint16_t request, uint16_t type, const std::string& body) {
        std::vector<T> out;
        if (!Send(request, body)) return out;
        Frame f;
        while (Read(&f)) {
            if (f.head.kind != vt::kEventBase + type) continue;
            if (f.head.status != 0 || f.body.size() < 1 + sizeof(T)) break; // the end of the answer
            T r;
            std::memcpy(&r, f.body.data() + 1, sizeof(T));
            out.push_back(r);
        }
        return out;
    }
    int fd_ = -1;
    uint32_t reqId_ = 0;
};

} // namespace e2e
