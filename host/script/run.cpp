#include "script/run.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/command_numbers.h"
#include "base/regular_file.h"
#include "base/wine_path.h"
#include "drawing/image_input.h"

namespace panelhost {

namespace {

constexpr size_t MAX_SCENARIO_BYTES = 64u << 20;

// Everything a step or setting does to the run as it is read.
std::string add_to_run(Run& run, Step s) {
    if (s.kind->role == Role::Step) {
        run.steps.push_back(std::move(s));
        return {};
    }
    const std::string label = label_of(s);
    const std::string twice = label + " given twice";
    switch (s.op()) {
    case Op::Module:
        run.modules.push_back(s.path);
        return {};
    case Op::Panel:
        if (run.panel) return twice;
        run.panel = true;
        run.panel_options.config = s.path;
        return {};
    case Op::Gauges:
        run.panel_options.gauge_folders.push_back(s.path);
        return {};
    case Op::Window:
        if (run.panel_options.window >= 0) return twice;
        run.panel_options.window = int(s.as<Number>().number);
        return {};
    case Op::Rate:
        if (run.rate) return twice;
        run.rate = int(s.as<Number>().number);
        return {};
    case Op::Serve:
        if (run.serve) return twice;
        run.serve = true;
        run.port = int(s.as<Number>().number);  // -1 when left out
        return {};
    case Op::Record:
        if (!run.record.empty()) return twice;
        run.record = s.path;
        return {};
    case Op::Watchdog:
        if (run.watchdog >= 0) return twice;
        run.watchdog = int(s.as<Number>().number);
        return {};
    case Op::Junit:
        if (!run.junit.empty()) return twice;
        run.junit = s.path;
        return {};
    case Op::Test:
        run.tests.push_back(s.path);
        return {};
    case Op::UpdateExpected: run.update_expected = true; return {};
    case Op::Trace: run.trace = true; return {};
    case Op::PrintVars: run.print_vars = true; return {};
    case Op::PrintKeys: run.print_keys = true; return {};
    case Op::Sound:
        if (!run.sound.empty()) return twice;
        run.sound = s.path;
        return {};
    case Op::Help: run.help = true; return {};
    case Op::Scenario: return read_scenario_file(s.path, run).error;
    default:
        abort();  // every setting has its action here
    }
}

// Empty and `text` read, or why not.
std::string read_whole_file(const std::string& path, std::string& text) {
    File f;
    // What cannot be opened cannot be read; a device or a folder is named so.
    if (std::string why = open_regular_file(path, "the scenario file", f); !why.empty())
        return why.rfind("cannot", 0) == 0 ? "cannot read the scenario file" : why;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f.get())) > 0 && text.size() <= MAX_SCENARIO_BYTES)
        text.append(buffer, n);
    if (ferror(f.get())) return "cannot read the scenario file";
    return {};
}

}  // namespace

std::string label_of(const Step& step) { return (step.in_file ? "" : "--") + std::string(step.kind->name); }

Result read_command_line(int argc, char** argv, Run& run) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string where = "argument " + std::to_string(i);
        if (arg.rfind("--", 0) != 0 && arg != "-h") {
            run.modules.push_back(arg);
            continue;
        }
        const StepKind* kind = arg == "-h" ? &kind_of(Op::Help) : find_kind(std::string_view(arg).substr(2));
        if (!kind || !(kind->places & ON_COMMAND_LINE)) {
            if (kind) return usage_error(arg + " belongs in a scenario file; name modules on the command line alone");
            return usage_error("unknown option " + arg);
        }
        auto is_option = [&](int at) { return at < argc && std::string(argv[at]).rfind("--", 0) == 0; };
        std::vector<std::string> values;
        switch (kind->arity()) {
        case Arity::None: values.push_back({}); break;
        case Arity::One:
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            values.push_back(argv[++i]);
            break;
        case Arity::Optional: values.push_back(i + 1 < argc && !is_option(i + 1) ? argv[++i] : ""); break;
        case Arity::Many:
            while (i + 1 < argc && !is_option(i + 1)) values.push_back(argv[++i]);
            if (values.empty()) return usage_error(arg + " needs at least one " + form_text(kind->value));
            break;
        }
        for (std::string& value : values) {
            Step s{.kind = kind, .text = value, .where = where};
            if (std::string e = read_step_value(s, label_of(s)); !e.empty()) return usage_error(e);
            if (kind->takes_path()) s.path = s.as<Text>().text;
            // A scenario file's own errors name the file and line.
            const bool scenario = kind->op == Op::Scenario;
            if (std::string e = add_to_run(run, std::move(s)); !e.empty()) return usage_error(e, !scenario);
        }
    }
    return {};
}

Result read_scenario_file(const std::string& path, Run& run) {
    std::string text;
    if (std::string why = read_whole_file(path, text); !why.empty()) return usage_error(path + ": " + why, false);
    if (text.size() > MAX_SCENARIO_BYTES)
        return usage_error(path + ": larger than " + std::to_string(MAX_SCENARIO_BYTES >> 20) + " MiB", false);
    const std::string folder = folder_of(path);
    size_t line_number = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const auto [name, value] = scenario_line(std::string_view(text).substr(at, end - at));
        at = end + 1;
        ++line_number;
        if (name.empty()) continue;
        const std::string where = path + ":" + std::to_string(line_number);
        auto fail = [&](const std::string& why) { return usage_error(where + ": " + why, false); };
        if (name.rfind("--", 0) == 0) return fail("write " + name + " without its leading --, as " + name.substr(2));
        const StepKind* kind = find_kind(name);
        if (!kind) return fail("unknown step \"" + name + "\"");
        if (!(kind->places & IN_FILE)) return fail(name + " goes on the command line, not in a scenario file");
        Step s{.kind = kind, .text = value, .where = where, .in_file = true};
        if (std::string e = read_step_value(s, name); !e.empty()) return fail(e);
        if (kind->takes_path()) {
            const std::string& p = s.as<Text>().text;
            s.path = is_absolute_path(p) ? p : join_path(folder, p);
        }
        if (std::string e = add_to_run(run, std::move(s)); !e.empty()) return fail(e);
    }
    return {};
}

Result check_run(const Run& run, const std::string& file) {
    auto fail = [&](const std::string& why) {
        return file.empty() ? usage_error(why) : usage_error(file + ": " + why, false);
    };
    auto fail_at = [&](const Step& s, const std::string& why) {
        return s.in_file ? usage_error(s.where + ": " + why, false) : usage_error(why);
    };
    if (!run.tests.empty()) {
        if (!run.sound.empty()) return fail("--sound writes the sound of one run, not of --test's files");
        const bool alone = run.modules.empty() && !run.panel && run.steps.empty() && !run.serve && !run.rate &&
                           run.record.empty() && !run.trace && !run.print_vars && !run.print_keys &&
                           run.sound.empty();
        if (!alone) return fail("--test runs scenario files: give the modules, panels and steps in them");
        return {};
    }
    if (!run.junit.empty()) return fail("--junit goes with --test");
    if (run.panel && !run.modules.empty())
        return fail("--panel takes its modules from the panel.cfg, not " + run.modules[0]);
    if (!run.panel && (!run.panel_options.gauge_folders.empty() || run.panel_options.window >= 0))
        return fail("--gauges and --window go with --panel");
    if (!run.panel && run.modules.empty()) return fail("no module given");
    if (run.serve && !run.panel) return fail("--serve goes with --panel");
    if (!run.record.empty() && !run.serve) return fail("--record goes with --serve");
    if (run.serve && run.print_keys)
        return fail("--print-keys does not go with --serve: the page counts the key events");
    bool animating = false, animates = false;
    const Step* open_animation = nullptr;
    for (const Step& s : run.steps) {
        const std::string label = label_of(s);
        switch (s.op()) {
        case Op::Gauge:
            if (run.panel) return fail_at(s, label + " picks a module's gauge; not with --panel");
            break;
        case Op::Click: {
            if (!run.panel) break;
            StepValue in_panel;  // a window's pixels: the click's form in a panel
            if (std::string why = read_value(s.kind->panel_form(), s.text, in_panel, label); !why.empty())
                return fail_at(s, why);
            break;
        }
        case Op::Variable: {
            const VariableRange& v = s.as<VariableRange>();
            if (!(isfinite(v.low) && isfinite(v.high) && v.low < v.high))
                return fail_at(s, label + " wants LOW below HIGH, both finite numbers, not " + s.text);
            break;
        }
        case Op::ExpectPng:
            if (run.update_expected) break;
            if (ImageRead r = check_image_file(s.path); !r) return fail_at(s, label + ": " + r.problem(s.path));
            break;
        case Op::Animate:
            if (animating)
                return fail_at(s, label + ": " + open_animation->text + " (" + open_animation->where +
                                      ") is still being made; end it first with animate-end");
            animating = animates = true;
            open_animation = &s;
            break;
        case Op::AnimateEnd:
            if (!animating) return fail_at(s, label + " with no animation begun");
            animating = false;
            break;
        default:
            break;
        }
    }
    if (run.rate && !run.serve && !animates) return fail("--rate goes with --serve or --animate");
    return {};
}

}  // namespace panelhost
