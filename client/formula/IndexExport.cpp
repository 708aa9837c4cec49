// Export and import of indicators. The plain form is built and read in memory only.
#include "IndexExport.h"

#include "foundation/DesEnc.h"
#include "platform/Paths.h"

#include <cstring>
#include <memory>

namespace {

// Writes indicators to an enciphered file and reads them back into a library. The constructor lays
// down the magic and the version, then each record starts with a marker byte, 0 for a group and 1
// for an indicator. An indicator belongs to the group record before it, so AddGroup has to precede
// its AddIndex calls. Save enciphers the collected bytes in one go; ImportIndexFile deciphers
// them, checks the header and follows the same markers.
constexpr char kExportMagic[8] = {'Q', 'i', 'O', 'u', 't', 'p', 'r', 't'};
constexpr uint32_t kExportVersion = 1;
constexpr uint32_t kErrorBox = INDEX_BOX_ERROR | 0x40000;
constexpr uint32_t kInfoBox = 0x40 | 0x40000;

} // namespace

IndexExportFile::IndexExportFile() : plain_(kExportMagic, sizeof(kExportMagic)) {
    // Lowest byte first, and only that byte is filled, so this form carries versions up to 255.
    char v[4] = {static_cast<char>(kExportVersion), 0, 0, 0};
    plain_.append(v, 4);
}

void IndexExportFile::AddGroup(const CQzIndexGroup& group) {
    plain_.push_back(0);
    AppendGroupName(&plain_, group.name);
}

void IndexExportFile::AddIndex(const CQzIndex& index) {
    plain_.push_back(1);
    AppendIndexRecord(&plain_, index);
    ++count_;
}

bool IndexExportFile::Save(const std::string& path) const {
    std::string enciphered;
    if (!CDesEnc(IndexExportKey()).EncryptBuffer(plain_, &enciphered) ||
        !plat::WriteFileAtomic(plat::ResolvePath(path), enciphered)) {
        ReportIndexError("导出指标时出现错误：写入文件失败。  ", "错误", kErrorBox);
        return false;
    }
    return true;
}

IndexImportResult ImportIndexFile(const std::string& path, CQzIndexManager& library,
                                  const std::function<IndexImportAnswer(const char* nameGbk)>& ask,
                                  bool showCount) {
    IndexImportResult result;
    std::string enciphered, plain;
    if (!plat::ReadWholeFile(plat::ResolvePath(path), &enciphered)) {
        ReportIndexError("导入时出现错误，无法读取文件。  ", "错误", kErrorBox);
        return result;
    }
    if (!CDesEnc(IndexExportKey()).DecryptBuffer(enciphered, &plain)) {
        ReportIndexError("导入时出现错误，可能是文件格式不正确。  ", "错误", kErrorBox);
        return result;
    }
    IndexRecordReader in(plain);
    char magic[8] = {};
    uint32_t version = 0;
    if (!in.Read(magic, 8) || std::memcmp(magic, kExportMagic, 8) != 0) {
        ReportIndexError("指标导出文件格式不正确。  ", "错误", kErrorBox);
        return result;
    }
    if (!in.ReadU32(&version) || version != kExportVersion) {
        ReportIndexError("指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  ", "错误",
                         kErrorBox);
        return result;
    }
    // From here on damage or a Cancel ends the loop, but what was already imported stays and read
    // remains true.
    result.read = true;
    uint8_t marker = 1;
    // A file that does not start with a group record imports nothing.
    bool going = in.ReadByte(&marker) && marker == 0;
    // Each record is read into this one first, so a damaged or refused record does not touch the
    // library's indicators.
    auto scratch = std::make_unique<CQzIndex>();
    while (going) {
        // 32 bytes are read into 33 zeroed ones, so the name is terminated even when it fills the
        // field.
        char name[33] = {};
        if (!in.Read(name, 32)) break;
        CQzIndexGroup* group = library.FindGroup(name);
        if (!group) {
            group = new CQzIndexGroup;
            group->SetName(name);
            library.AddGroup(group);
            result.changed = true;
        }
        for (;;) {
            if (!in.ReadByte(&marker)) {
                going = false;
                break;
            }
            // Back to the outer loop, which expects the next group's name.
            if (marker == 0) break;
            const auto read = in.ReadIndexRecord(scratch.get());
            if (read == IndexRecordReader::RECORD_DAMAGED) {
                going = false;
                break;
            }
            if (read == IndexRecordReader::RECORD_NOT_COMPILED) continue;
            scratch->flags &= ~INDEX_SYSTEM;
            // The search goes through the library, not the target group, so an existing indicator
            // is overwritten where it is and does not move to this group.
            if (CQzIndex* existing = library.FindIndex(scratch->name)) {
                // Without a callback nothing existing is overwritten.
                const IndexImportAnswer answer = ask ? ask(scratch->name) : IndexImportAnswer::No;
                if (answer == IndexImportAnswer::Cancel) {
                    going = false;
                    break;
                }
                if (answer == IndexImportAnswer::No) continue;
                existing->CopyDefinition(*scratch);
            } else {
                auto* added = new CQzIndex;
                added->CopyDefinition(*scratch);
                group->AddIndex(added);
            }
            result.changed = true;
            ++result.count;
        }
    }
    if (showCount) {
        char text[64];
        std::snprintf(text, sizeof(text), "共导入 %d 个指标。  ", result.count);
        ReportIndexError(text, "导入完毕", kInfoBox);
    }
    return result;
}
