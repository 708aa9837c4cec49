// AES-256-GCM sealing of remembered passwords with a per-user random key (file mode 0600).
#include "PasswordStore.h"

#include "NetConfig.h"
#include "foundation/DamagedFiles.h"
#include "platform/Ini.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Seals passwords for the ini files with AES-256-GCM and opens them again. A sealed value is the
// prefix followed by nonce, ciphertext and tag in lower-case hex. Both directions get their key
// from LoadKey, but only sealing may create it. InstallPasswordDecoder links this to
// NetReadPassword; until it has run, that reader hands out a sealed value as it stands.
constexpr const char* kPrefix = "XP1:";
constexpr int kKeyLen = 32, kNonceLen = 12, kTagLen = 16;
// Guards the path and is held through the whole of LoadKey, so two threads cannot both try to
// create the key.
std::mutex g_keyMutex;
std::string g_keyFile;

std::string DefaultKeyFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base =
        xdg && *xdg ? xdg : std::string(std::getenv("HOME") ? std::getenv("HOME") : ".") + "/.config";
    return base + "/xemo/password.key";
}

void MakeParents(const std::string& path) {
    // Starting at 1 skips the root slash, and the file name is left out because no slash follows
    // it: /a/b/key makes /a and /a/b. Directories that already exist just make mkdir fail, which
    // is ignored.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        ::mkdir(path.substr(0, i).c_str(), 0700);
    }
}

// Reads the key; creates it (0600, exclusive) when missing. False when neither works or when the file
// is readable by others (a key others can read protects nothing).
bool LoadKey(unsigned char* key, bool create) {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    std::string path = g_keyFile.empty() ? DefaultKeyFile() : g_keyFile;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        // The checks use the open descriptor, so the file examined is the one read. Mode 0640
        // leaves 040 after the mask and is refused.
        bool ok = ::fstat(fd, &st) == 0 && (st.st_mode & 077) == 0 && st.st_uid == ::getuid() &&
                  ::read(fd, key, kKeyLen) == kKeyLen;
        ::close(fd);
        // A key file that opens but fails a check is not replaced, even when create is set.
        return ok;
    }
    if (!create) return false;
    MakeParents(path);
    if (RAND_bytes(key, kKeyLen) != 1) return false;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes this fail if the file exists by now, so a key that other values were sealed
    // with is not overwritten.
    if (fd < 0) return false;
    bool ok = ::write(fd, key, kKeyLen) == kKeyLen && ::fsync(fd) == 0;
    ::close(fd);
    // A partly written key would fail the length check on every later load and block a new one, so
    // it is removed.
    if (!ok) ::unlink(path.c_str());
    return ok;
}

std::string ToHex(const unsigned char* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

bool FromHex(const std::string& s, std::string* out) {
    if (s.size() % 2) return false;
    out->clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        // Upper-case digits give -1 and are refused, as ToHex writes lower case only; "4f" becomes
        // 4 * 16 + 15 = 79.
        auto v = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        int hi = v(s[i]), lo = v(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

} // namespace

void SetPasswordKeyFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_keyFile = path;
}

std::string PasswordKeyFile() {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    return g_keyFile.empty() ? DefaultKeyFile() : g_keyFile;
}

bool IsProtectedPassword(const std::string& stored) {
    return stored.rfind(kPrefix, 0) == 0;
}

std::string ProtectPassword(const std::string& clear) {
    if (clear.empty()) return "";
    unsigned char key[kKeyLen], nonce[kNonceLen], tag[kTagLen];
    // Each sealing needs a fresh nonce, since GCM loses its protection when one repeats under the
    // same key. The same password therefore seals to different text each time.
    if (!LoadKey(key, true) || RAND_bytes(nonce, kNonceLen) != 1) return "";
    std::string ct(clear.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, ok = ctx != nullptr;
    ok = ok && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1;
    ok = ok && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(ct.data()), &len,
                                 reinterpret_cast<const unsigned char*>(clear.data()),
                                 static_cast<int>(clear.size())) == 1;
    // GCM adds no padding, so this step writes no bytes and needs no output buffer; the tag can be
    // fetched only after it.
    ok = ok && EVP_EncryptFinal_ex(ctx, nullptr, &len) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    WipeSecret(key, sizeof(key));
    if (!ok) return "";
    // A 6-byte password gives 4 + 2 * (12 + 6 + 16) = 72 characters.
    return kPrefix + ToHex(nonce, kNonceLen) + ToHex(reinterpret_cast<unsigned char*>(ct.data()), ct.size()) +
           ToHex(tag, kTagLen);
}

bool UnprotectPassword(const std::string& stored, std::string* clear) {
    if (!IsProtectedPassword(stored)) return false;
    std::string raw;
    // The 4 skips the prefix. Anything under 28 bytes cannot hold nonce and tag, and the check
    // keeps ctLen from going negative.
    if (!FromHex(stored.substr(4), &raw) || raw.size() < kNonceLen + kTagLen) return false;
    unsigned char key[kKeyLen];
    // No key is created here, because a new one could not open a value sealed earlier.
    if (!LoadKey(key, false)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
    int ctLen = static_cast<int>(raw.size()) - kNonceLen - kTagLen;
    std::string out(static_cast<size_t>(ctLen), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, ok = ctx != nullptr;
    ok = ok && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, p) == 1;
    ok = ok && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, p + kNonceLen,
                                 ctLen) == 1;
    // The tag must be set before the final call, which compares it and fails if the key is wrong
    // or the value was altered.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen,
                                   const_cast<unsigned char*>(p + kNonceLen + ctLen)) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx, nullptr, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    WipeSecret(key, sizeof(key));
    // By now out may hold decrypted bytes that failed the tag check, so they are wiped and clear
    // stays untouched.
    if (!ok) {
        WipeSecret(out.data(), out.size());
        return false;
    }
    *clear = std::move(out);
    return true;
}

bool WriteProtectedPassword(const char* section, const char* key, const std::string& clear,
                            const std::string& file) {
    std::string sealed = ProtectPassword(clear);
    // An empty result means failure only for a non-empty password; an empty password is written as
    // an empty value.
    if (sealed.empty() && !clear.empty()) return false;
    return plat::IniWriteString(section, key, sealed.c_str(), file);
}

bool MigrateClearPassword(const char* section, const char* key, const std::string& file) {
    std::string stored = plat::IniReadString(section, key, "", file);
    // Sealed values are skipped, or a second run would seal the sealed text again.
    if (stored.empty() || IsProtectedPassword(stored)) return false;
    bool ok = WriteProtectedPassword(section, key, stored, file);
    WipeSecret(stored.data(), stored.size());
    return ok;
}

void InstallPasswordDecoder() {
    SetPasswordDecoder([](const std::string& stored, std::string* clear) {
        if (!IsProtectedPassword(stored)) return false;
        // Returning true with an empty clear makes NetReadPassword yield no password; false would
        // make it use the sealed text as the password.
        if (!UnprotectPassword(stored, clear)) clear->clear();
        return true;
    });
}

void KeepDamagedServerIni(const std::string& file) {
    std::vector<IniBadValue> sealed;
    for (const char* section : {"Server", "ProxyServer"}) {
        std::string stored = plat::IniReadString(section, "Password", "", file), clear;
        // Only values with the prefix can count as damaged here; a clear password is left alone.
        if (IsProtectedPassword(stored) && !UnprotectPassword(stored, &clear))
            sealed.push_back({section, "Password", ""});
        WipeSecret(stored.data(), stored.size());
        WipeSecret(clear.data(), clear.size());
    }
    ReportDamagedFile(KeepDamagedIniFile(file, sealed));
}
