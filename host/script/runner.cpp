/*
 * Drives a target through a run: the caller makes a Runner, then calls open(), run_steps() and
 * finish() in that order. A Result tests true when the work went well; an error in one is handed
 * back up and ends the run, while the checks pass what they find to fail() and the run goes on.
 * Steps share state: stepped_ tells whether a picture still has to wait for an update, threshold_
 * and pixels_allowed_ hold the tolerance in force, animation_ gathers frames, and strict_error_
 * keeps the first --strict warning until open(), a KillInstall step or finish() returns it.
 */
#include "script/runner.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "audio/sound_mix.h"
#include "audio/wave_output.h"
#include "base/output_file.h"
#include "base/wine_path.h"
#include "base/words.h"
#include "drawing/picture_compare.h"
#include "drawing/image_input.h"
#include "drawing/png_output.h"

namespace panelhost {

namespace {

constexpr int DEFAULT_RATE = 18;  // the simulator's updates a second
constexpr int MAX_PICTURE_SIDE = 16384;  // beyond any window or gauge the host draws

// "x.png" -> "x"
std::string stem_of(const std::string& name, const char* extension) {
    // The name must be longer than the extension, not just as long: a file called ".png" keeps its
    // whole name, so the stem does not come out empty.
    const size_t n = strlen(extension);
    const bool ends = name.size() > n && name.compare(name.size() - n, n, extension) == 0;
    return ends ? name.substr(0, name.size() - n) : name;
}

// Where under the output folder a scenario file's pictures go: the file's
// path from the current folder, or from its drive's root when it lies
// elsewhere, without its ".scenario" ("checks/ign_on"); the command line's
// go into the folder itself.
std::string place_of(const std::string& scenario_file) {
    if (scenario_file.empty()) return {};
    const std::string full = full_path(scenario_file);
    std::string place = relative_path(full_path("."), full);
    // Joined to the output folder, a path starting with ".." would climb out of it, so the full
    // path is used instead, without its colon: "D:\checks\ign_on.scenario" ends as
    // "D/checks/ign_on".
    if (place.empty() || place.rfind("..", 0) == 0) {
        place.clear();
        for (const char c : full)
            if (c != ':') place += c == '\\' ? '/' : c;
    }
    return stem_of(place, ".scenario");
}

// Right and bottom are the last column and row inside the box, hence the + 1: from 10,20 to 12,20
// is 3 x 1.
std::string box_text(const PictureDifference& d) {
    return "in the box from " + std::to_string(d.left) + "," + std::to_string(d.top) + " to " +
           std::to_string(d.right) + "," + std::to_string(d.bottom) + " (" + std::to_string(d.right - d.left + 1) +
           " x " + std::to_string(d.bottom - d.top + 1) + ")";
}

std::string size_text(const Picture& p) { return std::to_string(p.width) + " x " + std::to_string(p.height); }

}  // namespace

// Keeps a reference to `run`, not a copy, so the Run must outlive the Runner. The target is made
// here but opened in open().
Runner::Runner(const Run& run, FILE* out, FILE* err, FILE* failures, RunWatch* watch)
    : run_(run), out_(out), err_(err), failures_out_(failures), watch_(watch), threshold_(DEFAULT_COLOUR_THRESHOLD) {
    // Nothing here reads the call log (--trace streams it); key events are
    // counted by the host, and kept only as far as --print-keys shows them,
    // or, live, until the loop counts them after each step and request.
    // A run that listens to the gauges gets a sound device whether the
    // machine has one or not.
    bool listens = !run.sound.empty() || run.serve;
    for (const Step& s : run.steps) listens = listens || s.op() == Op::ExpectSound;
    const HostOptions options{.fill_images = true,
                              .trace = run.trace ? out : nullptr,
                              .call_log_limit = 0,
                              .key_event_limit = run.print_keys || run.serve ? KEY_EVENTS_KEPT : 0,
                              .own_sound_device = listens};
    target_ = make_target(run, options);
    // The live page plays what the gauges play, from the history's bytes.
    if (!run.sound.empty() || run.serve) host().sound().keep_history();
}

Runner::~Runner() = default;

void Runner::print_warnings() {
    for (Gauge* g : host().gauges())
        for (const std::string& w : g->warnings) warning(w);
}

// Printed, or with --strict the run's error: its first warning ends it.
void Runner::warning(const std::string& line) {
    if (run_.strict) {
        // A Result without an error tests true, so this stores the line only while none is held;
        // later warnings are dropped, neither kept nor printed.
        if (strict_error_) strict_error_ = Result{line + " (--strict: warnings are errors)"};
        return;
    }
    if (err_) fprintf(err_, "panelhost: warning: %s\n", printable(line).c_str());
}

void Runner::fail(const Step& s, const std::string& message, PictureFiles picture) {
    failures_.push_back({s.where, message, std::move(picture)});
    if (watch_) watch_->failed(failures_.back());
    if (failures_out_) {
        // What the steps printed goes out first, so that a failure shows after the output that led
        // to it when both streams end in the same place.
        if (out_) fflush(out_);
        fprintf(failures_out_, "%s\n", printable(failures_.back().line()).c_str());
    }
}

Result Runner::open() {
    // The sound is written at the end; a name it cannot take is said first.
    if (!run_.sound.empty())
        if (std::string why = check_output(run_.sound, WAVE_SOUND); !why.empty()) return Result{why};
    // The host is given pointers to the elements of provided_, so the vector must not move them as
    // it grows. The number of steps is an upper bound on the Provide steps among them.
    provided_.reserve(run_.steps.size());
    for (const Step& s : run_.steps) {
        if (s.op() != Op::Provide) continue;
        const NamedValue& provided = s.as<NamedValue>();
        // Keeps the low 32 bits: 4294967295 is stored as -1, the same bits.
        provided_.push_back(int32_t(uint32_t(provided.value)));
        host().register_named(provided.name, &provided_.back());
    }
    Result opened = target_->open();
    // Printed even when opening failed, since the warnings may explain the error. That error is
    // returned ahead of one from --strict.
    print_warnings();
    if (!opened) return opened;
    return strict_error_;
}

Result Runner::update(int64_t rounds) {
    // The length of one update: a rate of 0 means none was given, and the default of 18 makes it
    // about 55.6 ms.
    const double update_ms = 1000.0 / (run_.rate ? run_.rate : DEFAULT_RATE);
    // A count of 0 does nothing and succeeds. The target steps first, so the sound clock and the
    // animation move only for an update that went well.
    for (int64_t k = 0; k < rounds; ++k) {
        if (Result st = target_->step(); !st) return st;
        host().sound().advance_update(update_ms);
        if (Result st = animation_.add_update(target_->picture()); !st) return st;
    }
    return {};
}

Result Runner::draw_now() {
    // The first picture of a run in which nothing has stepped needs one update before it; later
    // pictures show the state as it stands, without moving the gauges on.
    if (!stepped_)
        if (Result o = update(1); !o) return o;
    stepped_ = true;
    if (Result st = target_->draw(); !st) return st;
    if (Result st = animation_.add_between(target_->picture()); !st) return st;
    return {};
}

// Tests the name, then its address, then its value, so that the message tells which one was wrong.
// Values are compared as 32 bits without sign: a wanted 4294967295 matches a variable that holds
// -1, and is shown as -1.
void Runner::check_named(const Step& s) {
    const NamedValue& want = s.as<NamedValue>();
    const std::string expected = "expected " + want.name + " = " + std::to_string(int32_t(uint32_t(want.value)));
    int32_t value = 0;
    if (!host().named(want.name))
        fail(s, expected + ", but no variable named \"" + want.name + "\" is registered");
    else if (!host().read_named_int(want.name, value))
        fail(s, expected + ", but its address cannot be read as 4 bytes");
    else if (uint32_t(value) != uint32_t(want.value))
        fail(s, expected + ", got " + std::to_string(value));
}

void Runner::check_sound(const Step& s) {
    const NamedValue& want = s.as<NamedValue>();
    const uint64_t count = host().sound().plays(want.name);
    auto times = [](uint64_t n) { return std::to_string(n) + (n == 1 ? " time" : " times"); };
    if (count == uint64_t(want.value)) return;
    // The name "*" stands for the gauges' sounds together. For a single name the message adds when
    // no buffer was made under it, which tells a misspelt name from a sound that did not start.
    const bool any = want.name == "*";
    fail(s, "expected " + (any ? std::string("the gauges' sounds") : "sound " + want.name) + " started " +
                times(uint64_t(want.value)) + ", got " + std::to_string(count) +
                (any || host().sound().made(want.name) ? "" : " (no gauge made a buffer of that name)"));
}

void Runner::check_key_events(const Step& s) {
    const KeyCount& want = s.as<KeyCount>();
    const auto& sent = host().key_events_sent();
    const auto it = sent.find(uint32_t(want.event));
    // An event that was not sent has no entry and counts as 0, so expecting it 0 times passes.
    const uint64_t count = it == sent.end() ? 0 : it->second;
    auto times = [](uint64_t n) { return std::to_string(n) + (n == 1 ? " time" : " times"); };
    if (count != uint64_t(want.count))
        fail(s, "expected key event " + hex(uint32_t(want.event)) + " sent " + times(uint64_t(want.count)) +
                    ", got " + std::to_string(count));
}

// The files a failed expect-png of `s` writes, under the output folder:
// PLACE/NAME.actual.png, .diff.png and .expected.png, NAME the expected
// picture's own; NAME-LINE when this run has written NAME already.
PictureFiles Runner::picture_files(const Step& s) {
    const std::string folder = output_folder(run_);
    std::string place = place_of(s.file);
    // Written with the output folder's own separator.
    if (folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos)
        std::replace(place.begin(), place.end(), '/', '\\');
    std::string stem = join_path(place.empty() ? folder : join_path(folder, place), stem_of(base_name(s.path), ".png"));
    // For a step at "checks/a.scenario:12" this appends "-12". Without a colon rfind gives npos,
    // and npos + 1 is 0, so the whole text is appended: "-argument 7".
    if (!pictures_written_.insert(stem).second) stem.append("-").append(s.where, s.where.rfind(':') + 1);
    // Notes the name with its suffix as well, so that a later picture whose own name is the same
    // does not overwrite these files.
    pictures_written_.insert(stem);
    return {.subject = target_->subject(),
            .expected = stem + ".expected.png",
            .actual = stem + ".actual.png",
            .diff = stem + ".diff.png"};
}

Result Runner::check_picture(const Step& s) {
    if (Result o = draw_now(); !o) return o;
    const Picture& actual = target_->picture();
    // Nothing is compared in this mode: the picture just drawn becomes the expected one, and the
    // step cannot fail as an expectation.
    if (run_.update_expected) {
        if (std::string e = write_png_file(actual, s.path); !e.empty()) return Result{e};
        return {};
    }
    Picture expected;
    // An expected picture that cannot be read is a failed expectation, not an error, so the steps
    // after it still run.
    if (ImageRead r = read_image_file(s.path, MAX_PICTURE_SIDE, expected); !r) {
        fail(s, "expected picture " + s.text + ", but " + r.problem(s.path));
        return {};
    }
    const PictureDifference d = compare_pictures(expected, actual, threshold_);
    // The sizes must match whatever the tolerance. With 5 pixels allowed, 5 differing ones pass
    // and 6 fail.
    if (d.same_size && d.differing <= uint64_t(pixels_allowed_)) return {};
    PictureFiles files = picture_files(s);
    // Pictures of different sizes get no difference picture, and the empty name tells whoever
    // reads the Failure so.
    if (!d.same_size) files.diff.clear();
    // From here on a file that cannot be written is an error and ends the run, before the failed
    // expectation itself has been recorded.
    if (std::string e = make_folders(folder_of(files.actual)); !e.empty()) return Result{e};
    for (const auto& [picture, file] : {std::pair{&actual, &files.actual}, {&expected, &files.expected}})
        if (std::string e = write_png_file(*picture, *file); !e.empty()) return Result{e};
    const std::string head = "expected picture " + s.text + " of " + files.subject + ": ";
    if (!d.same_size) {
        fail(s, head + "it is " + size_text(expected) + ", got " + size_text(actual) + "; wrote " + files.actual,
             files);
        return {};
    }
    if (std::string e = write_png_file(difference_picture(expected, actual, threshold_), files.diff); !e.empty())
        return Result{e};
    char threshold[32];
    snprintf(threshold, sizeof threshold, "%g", threshold_);
    fail(s,
         head + std::to_string(d.differing) + " pixels differ (beyond a colour distance of " + threshold + "; " +
             std::to_string(pixels_allowed_) + " may), " + box_text(d) + "; wrote " + files.actual + " and " +
             files.diff + " (" + DIFF_LEGEND + ")",
         files);
    return {};
}

Result Runner::run_step(const Step& s) {
    switch (s.op()) {
    case Op::Provide:
        return {};  // before install
    case Op::Set:
        host().set_variable(uint32_t(s.as<SetValue>().id), s.as<SetValue>().value);
        return {};
    case Op::Var: {
        const NamedValue& v = s.as<NamedValue>();
        // Setting an unregistered variable stops the run, whereas expecting one in check_named()
        // is a failure the run survives.
        if (!host().write_named_int(v.name, int32_t(uint32_t(v.value))))
            return Result{"no variable named \"" + v.name + "\" is registered"};
        return {};
    }
    case Op::Variable:
        // What the live panel's page shows of it; a run without a panel has no page.
        if (Panel* panel = target_->panel()) {
            const VariableRange& v = s.as<VariableRange>();
            panel->declare_variable({uint32_t(v.id), v.low, v.high, v.label});
        }
        return {};
    case Op::Update:
        // Set before updating and whatever the count, so neither draw_now() nor run_steps() adds
        // an update of its own after this step.
        stepped_ = true;
        return update(s.as<Number>().number);
    case Op::Generate:
        if (Result st = target_->generate(uint32_t(s.as<Number>().number)); !st) return st;
        return {};
    case Op::Query:
        if (Result st = target_->query(); !st) return st;
        return {};
    case Op::Gauge:
        if (std::string why = target_->pick(s.as<Number>().number); !why.empty()) {
            return usage_error(label_of(s) + " wants a gauge: " + why, !s.in_file);
        }
        return {};
    case Op::Click: {
        std::string said;
        if (Result st = target_->click(s.as<Click>().x, s.as<Click>().y, said); !st) return st;
        if (out_) fprintf(out_, "%s\n", printable(said).c_str());
        // A click counts as stepping, so a picture taken after it is drawn without a further
        // update.
        stepped_ = true;
        return {};
    }
    case Op::Png:
        if (Result o = draw_now(); !o) return o;
        if (std::string e = write_png_file(target_->picture(), s.path); !e.empty()) return Result{e};
        return {};
    case Op::KillInstall: {
        // Warnings are printed before the result is looked at, as in open(), and the step's own
        // error goes ahead of the one from --strict.
        Result st = target_->kill_install();
        print_warnings();
        if (!st) return st;
        return strict_error_;
    }
    case Op::Wait:
        Sleep(DWORD(s.as<Number>().number));
        // The sound clock does not follow real time by itself here; it is moved by the same
        // milliseconds that were slept. No frame is added to the animation.
        host().sound().advance(double(s.as<Number>().number));
        return {};
    case Op::Expect:
        check_named(s);
        return {};
    case Op::ExpectKey:
        check_key_events(s);
        return {};
    case Op::ExpectSound:
        check_sound(s);
        return {};
    case Op::ExpectPng:
        return check_picture(s);
    case Op::Tolerance:
        // Holds for the picture checks that follow, until another Tolerance step; those before it
        // used the default threshold and 0 pixels.
        threshold_ = s.as<Tolerance>().threshold;
        pixels_allowed_ = s.as<Tolerance>().pixels;
        return {};
    case Op::Animate:
        // Written at the end: a name it cannot take is said now.
        if (std::string why = check_output(s.path, GIF_ANIMATION); !why.empty()) return {why};
        // The frame time is worked out as in update(), so the animation plays at the run's own
        // rate.
        if (Result st = animation_.begin(s.path, 1000.0 / (run_.rate ? run_.rate : DEFAULT_RATE)); !st) return st;
        return {};
    case Op::AnimateEnd:
        if (Result st = animation_.end(); !st) return st;
        return {};
    default:
        // A new kind of step needs a case above, or a run that holds it ends the process here.
        abort();  // every step has its action here
    }
}

Result Runner::run_steps() {
    for (const Step& s : run_.steps) {
        // Told before the step runs, so that the watcher knows where the run stood if the step
        // ends the process.
        if (watch_) watch_->step_begins(s);
        Result o = run_step(s);
        // A scenario file's step says where it stands.
        if (!o && s.in_file) o.error = s.where + ": " + o.error;
        // The first error skips the remaining steps and the closing of the animation below.
        if (!o) return o;
    }
    if (!stepped_) {
        updated_on_its_own_ = true;
        if (Result o = update(1); !o) return o;
    }
    // Closes an animation that no AnimateEnd step ended. It is called whether or not one was
    // begun.
    if (Result st = animation_.end(); !st) return st;
    return {};
}

Result Runner::finish() {
    // Named variables as the run left them, before kill withdraws any.
    if (run_.print_vars && out_) {
        // Variables that cannot be read as 4 bytes are left out without a word.
        for (auto& [name, v] : host().named_variables()) {
            int32_t value = 0;
            if (host().read_named_int(name, value))
                fprintf(out_, "var %s = %d\n", printable(name).c_str(), int(value));
        }
    }
    // Key events are printed after this, so those sent during the kill are listed too. If it
    // fails, they are not printed and unload() is not called.
    if (Result st = target_->kill(); !st) return st;
    if (run_.print_keys && out_) {
        // With 10025 events and 10000 kept, this says 25 were not kept and the last 10000 follow.
        if (host().key_events_dropped())
            fprintf(out_, "key events: %u earlier ones not kept; the last %u follow\n",
                    unsigned(host().key_events_dropped()), unsigned(host().key_events().size()));
        for (const KeyEvent& k : host().key_events())
            fprintf(out_, "key event 0x%X (%u), parameter %u\n", unsigned(k.event), unsigned(k.event),
                    unsigned(k.parameter));
    }
    // The result is held back so that the sound notes below are still given when unloading fails.
    const Result unloaded = target_->unload();
    // What the gauges did wrong with DirectSound, unloading's own included.
    for (const std::string& n : host().sound().notes()) warning(n);
    if (!unloaded) return unloaded;
    // Looked at after the notes, since with --strict a note may have become the error. The sound
    // file is then not written.
    if (!strict_error_) return strict_error_;
    if (!run_.sound.empty()) return write_sound();
    return {};
}

// The run's sound from its start to its end, as its clock counts them.
Result Runner::write_sound() {
    const SoundCapture& sound = host().sound();
    // The mix runs up to the clock's present time, so silence after the last sound is part of the
    // file.
    SoundMix mix(sound, sound.now_ms());
    if (std::string why = write_wave_file(run_.sound, mix); !why.empty()) return Result{why};
    // This warning and the next go straight to err_ and not through warning(), so --strict does
    // not turn them into errors; the file has been written by then.
    if (err_ && mix.cut())
        fprintf(err_, "panelhost: warning: %s holds the run's first %.0f minutes, not its %.1f\n",
                printable(run_.sound).c_str(), MAX_MIX_SECONDS / 60, sound.now_ms() / 60000);
    if (err_ && sound.plays("*") == 0)
        fprintf(err_, "panelhost: warning: no gauge played a sound; %s holds %.3f s of silence\n",
                printable(run_.sound).c_str(), sound.now_ms() / 1000);
    return {};
}

}  // namespace panelhost
