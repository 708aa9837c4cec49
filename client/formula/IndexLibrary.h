// The indicator library: every indicator definition of the program in named groups, read at start-up
// from the system library (program folder) and the user library (user folder), both enciphered, and
// written back whole after each change. Charts never calculate on library records; they take compiled
// copies with GetIndexCopy.
#pragma once

#include "formula/Qzindex.h"
#include "foundation/MyThread.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

inline constexpr int kGroupNameMax = 31;

// The settings that hold the two cipher keys, with their defaults (16 ASCII characters each, so the
// cipher runs as two-key triple DES).
inline constexpr const char* kIndexKeySection = "Formula";
inline constexpr const char* kIndexLibraryKeyName = "LibraryKey";
inline constexpr const char* kIndexExportKeyName = "ExportKey";
inline constexpr const char* kIndexLibraryKeyDefault = "XmQzIdxLib#2026!";
inline constexpr const char* kIndexExportKeyDefault = "XmQzIdxOut#2026!";
std::string IndexLibraryKey();
std::string IndexExportKey();

class CQzIndexGroup {
public:
    CQzIndexGroup() = default;
    ~CQzIndexGroup();
    CQzIndexGroup(const CQzIndexGroup&) = delete;
    CQzIndexGroup& operator=(const CQzIndexGroup&) = delete;

    // Cut to 31 bytes without splitting a character.
    void SetName(std::string_view text);
    // Appends an indicator (or a chain) at the end and takes ownership.
    void AddIndex(CQzIndex* index);
    // Makes the chain the group's own (the old one is not destroyed) and recounts it.
    void SetIndexList(CQzIndex* first);

    char name[32] = {};
    CQzIndex* first = nullptr; // owned chain, display order
    uint32_t count = 0;
    CQzIndexGroup* next = nullptr; // owned
};

// The plain layout of one indicator record, shared by the library and the export files.
void AppendIndexRecord(std::string* out, const CQzIndex& index);
void AppendGroupName(std::string* out, const char name[32]);

// Reads plain records with every length checked against what is left.
class IndexRecordReader {
public:
    explicit IndexRecordReader(std::string_view data, size_t pos = 0) : data_(data), pos_(pos) {}
    bool Read(void* out, size_t n);
    bool ReadU32(uint32_t* v);
    bool ReadByte(uint8_t* v) { return Read(v, 1); }
    bool Skip(size_t n);
    size_t Left() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }

    enum Result { RECORD_OK, RECORD_NOT_COMPILED, RECORD_DAMAGED };
    // One indicator record into index (reset first): fields cut to their sizes, parameters added as
    // AddParam takes them, the formula compiled without the instrument check, the notes and the stored
    // flags set. RECORD_NOT_COMPILED: the record was read whole but its formula failed (the reader stands
    // after it). RECORD_DAMAGED: a length or count does not fit the data left.
    Result ReadIndexRecord(CQzIndex* index);

private:
    std::string_view data_;
    size_t pos_;
};

class CQzIndexManager {
public:
    CQzIndexManager();
    ~CQzIndexManager();
    CQzIndexManager(const CQzIndexManager&) = delete;
    CQzIndexManager& operator=(const CQzIndexManager&) = delete;

    // Loads both files; the frame calls it once while it is created and goes on whatever the result.
    bool Initialize();
    void Clear();
    void AddGroup(CQzIndexGroup* group);
    CQzIndexGroup* FindGroup(const char* name) const;
    CQzIndex* FindIndex(const char* name) const;
    CQzIndex* GetIndexAt(uint32_t n) const;
    uint32_t GetIndexCount() const;
    // A compiled copy of the named indicator; false (with "指标未定义" as the target's error) when
    // no indicator has the name. A copy whose formula fails still returns true and holds the error.
    bool GetIndexCopy(const char* name, CQzIndex* target) const;

    bool Load();
    bool Save();
    // Saves on a thread of its own inside the lock; false when the thread could not be started.
    bool SaveAsync();
    // Waits for the saves started by SaveAsync (not while holding the lock).
    void WaitForSave();

    // The files, as the program writes them (relative to the program folder); empty = the usual places:
    // ..\cfg\QzIndexS.dat and <user folder>qzindexu.dat.
    void SetFilePaths(std::string systemPath, std::string userPath);
    std::string SystemPath() const;
    std::string UserPath() const;

    // The plain layout of either file: "QzIndex", version 1, every group with the indicators that are
    // (system) or are not (user) system indicators.
    std::string BuildPlain(bool system) const;
    // Reads the groups of a plain file into the library. merge: a group name the library has takes the
    // indicators after its own. Returns false when the layout is damaged part-way (what was read stays);
    // *notCompiled counts the indicators left out because their formulas failed.
    bool ReadPlain(std::string_view plain, bool merge, int* notCompiled);

    ECriticalSection& Lock() { return lock_; }

    CQzIndexGroup* firstGroup = nullptr; // owned list, display order

private:
    ECriticalSection lock_;
    std::vector<std::thread> saveThreads_;
    std::atomic<int> savesRunning_{0};
    std::string systemPath_, userPath_;
    std::string savedSystemPlain_; // what the system file holds, to write it only when it changed
    // Set by a load that could not read the system file at all: it is then never written over.
    bool systemUnread_ = false;
};

// The program's library: built before the entry, loaded by the frame.
extern CQzIndexManager IndexLibrary;
