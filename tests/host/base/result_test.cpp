// The exit statuses the top README lists are the host's own, number for
// number and word for word.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

using namespace panelhost;

namespace {

// The rows "| N | meaning |" of the table after the line starting "Exit status".
std::vector<std::pair<int, std::string>> readme_exit_statuses(const std::string& text) {
    std::vector<std::pair<int, std::string>> rows;
    size_t at = text.find("\nExit status");
    if (at == std::string::npos) return rows;
    at = text.find("\n|", at);
    // The index rests on the newline before a row, so the row starts one past it. The first line
    // without a leading bar ends the table; later tables are not read.
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == '|') {
        const size_t end = text.find('\n', at + 1);
        // On a last row with no newline, end is npos: substr clamps the length and the loop then
        // stops.
        const std::string row = text.substr(at + 1, end - at - 1);
        int number = -1;
        char meaning[256] = {};
        // A heading or a line of dashes has no number to convert and is skipped; "| 2 | bad usage
        // |" gives 2 and "bad usage " with its trailing space.
        if (sscanf(row.c_str(), "| %d | %255[^|]|", &number, meaning) == 2) {
            std::string m = meaning;
            while (!m.empty() && m.back() == ' ') m.pop_back();
            rows.push_back({number, m});
        }
        at = end;
    }
    return rows;
}

TEST(ExitStatuses, TheReadmeListsExactlyTheHostsOwn) {
    FILE* f = fopen(("Z:" + std::string(README_FILE)).c_str(), "rb");
    ASSERT_TRUE(f) << README_FILE;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    fclose(f);

    std::vector<std::pair<int, std::string>> own;
    for (const ExitStatus& e : EXIT_STATUSES) own.push_back({exit_code(e.exit), e.meaning});
    // Order counts too: a missing, extra or swapped row fails like a changed word.
    EXPECT_EQ(readme_exit_statuses(text), own);
}

TEST(ExitStatuses, AreListedInTheOrderOfTheirNumbersFromZero) {
    int expected = 0;
    // A gap or a repeated number fails here.
    for (const ExitStatus& e : EXIT_STATUSES) EXPECT_EQ(exit_code(e.exit), expected++) << e.meaning;
}

}  // namespace
