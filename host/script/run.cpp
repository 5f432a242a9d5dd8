/*
 * Builds a Run from arguments and scenario files, then judges it as a whole. Both readers turn
 * each option or line into a Step through the step table and pass it to add_to_run(), which
 * appends a step or applies a setting; a scenario setting calls read_scenario_file() there, so the
 * file's lines land in the same Run at that place. Reading stops at the first error. check_run()
 * comes after all reading, because a panel, a module or a rate may stand anywhere in the input,
 * and it relies on run.settings holding each setting that add_to_run() applied.
 */
#include "script/run.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/command_numbers.h"
#include "base/regular_file.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "drawing/image_input.h"

namespace panelhost {

namespace {

constexpr size_t MAX_SCENARIO_BYTES = 64u << 20;

// Everything a step or setting does to the run as it is read.
std::string add_to_run(Run& run, Step s) {
    if (s.kind->role == Role::Step) {
        // Checked before the push, so step 100000 is taken and the next one refused. The count
        // covers the whole run, whichever file or option a step came from.
        if (run.steps.size() >= MAX_STEPS)
            return "a step beyond the " + std::to_string(MAX_STEPS) + " a run holds; split the file";
        run.steps.push_back(std::move(s));
        return {};
    }
    // A copy, since `s` is still read below. It goes in before the setting is applied: check_run()
    // looks settings up here and dereferences what it finds for a panel or a rate.
    run.settings.push_back(s);
    const std::string label = label_of(s);
    const std::string twice = label + " given twice";
    // A repeat shows by the field having left its default: watchdog starts at -1, jobs at 0, junit
    // empty. Settings that collect, such as gauges and test, take any number, and plain flags may
    // be repeated without effect.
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
        // The port cannot show a repeat, since it stays -1 when no value was given, so serve has a
        // flag of its own.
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
    case Op::TestTimeout:
        if (run.test_timeout >= 0) return twice;
        run.test_timeout = int(s.as<Number>().number);
        return {};
    case Op::Jobs:
        if (run.jobs) return twice;
        run.jobs = int(s.as<Number>().number);
        return {};
    case Op::Shard:
        if (run.shards) return twice;
        run.shard = int(s.as<Share>().k);
        run.shards = int(s.as<Share>().n);
        // 2/2 is the last share and passes; 3/2 is refused. Both numbers are already set by then,
        // but the error ends the reading.
        if (run.shard > run.shards)
            return label + " " + s.text + ": there is no share " + std::to_string(run.shard) + " of " +
                   std::to_string(run.shards) + " (K is 1 to N)";
        return {};
    case Op::Output:
        if (!run.output.empty()) return twice;
        run.output = s.path;
        return {};
    case Op::Report: run.report = true; return {};
    case Op::TestWorker: run.test_worker = true; return {};
    case Op::UpdateExpected: run.update_expected = true; return {};
    case Op::Trace: run.trace = true; return {};
    case Op::PrintVars: run.print_vars = true; return {};
    case Op::PrintKeys: run.print_keys = true; return {};
    case Op::Strict: run.strict = true; return {};
    case Op::Sound:
        if (!run.sound.empty()) return twice;
        run.sound = s.path;
        return {};
    case Op::Help: run.help = true; return {};
    // Only the message is passed on; it already names the file, and the line where there is one.
    // Settings in the file share this Run, so one given both there and before it counts as given
    // twice.
    case Op::Scenario: return read_scenario_file(s.path, run).error;
    default:
        // A new setting in the step table needs a case above, or the first use of it ends the
        // process here.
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
    // The size is tested before each append, so `text` can pass the limit by one buffer at most.
    // That excess is how read_scenario_file() knows the file is too large, without reading the
    // rest of it.
    while ((n = fread(buffer, 1, sizeof buffer, f.get())) > 0 && text.size() <= MAX_SCENARIO_BYTES)
        text.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error; only ferror tells a short read
    // from a whole one.
    if (ferror(f.get())) return "cannot read the scenario file";
    return {};
}

}  // namespace

std::string label_of(const Step& step) { return (step.in_file ? "" : "--") + std::string(step.kind->name); }

Result read_command_line(int argc, char** argv, Run& run) {
    // Skips the program's name; with an argc of 0 the range is empty rather than running
    // backwards.
    return read_arguments(std::vector<std::string>(argv + (argc > 0), argv + argc), run);
}

Result read_arguments(const std::vector<std::string>& args, Run& run) {
    // One more than the arguments, as if the program's name were still in front, so that `i` is
    // the number the messages give: argv(1) is args[0].
    const int argc = int(args.size()) + 1;
    auto argv = [&](int i) -> const std::string& { return args[size_t(i - 1)]; };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv(i);
        const std::string where = "argument " + std::to_string(i);
        // Whatever lacks a leading "--" is a module, a word like "-x" included. It gets no entry
        // in run.settings, which is why check_run() may find modules but no module setting.
        if (arg.rfind("--", 0) != 0 && arg != "-h") {
            run.modules.push_back(arg);
            continue;
        }
        const StepKind* kind = arg == "-h" ? &kind_of(Op::Help) : find_kind(std::string_view(arg).substr(2));
        if (!kind || !(kind->places & ON_COMMAND_LINE)) {
            if (kind) return usage_error(arg + " belongs in a scenario file; name modules on the command line alone");
            // The guess is limited to kinds allowed on the command line, so that following it does
            // not lead to the next error.
            const StepKind* guess = nearest_kind(std::string_view(arg).substr(2), ON_COMMAND_LINE);
            return usage_error("unknown option " + excerpt(arg) +
                               (guess ? std::string("; did you mean --") + guess->name + "?" : ""));
        }
        auto is_option = [&](int at) { return at < argc && argv(at).rfind("--", 0) == 0; };
        std::vector<std::string> values;
        // None still adds one empty value, so that the loop below runs once. One takes the next
        // argument even if it starts with "--". Optional and Many stop at such an argument: an
        // Optional option before --strict gets an empty value, but before FILE.gau it takes that
        // as its value.
        switch (kind->arity()) {
        case Arity::None: values.push_back({}); break;
        case Arity::One:
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            values.push_back(argv(++i));
            break;
        case Arity::Optional: values.push_back(i + 1 < argc && !is_option(i + 1) ? argv(++i) : ""); break;
        case Arity::Many:
            while (i + 1 < argc && !is_option(i + 1)) values.push_back(argv(++i));
            if (values.empty()) return usage_error(arg + " needs at least one " + form_text(kind->value));
            break;
        }
        // Each value becomes a Step of its own, so an option given three files adds three, all
        // with the option's label and the place of its last value.
        for (std::string& value : values) {
            Step s{.kind = kind, .text = value, .where = where};
            if (std::string e = read_step_value(s, label_of(s)); !e.empty()) return usage_error(e);
            // Kept as typed, so a relative path here counts from the current folder, unlike one in
            // a scenario file. read_step_value() must have run first, as it fills the value read
            // here.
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
    // With `<=`, an empty file or one ending in a newline yields a last empty line, which is
    // skipped. For "a\nb", lines start at 0 and 2, then `at` is 4 and the loop ends.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const auto [name, value] = scenario_line(std::string_view(text).substr(at, end - at));
        at = end + 1;
        // Counted before blank and comment lines are skipped, so that the number matches what an
        // editor shows.
        ++line_number;
        if (name.empty()) continue;
        const std::string where = path + ":" + std::to_string(line_number);
        auto fail = [&](const std::string& why) { return usage_error(where + ": " + why, false); };
        if (name.rfind("--", 0) == 0)
            return fail("write " + excerpt(name) + " without its leading --, as " + excerpt(name.substr(2)));
        const StepKind* kind = find_kind(name);
        if (!kind) {
            const StepKind* guess = nearest_kind(name, IN_FILE);
            return fail("unknown step \"" + excerpt(name) + "\"" +
                        (guess ? std::string("; did you mean \"") + guess->name + "\"?" : ""));
        }
        if (!(kind->places & IN_FILE)) return fail(name + " goes on the command line, not in a scenario file");
        Step s{.kind = kind, .text = value, .where = where, .file = path, .in_file = true};
        if (std::string e = read_step_value(s, name); !e.empty()) return fail(e);
        if (kind->takes_path()) {
            const std::string& p = s.as<Text>().text;
            // Only s.path is resolved; the text stays as written for messages. A relative name in
            // a file of folder tests is looked for in tests, wherever the host was started.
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
    // The first setting of that kind, or null. The pointers all lead into run.settings, so
    // comparing two of them tells which was read first.
    auto given = [&](Op op) -> const Step* {
        for (const Step& s : run.settings)
            if (s.op() == op) return &s;
        return nullptr;
    };
    // What the whole run lacks is a scenario file's to say when a file was
    // to be the whole run (--test's, or the last --scenario), with the line
    // that would give it.
    auto lacks = [&](const std::string& why, const std::string& line) {
        std::string whole = file;
        // No break: the last --scenario wins. A `file` passed in goes before any of them.
        for (const Step& s : run.settings)
            if (file.empty() && s.op() == Op::Scenario) whole = s.path;
        if (whole.empty()) return usage_error(why);
        return usage_error(whole + ": " + why + "; add a line " + line, false);
    };
    // Returns before the checks below, which are about one run's own panel, modules and steps; a
    // --test file is read into a Run of its own and checked with its name in `file`.
    if (!run.tests.empty()) {
        if (!run.sound.empty()) return fail("--sound writes the sound of one run, not of --test's files");
        const bool alone = run.modules.empty() && !run.panel && run.steps.empty() && !run.serve && !run.rate &&
                           run.record.empty() && !run.trace && !run.print_vars && !run.print_keys &&
                           run.sound.empty();
        if (!alone) return fail("--test runs scenario files: give the modules, panels and steps in them");
        if (run.test_worker && run.tests.size() != 1) return fail("--test-worker runs one scenario file");
        return {};
    }
    // Inside this loop `given` is the pair's flag and hides the lambda of that name.
    for (const auto& [given, option] : {std::pair{!run.junit.empty(), "--junit"}, {run.jobs > 0, "--jobs"},
                                        {run.test_timeout >= 0, "--test-timeout"},
                                        {run.shards > 0, "--shard"}, {run.report, "--report"},
                                        {run.test_worker, "--test-worker"}})
        if (given) return fail(std::string(option) + " goes with --test");
    if (run.panel && !run.modules.empty()) {
        // Where the second of the two stands; a module named on the command line has no line.
        const Step* panel = given(Op::Panel);
        const Step* module = given(Op::Module);
        const Step& later = module && module->in_file && (!panel->in_file || panel < module) ? *module : *panel;
        return fail_at(later, label_of(*panel) + " " + excerpt(panel->text) + " takes its modules from the panel.cfg, not " +
                                  excerpt(module ? module->text : run.modules[0]));
    }
    if (!run.panel)
        for (const Op op : {Op::Gauges, Op::Window})
            if (const Step* s = given(op))
                return fail_at(*s, label_of(*s) + " goes with " + (s->in_file ? "panel" : "--panel") +
                                       (s->in_file ? ": add a line panel PANEL.cfg" : ""));
    if (!run.panel && run.modules.empty())
        return lacks("no module given", "module FILE.gau or panel PANEL.cfg");
    if (run.serve && !run.panel) return fail("--serve goes with --panel");
    // With the check before it, this makes --record need --panel too.
    if (!run.record.empty() && !run.serve) return fail("--record goes with --serve");
    if (run.serve && run.print_keys)
        return fail("--print-keys does not go with --serve: the page counts the key events");
    // `animating` follows the open animation and falls at animate-end; `animates` stays set once
    // any was begun, for the rate check after the loop.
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
            // The click was read before it was known whether the run has a panel, so its text is
            // read again in the panel's form. Only the error matters; the step keeps its value.
            StepValue in_panel;  // a window's pixels: the click's form in a panel
            if (std::string why = read_value(s.kind->panel_form(), s.text, in_panel, label); !why.empty())
                return fail_at(s, why);
            break;
        }
        case Op::Variable: {
            const VariableRange& v = s.as<VariableRange>();
            // Equal bounds are refused as well: 5 and 5 leave no range. The finite tests are
            // needed for infinities, which would pass the comparison alone.
            if (!(isfinite(v.low) && isfinite(v.high) && v.low < v.high))
                return fail_at(s, label + " wants LOW below HIGH, both finite numbers, not " + s.text);
            break;
        }
        case Op::ExpectPng:
            // When expected pictures are being updated, one that is missing or unreadable does not
            // stop the run here.
            if (run.update_expected) break;
            if (ImageRead r = check_image_file(s.path); !r) return fail_at(s, label + ": " + r.problem(excerpt(s.path)));
            break;
        case Op::Animate:
            // Animations do not nest: a second animate before animate-end is refused, and the
            // message names where the open one began.
            if (animating)
                return fail_at(s, label + ": " + excerpt(open_animation->text) + " (" + open_animation->where +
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
    // A nonzero rate comes from add_to_run(), which stored the setting first, so the lookup below
    // finds it. A Run filled in by hand with a rate and no such setting would dereference null.
    if (run.rate && !run.serve && !animates) {
        const Step& rate = *given(Op::Rate);
        return fail_at(rate, label_of(rate) + (rate.in_file ? " goes with --serve or an animate line"
                                                              : " goes with --serve or --animate"));
    }
    return {};
}

}  // namespace panelhost
