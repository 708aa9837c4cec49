// Ini files with the behaviour of the Windows profile functions the program was written against.
//
// Section and key names match case-insensitively; values are byte strings kept exactly as stored
// (GBK text included). Reading a value trims blanks around it and removes one pair of matching
// quotes. Files are looked up case-insensitively and written through a temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Copies the value into buf (size bytes) and returns the number of bytes copied, without the NUL.
// - A missing file, section or key gives def (trailing blanks removed; null is "").
// - A value that does not fit is cut to size - 1 bytes and size - 1 is returned.
// - section null: every section name, each NUL-terminated, the list ended by a second NUL;
//   key null: every key of the section in the same form. A list that does not fit is cut to
//   whole names where possible, ended by two NULs, and size - 2 is returned.
uint32_t IniReadString(const char* section, const char* key, const char* def, char* buf, uint32_t size,
                       std::string_view file);
std::string IniReadString(std::string_view section, std::string_view key, std::string_view def,
                          std::string_view file);

// The value read as a decimal integer (leading blanks, a sign, "0x" for hexadecimal); def when the
// key is missing or its value empty; 0 when the text does not start with a number.
int32_t IniReadInt(const char* section, const char* key, int32_t def, std::string_view file);

// key null deletes the section, value null deletes the key; otherwise sets the key, adding the
// section at the end of the file and the key at the end of its section when they are new.
// Creates the file when needed. Returns false when the file cannot be written.
// Each write replaces the file whole and reaches the disk (plat::AtomicFile): an existing file keeps its
// mode, a link is written through, and a new Server.ini (it holds the remembered passwords) is readable
// by its owner alone.
bool IniWriteString(const char* section, const char* key, const char* value, std::string_view file);
bool IniWriteInt(const char* section, const char* key, int32_t value, std::string_view file);

// Several writes to one file that reach it together: Commit applies them in order, each as
// IniWriteString would, to the file as it then stands, and replaces the file once (not at all when
// none of them changes it). IniWriteString itself leaves a file alone when the write would not change it.
class IniEdit {
public:
    explicit IniEdit(std::string_view file);
    // As IniWriteString: key null deletes the section, value null the key.
    void Write(const char* section, const char* key, const char* value);
    void WriteInt(const char* section, const char* key, int32_t value) {
        Write(section, key, std::to_string(value).c_str());
    }
    // False when the file cannot be written; the writes are dropped either way.
    bool Commit();

    struct Change {
        std::string section, key, value;
        bool hasKey, hasValue;
    };

private:
    std::string file_;
    std::vector<Change> writes_;
};

// The writes to ini files that this thread makes while a batch is open reach each file once, when the
// thread's outermost batch ends: the file is replaced whole once (through a temporary file, as every
// write), and not at all when the writes leave it as it stood. Reads see the writes at once, on every
// thread. For one change that its writers store key by key (a window's settings at its close, a click
// that stores an address and a password); a write within a batch is done in memory and reported done.
class IniWriteBatch {
public:
    IniWriteBatch();
    ~IniWriteBatch();
    IniWriteBatch(const IniWriteBatch&) = delete;
    IniWriteBatch& operator=(const IniWriteBatch&) = delete;
    // Ends the batch early (once): what waits is written when it was the outermost; false when a file
    // could not be written (its writes of the batch are lost, the file stays as it was).
    bool End();

private:
    bool ended_ = false;
};

// "key=value" lines of a section, each NUL-terminated, ended by a second NUL; size - 2 when cut.
uint32_t IniReadSection(const char* section, char* buf, uint32_t size, std::string_view file);

std::vector<std::string> IniSectionNames(std::string_view file);
std::vector<std::string> IniKeyNames(std::string_view section, std::string_view file);
bool IniHasKey(std::string_view section, std::string_view key, std::string_view file);

// Forgets cached file contents (files changed behind the program's back are also noticed by
// their modification time and size).
void IniFlushCache();

struct IniDocument;

// One ini file as it stood when the snapshot was taken: the answers of the profile functions above
// for an operation that reads many values of one file, which finds and checks the file once.
class IniSnapshot {
public:
    IniSnapshot() = default;
    explicit IniSnapshot(std::string_view file);

    bool Exists() const { return doc_ != nullptr; }
    // As IniReadString with a buffer of size bytes (0: the whole value).
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def,
                           uint32_t size = 0) const;
    int32_t ReadInt(std::string_view section, std::string_view key, int32_t def) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

private:
    std::shared_ptr<const IniDocument> doc_;
};

} // namespace plat
