/*
 * Parses line-based indicator text into groups of compiled indicators. One loop reads the lines
 * under a mode: outside an indicator, in its header, in its formula or in its notes. Header words
 * fill in an indicator the parser still owns; its end line compiles it and hands it to the last
 * group opened. A failure stops the loop and returns false through one helper that writes the line
 * number, and nothing added to the library before that is taken out again.
 */
#include "IndexLibrarySource.h"

#include "platform/Text.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

// The first word and the rest of a line.
std::pair<std::string, std::string> Split(const std::string& line) {
    const size_t sp = line.find_first_of(" \t");
    if (sp == std::string::npos) return {line, ""};
    return {line.substr(0, sp), Trim(std::string_view(line).substr(sp))};
}

} // namespace

bool ReadIndexLibrarySource(std::string_view text, CQzIndexManager* library, std::string* error) {
    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNo = 0;
    CQzIndexGroup* group = nullptr;
    std::unique_ptr<CQzIndex> index;
    std::string formula, notes, gbkDescription;
    enum { OUTSIDE, HEADER, FORMULA, NOTES } mode = OUTSIDE;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        // Body lines are handled before the blank and # checks, so inside a formula or notes a
        // line starting with # is plain text. Here "end" closes the indicator, and "notes" moves
        // on from the formula.
        if (mode == FORMULA || mode == NOTES) {
            if (line == "notes" && mode == FORMULA) {
                mode = NOTES;
                continue;
            }
            if (line != "end") {
                (mode == FORMULA ? formula : notes) +=
                    plat::Utf8ToGbk(line) + (mode == FORMULA ? "\r\n" : "");
                continue;
            }
            // A formula that fails to compile returns before the release below, so the unique_ptr
            // frees the unfinished indicator, while its group is already in the library.
            if (!index->Compile(formula.c_str(), true)) {
                char msg[64];
                int32_t pos = 0, len = 0;
                index->GetError(msg, &pos, &len);
                return fail(std::string(index->name) + ": " + plat::GbkToUtf8(msg) + " at " +
                            std::to_string(pos));
            }
            index->SetNotes(notes.c_str());
            index->SetError("", 0, 0);
            group->AddIndex(index.release());
            mode = OUTSIDE;
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        auto [word, rest] = Split(line);
        if (word == "group") {
            if (mode != OUTSIDE) return fail("group inside an indicator");
            group = new CQzIndexGroup;
            group->SetName(plat::Utf8ToGbk(rest));
            library->AddGroup(group);
        } else if (word == "index") {
            if (!group || mode != OUTSIDE) return fail("index outside a group");
            auto [name, description] = Split(rest);
            if (name.empty() || name.size() > kIndexNameMax) return fail("bad indicator name");
            index = std::make_unique<CQzIndex>();
            std::memcpy(index->name, name.data(), name.size());
            plat::GbkCopy(index->description, sizeof(index->description), plat::Utf8ToGbk(description));
            index->flags = INDEX_SYSTEM;
            formula.clear();
            notes.clear();
            mode = HEADER;
        } else if (mode != HEADER) {
            return fail("'" + word + "' outside an indicator");
        } else if (word == "place") {
            // 9 stands for an unknown word and is refused below. The accepted values replace just
            // the placement bits, so INDEX_SYSTEM set by the index line survives.
            const uint32_t place = rest == "main" ? 2 : rest == "overlay" ? 1 : rest == "sub" ? 0 : 9;
            if (place == 9) return fail("place is main, sub or overlay");
            index->flags = (index->flags & ~INDEX_PLACEMENT_MASK) | place;
        } else if (word == "param") {
            std::istringstream p(rest);
            CQzIndexParam param;
            std::string name;
            // The fields are split at blanks and read in a fixed order: "param N 1 100 12 1" gives
            // minimum 1, maximum 100, default 12 and step 1, and the current value then starts at
            // 12. Fields after the fifth are not looked at.
            if (!(p >> name >> param.minimum >> param.maximum >> param.defaultValue >> param.step) ||
                name.size() > kParamNameMax)
                return fail("param NAME min max default step");
            std::memcpy(param.name, name.data(), name.size());
            param.value = param.defaultValue;
            if (!index->AddParam(param)) return fail("repeated or seventeenth parameter");
        } else if (word == "formula") {
            mode = FORMULA;
        } else {
            return fail("unknown word '" + word + "'");
        }
    }
    if (mode != OUTSIDE) return fail("the last indicator has no end");
    return true;
}
