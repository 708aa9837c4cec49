// Session ids of the local servers: issued per account, checked by account.
#include "SessionRegistry.h"

#include <cstring>
#include <random>

namespace sim {

namespace {

// b must lie between 1 and 63, since a shift by 64 is undefined.
inline uint64_t Rotl(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

inline void Round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
}

// The owner the ids of service-account sessions are derived for: no account name holds a NUL.
const std::string kSharedOwner("\0service", 8);

} // namespace

// Takes the data in 8-byte words, two rounds each, then one last word that holds the leftover
// bytes and the length.
uint64_t SipHash24(const uint64_t key[2], const void* data, size_t len) {
    const auto* in = static_cast<const uint8_t*>(data);
    uint64_t v0 = 0x736f6d6570736575ULL ^ key[0], v1 = 0x646f72616e646f6dULL ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ULL ^ key[0], v3 = 0x7465646279746573ULL ^ key[1];
    size_t full = len / 8 * 8;
    for (size_t i = 0; i < full; i += 8) {
        uint64_t m;
        // Copied rather than cast, since the data may not be aligned for a 64-bit read.
        std::memcpy(&m, in + i, 8);
        v3 ^= m;
        Round(v0, v1, v2, v3);
        Round(v0, v1, v2, v3);
        v0 ^= m;
    }
    // At most 7 bytes are left over, so they never reach the top byte, which holds the length
    // modulo 256. With 11 bytes, three fill bits 0 to 23 and the top byte is 0x0B.
    uint64_t b = static_cast<uint64_t>(len) << 56;
    for (size_t i = full; i < len; ++i)
        b |= static_cast<uint64_t>(in[i]) << (8 * (i - full));
    v3 ^= b;
    Round(v0, v1, v2, v3);
    Round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        Round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

// Without a secret the ids are the counter itself, started at random. With one, every process
// given the same secret computes the same two key halves; the prefix on the second input makes the
// halves differ.
SessionRegistry::SessionRegistry(const std::string& secret) {
    std::random_device rd;
    counter_ = rd();
    if (secret.empty()) return;
    keyed_ = true;
    const uint64_t fixed[2] = {0x58454d4f53455353ULL, 0x494f4e4b45594b44ULL};
    key_[0] = SipHash24(fixed, secret.data(), secret.size());
    std::string salted = "k2:" + secret;
    key_[1] = SipHash24(fixed, salted.data(), salted.size());
}

// The upper 16 bits carry the nonce and the lower 16 the hash, so Verify can take the nonce out of
// an id and recompute it: nonce 0x1234 with hash 0xABCD gives 0x1234ABCD.
uint32_t SessionRegistry::Derive(const std::string& account, uint16_t nonce) const {
    std::string msg = account;
    msg.push_back('\0');
    msg.push_back(static_cast<char>(nonce & 0xFF));
    msg.push_back(static_cast<char>(nonce >> 8));
    uint16_t mac = static_cast<uint16_t>(SipHash24(key_, msg.data(), msg.size()));
    return static_cast<uint32_t>(nonce) << 16 | mac;
}

uint32_t SessionRegistry::Issue(const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t id;
    do {
        // The product wraps at 32 bits by design. The upper half serves as nonce because the low
        // bits of such a generator repeat after short periods.
        counter_ = counter_ * 1664525u + 1013904223u;
        id = keyed_ ? Derive(account, static_cast<uint16_t>(counter_ >> 16)) : counter_;
    } while (id == 0 || id == issued_[account]);
    issued_[account] = id;
    return id;
}

uint32_t SessionRegistry::IssueShared() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t id;
    do {
        counter_ = counter_ * 1664525u + 1013904223u;
        id = keyed_ ? Derive(kSharedOwner, static_cast<uint16_t>(counter_ >> 16)) : counter_;
    } while (id == 0 || shared_.count(id));
    shared_.insert(id);
    return id;
}

bool SessionRegistry::Verify(const std::string& account, uint32_t id) const {
    if (id == 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Shared sessions are checked first because they are good for any account name.
    if (shared_.count(id) || (keyed_ && Derive(kSharedOwner, static_cast<uint16_t>(id >> 16)) == id))
        return true;
    auto it = issued_.find(account);
    // Once this registry has issued an id to the account, only the latest counts, even if an older
    // one would still derive correctly. Derivation decides only for accounts with no id recorded
    // here.
    if (it != issued_.end()) return it->second == id;
    return keyed_ && Derive(account, static_cast<uint16_t>(id >> 16)) == id;
}

void SessionRegistry::Revoke(const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    issued_.erase(account);
}

} // namespace sim
