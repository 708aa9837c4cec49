// The per-user parameter file: one record per indicator name with a value for each parameter and each
// period slot. The file is read whole and written whole through a temporary file and a rename, so a
// failed write never leaves it half changed; a damaged file is kept for the user, never wiped.
#include "IndexLibrary.h"
#include "Qzindex.h"

#include "foundation/DamagedFiles.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kParamFileVersion = 1;
constexpr size_t kSlots = 16;

struct IndexParamRecord {
    char name[16];
    double value[kIndexMaxParams][kSlots];
};
static_assert(sizeof(IndexParamRecord) == 2064);

std::string ParamFilePath() {
    return plat::ResolvePath(std::string(UserDataPath) + "iparam.dat");
}

bool SameName(const char* a, const char* b) {
    return plat::GbkCompareNoCase(std::string_view(a, strnlen(a, 16)), std::string_view(b, strnlen(b, 16))) ==
           0;
}

enum class FileState { Missing, Ok, Foreign };

// The whole file. A file whose version word is not 1 is moved aside (the indicators keep their values);
// one cut inside a record is copied aside before a save drops the cut record. Either is told.
FileState ReadParamFile(std::string* data) {
    const std::string path = ParamFilePath();
    if (!plat::ReadWholeFile(path, data)) return FileState::Missing;
    uint32_t version = 0;
    if (data->size() >= 4) std::memcpy(&version, data->data(), 4);
    if (data->size() >= 4 && version == kParamFileVersion) {
        if ((data->size() - 4) % sizeof(IndexParamRecord) != 0)
            ReportDamagedFile(CopyDamagedFile(path, *data, "已损坏，只读取了其中完好的指标参数"));
        return FileState::Ok;
    }
    if (data->empty()) return FileState::Missing;
    ReportDamagedFile(MoveDamagedFileAside(path, "的格式不能识别，指标使用原有参数"));
    return FileState::Foreign;
}

// The offset of the first whole record of that name, or 0.
size_t FindRecord(const std::string& data, const char* name) {
    for (size_t at = 4; at + sizeof(IndexParamRecord) <= data.size(); at += sizeof(IndexParamRecord))
        if (SameName(data.data() + at, name)) return at;
    return 0;
}

double Bound(double v, const CQzIndexParam& p) {
    if (!std::isfinite(v)) return p.defaultValue;
    if (v > p.maximum) return p.maximum;
    if (!(v >= p.minimum)) return p.minimum;
    return v;
}

} // namespace

void CQzIndex::LoadParamValues(uint8_t slot) {
    slot &= 15;
    std::string data;
    const FileState state = ReadParamFile(&data);
    for (CQzIndex* index = this; index; index = index->next) {
        if (!index->name[0] || index->paramCount == 0) continue;
        if (state == FileState::Missing) {
            if (const CQzIndex* def = IndexLibrary.FindIndex(index->name))
                for (uint32_t p = 0; p < index->paramCount && p < def->paramCount; ++p)
                    index->params[p].value = def->params[p].value;
            continue;
        }
        if (state != FileState::Ok) continue;
        const size_t at = FindRecord(data, index->name);
        if (!at) continue;
        IndexParamRecord record;
        std::memcpy(&record, data.data() + at, sizeof(record));
        for (uint32_t p = 0; p < index->paramCount; ++p)
            index->params[p].value = Bound(record.value[p][slot], index->params[p]);
    }
}

void CQzIndex::SaveParamValues(uint8_t slot) const {
    slot &= 15;
    if (!name[0] || paramCount == 0) return;
    std::string data;
    if (ReadParamFile(&data) != FileState::Ok) {
        data.assign(4, '\0');
        const uint32_t version = kParamFileVersion;
        std::memcpy(data.data(), &version, 4);
    }
    // A partial record at the end is the remains of an interrupted write: it is dropped.
    data.resize(4 + (data.size() - 4) / sizeof(IndexParamRecord) * sizeof(IndexParamRecord));

    IndexParamRecord record;
    std::memset(&record, 0, sizeof(record));
    size_t at = FindRecord(data, name);
    if (at && slot != 0) {
        std::memcpy(&record, data.data() + at, sizeof(record));
        for (uint32_t p = 0; p < paramCount; ++p)
            record.value[p][slot] = params[p].value;
    } else {
        std::memcpy(record.name, name, sizeof(record.name));
        const CQzIndex* def = IndexLibrary.FindIndex(name);
        for (uint32_t p = 0; p < paramCount; ++p)
            for (size_t s = 0; s < kSlots; ++s)
                record.value[p][s] = (slot == 0 || s == slot || !def || p >= def->paramCount)
                                         ? params[p].value
                                         : def->params[p].value;
    }
    if (!at) {
        at = data.size();
        data.resize(at + sizeof(record));
    }
    std::memcpy(data.data() + at, &record, sizeof(record));
    plat::WriteFileAtomic(ParamFilePath(), data);
}
