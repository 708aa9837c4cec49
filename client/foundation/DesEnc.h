// The file cipher of the indicator library and its export files: the DES tables applied with this
// program's own bit order, as single DES (keys of up to 8 characters) or two-key triple DES (9 to 16),
// in ECB mode, inside a container of a 24-byte header and the data enciphered in 10240-byte chunks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CDesEnc {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kChunkSize = 10240;

    explicit CDesEnc(std::string_view key);
    virtual ~CDesEnc();

    // False (and nothing changed) for an empty key or one of more than 16 characters.
    bool SetKey(std::string_view key);
    bool IsKeyed() const { return keyed_; }
    bool IsTriple() const { return triple_ != 0; }

    // The container of a plain file, written through a temporary file renamed over the destination;
    // false when the source cannot be read, the key was refused or the destination cannot be written.
    bool EncryptFile(const std::string& plainPath, const std::string& encryptedPath) const;
    // False when the source cannot be read, its header is short, its version is not 1, the key does not
    // match, its body is not whole 8-byte blocks (a file cut inside a block) or holds fewer bytes than the
    // header's plain size; a failure leaves no plain file behind (an existing one stays as it was).
    bool DecryptFile(const std::string& encryptedPath, const std::string& plainPath) const;

    // The same container built and read in memory, so that deciphered content never reaches the disk.
    bool EncryptBuffer(std::string_view plain, std::string* encrypted) const;
    bool DecryptBuffer(std::string_view encrypted, std::string* plain) const;

    // length / 8 whole blocks in ECB (a shorter tail is left alone); out may equal in.
    void EncryptData(uint8_t* out, const uint8_t* in, uint32_t length) const;
    void DecryptData(uint8_t* out, const uint8_t* in, uint32_t length) const;

    // One block with one key schedule.
    static void CryptBlock(uint8_t out[8], const uint8_t in[8], const uint8_t subKeys[16][48], bool decrypt);

private:
    static void MakeSubKeys(const uint8_t key[8], uint8_t subKeys[16][48]);

    int32_t triple_ = 0;
    uint8_t keyBlock_[16] = {};
    uint8_t subKeys1_[16][48] = {};
    uint8_t subKeys2_[16][48] = {};
    bool keyed_ = false;
};
