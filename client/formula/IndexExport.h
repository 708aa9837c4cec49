// Indicator export files (*.qio): group and indicator records of the library layout, enciphered with a
// key of their own. The manager dialog chooses what to write and asks the questions; this is the file side.
#pragma once

#include "formula/IndexLibrary.h"

#include <functional>
#include <string>

class IndexExportFile {
public:
    IndexExportFile();
    void AddGroup(const CQzIndexGroup& group);
    void AddIndex(const CQzIndex& index);
    int Count() const { return count_; }
    const std::string& Plain() const { return plain_; }
    // Enciphers the records into path (through a temporary file and a rename); on failure shows
    // "导出指标时出现错误：写入文件失败。  " and returns false, and an old file there stays as it was.
    bool Save(const std::string& path) const;

private:
    std::string plain_;
    int count_ = 0;
};

enum class IndexImportAnswer { Yes, No, Cancel };

struct IndexImportResult {
    bool read = false;    // the file was deciphered and is an export file of version 1
    bool changed = false; // the library was changed (groups or indicators added or overwritten)
    int count = 0;        // indicators imported
};

// Reads an export file into the library: each group record names the target group (an existing one, or a
// new one appended at once); an indicator whose name the library has is overwritten only when ask answers
// Yes (Cancel ends the import). Imported indicators are never system indicators. Failures are shown with
// their messages; the count is shown as "共导入 %d 个指标。  " when show is set.
IndexImportResult ImportIndexFile(const std::string& path, CQzIndexManager& library,
                                  const std::function<IndexImportAnswer(const char* nameGbk)>& ask,
                                  bool showCount = true);
