// What a call of the host comes to: done, or one line saying what went wrong
// and the exit status panelhost ends with for it. The exit statuses are
// named here once, in EXIT_STATUSES: main.cpp and every layer that ends the
// process use them, --help prints them, and the top README's list is
// checked against them.
#pragma once

#include <string>

namespace panelhost {

enum class Exit : int {
    Done = 0,
    Error = 1,
    Usage = 2,
    MissingSlot = 3,
    Fault = 4,
    Stuck = 5,
};

struct ExitStatus {
    Exit exit;
    const char* meaning;  // as --help and the README say it
};

// In order of their numbers.
inline constexpr ExitStatus EXIT_STATUSES[] = {
    {Exit::Done, "done"},
    {Exit::Error, "an error (one line says what), or a failed expectation"},
    {Exit::Usage, "a usage error"},
    {Exit::MissingSlot, "a call into a service slot the host lacks"},
    {Exit::Fault, "a fault (exception) inside a gauge"},
    {Exit::Stuck, "a gauge callback that has not returned (--watchdog)"},
};

constexpr int exit_code(Exit e) { return int(e); }

struct Result {
    std::string error;        // empty: done; else one line saying what is wrong
    Exit exit = Exit::Error;  // with an error: the status it ends the run with
    bool usage = false;       // a usage error of the command line: the usage text goes with it

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    int exit_status() const { return exit_code(ok() ? Exit::Done : exit); }
};

// A usage error: of the command line (with the usage text), or of a file
// ("FILE:LINE: ...", alone).
inline Result usage_error(std::string why, bool of_command_line = true) {
    return {.error = std::move(why), .exit = Exit::Usage, .usage = of_command_line};
}

}  // namespace panelhost
