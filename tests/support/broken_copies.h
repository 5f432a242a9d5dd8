// What the tests of broken module copies share: the table of cases the
// generating script writes (cases.tsv, one tab-separated case a line, the
// words of a message separated by '|'), and a hold on the modules' preferred
// base, so that the loader must relocate a copy loaded meanwhile.
#pragma once

#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

namespace fixture {

inline constexpr uintptr_t PREFERRED_BASE = 0x10000000;  // ld --disable-auto-image-base

inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

// The lines of `table` (a Unix path) with `fields` fields, split.
inline std::vector<std::vector<std::string>> read_table(const std::string& table, size_t fields) {
    std::vector<std::vector<std::string>> rows;
    FILE* f = fopen(("Z:" + table).c_str(), "r");
    if (!f) return rows;
    char line[2048];
    while (fgets(line, sizeof line, f)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::vector<std::string> row = split(text, '\t');
        if (row.size() == fields) rows.push_back(row);
    }
    fclose(f);
    return rows;
}

// Holds the modules' preferred base while it lives.
class PreferredBaseTaken {
public:
    PreferredBaseTaken()
        : block_(VirtualAlloc(reinterpret_cast<void*>(PREFERRED_BASE), 0x200000, MEM_RESERVE, PAGE_NOACCESS)) {}
    ~PreferredBaseTaken() {
        if (block_) VirtualFree(block_, 0, MEM_RELEASE);
    }
    bool held() const { return block_ == reinterpret_cast<void*>(PREFERRED_BASE); }

private:
    void* block_;
};

}  // namespace fixture
