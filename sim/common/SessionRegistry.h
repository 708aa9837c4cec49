// Session ids shared by the local info and push servers: the info server issues one per login, the
// push server accepts a push login only with the id issued to that account. Servers in one process
// share a registry object; servers in separate processes share a secret from their configuration,
// from which ids are derived and checked with a keyed hash.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace sim {

class SessionRegistry {
public:
    // An empty secret keeps ids to this process.
    explicit SessionRegistry(const std::string& secret = std::string());

    // A new session id for the account (never 0); the account's earlier id stops being valid here.
    uint32_t Issue(const std::string& account);
    // A new session id of a service account that logs in for users checked elsewhere (the account
    // library): good for the push login of any account, and the service account's other sessions stay
    // valid (each of its users holds one).
    uint32_t IssueShared();
    // True when the id was issued to the account, or is a service account's session.
    bool Verify(const std::string& account, uint32_t id) const;
    void Revoke(const std::string& account);

private:
    uint32_t Derive(const std::string& account, uint16_t nonce) const;

    bool keyed_ = false;
    uint64_t key_[2] = {0, 0};
    mutable std::mutex mutex_;
    std::map<std::string, uint32_t> issued_;
    std::set<uint32_t> shared_;
    uint32_t counter_ = 0;
};

// SipHash-2-4 of data under a 128-bit key.
uint64_t SipHash24(const uint64_t key[2], const void* data, size_t len);

} // namespace sim
