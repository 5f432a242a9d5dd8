// --report: DIR/index.html, the results of --test as a page a person opens
// from the disk, without a server and loading nothing from the network:
// every file with its result and time, each failure with its line, and for
// each picture that failed the expected, actual and difference side by side,
// with a view that flips between expected and actual or slides one over the
// other, as screenshot-test reporters show them.
#pragma once

#include <string>
#include <vector>

#include "script/scenario_tests.h"

namespace panelhost {

// The page's name in the output folder.
inline constexpr const char* REPORT_PAGE = "index.html";

// The page for `results`, its pictures linked relative to `folder`, the
// output folder the page is written into.
std::string html_report(const std::vector<ScenarioResult>& results, const std::string& folder);

}  // namespace panelhost
