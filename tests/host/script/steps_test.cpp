// The step language read back as it is written: every kind's writer and
// reader agree on every value, the lines the recorder writes are the lines
// a scenario file is read from, and what is refused says why.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <type_traits>
#include <vector>

#include "base/command_numbers.h"
#include "base/words.h"
#include "script/run.h"
#include "script/steps.h"

using namespace panelhost;

namespace {

// Covers the pair real_text and parse_real, on which every real in a step value relies: a value
// that came back even one bit off would make a recorded scenario differ from its recording.
TEST(Steps, RealsAreWrittenSoThatTheyReadBackExactly) {
    // Chosen for where decimal text goes wrong: 0.1 and 1/3 have no exact binary form, -0.0
    // compares equal to 0.0, 4.94e-324 is the smallest double above zero, and the infinities have
    // no digits.
    for (double v : {250.0, 250.5, 0.1, 1.0 / 3.0, -0.0, 1e300, -1e-300, 4.9406564584124654e-324, 123456789.125,
                     2.0 / 7.0 * 650.0, double(INFINITY), -double(INFINITY)}) {
        const std::string text = real_text(v);
        SCOPED_TRACE(text);
        // Starts as NaN so that a parse_real which reported success without storing anything would
        // fail the byte comparison below.
        double back = NAN;
        ASSERT_EQ(parse_real(text, back), "");
        EXPECT_EQ(memcmp(&back, &v, sizeof v), 0);  // bit for bit, the sign of zero too
    }
    // NaN stands apart from the loop because only its being a NaN is asked for; its sign and
    // payload bits may differ after the round trip.
    double back = 0;
    ASSERT_EQ(parse_real(real_text(-NAN), back), "");
    EXPECT_TRUE(isnan(back));
    // Exactness alone would allow 0.1 to be written with 17 digits, so these two also hold the
    // writer to short text.
    EXPECT_EQ(real_text(250.0), "250");
    EXPECT_EQ(real_text(0.1), "0.1");
}

// Text that a scenario line would cut short, trim, take as a comment or a
// quote, or split at a separator, were it written bare.
const char* const AWKWARD_TEXT[] = {
    "plain",      "a b",         " lead",         "trail ",    "x #y",      "#hash",  "q\"uote",    "\"",
    "back\\sl\\", "C:\\d\\f.png", "line\nbreak\r", "tab\there", "\x01\x7f",  "a=b",    "=",          "a,b",
    "\xc3\xbc\xff", "",
};

// A value for every field of `kind`, the `k`th of each field's candidates:
// the ends of its range, its absent value, awkward reals and text.
StepValue sample(const ValueForm& form, size_t k) {
    // make() gives a value of the form's own type, and the loop below then overwrites its fields
    // one after another through references.
    StepValue v = form.make();
    // The generic lambda is instantiated once per member type, and the if constexpr branches pick
    // the candidates that type can hold. A member that is neither int64_t nor double is taken as
    // text.
    for_each_field(form, v, [&](const Field& f, auto& member) {
        using Member = std::remove_reference_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, int64_t>) {
            // The third candidate lies inside the range. For -2147483648 to 4294967295 the span is
            // 6442450943, a third of it 2147483647, so the candidate is -1. The fourth is the
            // absent value, which the writer may leave out, or the maximum again where the field
            // is not optional.
            const int64_t candidates[] = {f.range.min, f.range.max, f.range.min + (f.range.max - f.range.min) / 3,
                                          f.optional ? f.absent : f.range.max};
            member = candidates[k % 4];
        } else if constexpr (std::is_same_v<Member, double>) {
            // An infinity or 1e300 suits a plain real, but a Fraction field is kept within 0 to 1,
            // so it draws from its own list; otherwise the reader would rightly refuse the sample.
            const double reals[] = {0.1, -0.0, 1e300, -4.9406564584124654e-324, INFINITY, -INFINITY, 250};
            const double fractions[] = {0.0, 1.0, 0.1, 1e-7};
            member = f.form == FieldForm::Fraction ? fractions[k % 4] : reals[k % 7];
        } else {
            // The same k goes to every field of a value, so the lists advance together and not in
            // all combinations. Callers should run k through the whole text list, whose 18 entries
            // also take the shorter lists through all their candidates.
            member = AWKWARD_TEXT[k % std::size(AWKWARD_TEXT)];
        }
    });
    return v;
}

// The full circle for one value: sample builds it, step_line writes it, scenario_line splits the
// line into name and text, and read_value parses the text. Because it walks step_table, a new kind
// is covered without a change here.
TEST(Steps, EveryKindReadsBackWhatItsWriterWrote) {
    for (const StepKind& kind : step_table()) {
        for (size_t k = 0; k < std::size(AWKWARD_TEXT); ++k) {
            const StepValue value = sample(kind.value, k);
            // Through a scenario line, as a file holds it and the reader splits it.
            const std::string line = step_line(kind.op, value);
            SCOPED_TRACE(line);
            // A scenario file is read line by line, so the line break inside "line\nbreak\r" has
            // to be written as an escape; bare, it would cut the step in two.
            ASSERT_EQ(line.find('\n'), std::string::npos);
            // The blanks, comment and carriage return added here must come off again without
            // touching the value, even when the value itself ends in a blank or holds a '#'.
            const ScenarioLine read = scenario_line(line + "   # and a comment\r");
            EXPECT_EQ(read.name, kind.name);
            StepValue back;
            ASSERT_EQ(read_value(kind.value, read.value, back, kind.name), "");
            EXPECT_TRUE(back == value);
            // A kind without fields has a single value, so further rounds would repeat the first.
            if (kind.value.fields.empty()) break;
        }
    }
}

TEST(Steps, ValuesAreWrittenAsAPersonWouldWriteThem) {
    // These rows fix the spelling, which the round trip above leaves open. A field at its absent
    // value is dropped: tolerance 0.25 with 0 pixels has no ",0", and serve with -1 stands alone.
    // Quotes appear only where bare text would be misread, so "a b" and C:\pics\a.png stay bare
    // while "x #y", with a '#' after a blank, is quoted.
    const struct {
        Op op;
        StepValue value;
        const char* line;
    } cases[] = {
        {Op::Set, SetValue{61, 250.37}, "set 61=250.37"},
        {Op::Var, NamedValue{"pump1_ok", -5}, "var pump1_ok=-5"},
        {Op::Var, NamedValue{"a b", 1}, "var a b=1"},
        {Op::Var, NamedValue{"x #y", 1}, "var \"x #y\"=1"},
        {Op::Expect, NamedValue{" q\"\\\n", 4294967295}, "expect \" q\\\"\\\\\\n\"=4294967295"},
        {Op::Click, Click{652, 312}, "click 652,312"},
        {Op::ExpectKey, KeyCount{0x101BF, 3}, "expect-key 0x101BF=3"},
        {Op::Tolerance, Tolerance{0.25, 0}, "tolerance 0.25"},
        {Op::Tolerance, Tolerance{0.25, 7}, "tolerance 0.25,7"},
        {Op::Png, Text{"out dir/a #1.png"}, "png \"out dir/a #1.png\""},
        {Op::Png, Text{"C:\\pics\\a.png"}, "png C:\\pics\\a.png"},
        {Op::Update, Number{7}, "update 7"},
        {Op::Serve, Number{-1}, "serve"},
        {Op::Query, NoValue{}, "query"},
        {Op::Variable, VariableRange{63, 0, 83200, "red needle, 1/128 kt"}, "variable 63 0 83200 red needle, 1/128 kt"},
        {Op::Variable, VariableRange{1, -0.5, 1.5, ""}, "variable 1 -0.5 1.5"},
        {Op::Variable, VariableRange{2, 0, 1, " # not a comment"}, "variable 2 0 1 \" # not a comment\""},
    };
    for (const auto& c : cases) EXPECT_EQ(step_line(c.op, c.value), c.line);
}

TEST(Steps, AValueThatDoesNotReadSaysWhy) {
    // The expected text begins with the form the step wants and the value as typed, then gives the
    // detail where there is one. In the third row 4294967324 is 2^32 + 28, so a reader that merely
    // truncated to 32 bits would quietly click at 28.
    const struct {
        Op op;
        const char* text;
        const char* why;
    } cases[] = {
        {Op::Click, "3", "click wants X,Y, not 3"},
        {Op::Click, "1,2,3", "click wants X,Y, not 1,2,3: \"2,3\" is not a 32-bit pixel coordinate"},
        {Op::Click, "4294967324,47", "click wants X,Y, not 4294967324,47: 4294967324 is out of range for a 32-bit"},
        {Op::Var, "=5", "var wants NAME=VALUE, not =5"},
        {Op::Var, "pump", "var wants NAME=VALUE, not pump"},
        {Op::Var, "\"ab=5", "var wants NAME=VALUE, not \"ab=5: its closing quote is missing"},
        {Op::Var, "\"a\"b=5", "var wants NAME=VALUE, not \"a\"b=5"},
        {Op::Var, "\"a\\q\"=5", "var wants NAME=VALUE, not \"a\\q\"=5: \\q is no escape"},
        {Op::Var, "\"a\\x4\"=5", "var wants NAME=VALUE, not \"a\\x4\"=5: \\x wants two hexadecimal digits"},
        {Op::Var, "a=99999999999",
         "var wants NAME=VALUE, not a=99999999999: 99999999999 is out of range for a 32-bit value (-2147483648 to "
         "4294967295)"},
        {Op::Set, "61=fast", "set wants ID=VALUE, not 61=fast: \"fast\" is not a number"},
        {Op::Update, "many", "update wants a count: \"many\" is not a count"},
        {Op::Update, "", "update wants N"},
        {Op::Window, "0x1", "window wants a window number: \"0x1\" is not a window number (decimal digits)"},
        {Op::Tolerance, "0x1", "tolerance wants T[,PIXELS], not 0x1: \"0x1\" is not a colour distance"},
        {Op::Tolerance, "nan", "tolerance wants T[,PIXELS], not nan: \"nan\" is not a colour distance"},
        {Op::Tolerance, "1.5",
         "tolerance wants T[,PIXELS], not 1.5: 1.5 is out of range for a colour distance (0 to 1)"},
        {Op::Tolerance, "0.5,", "tolerance wants T[,PIXELS], not 0.5,"},
        {Op::ExpectKey, "0x101BF=lots", "expect-key wants EVENT=COUNT, not 0x101BF=lots"},
        {Op::Query, "now", "query takes no value, not now"},
        {Op::Variable, "63 0", "variable wants ID LOW HIGH [LABEL], not 63 0"},
        {Op::Variable, "63,0,1", "variable wants ID LOW HIGH [LABEL], not 63,0,1"},
        {Op::Variable, "63 low 1 x", "variable wants ID LOW HIGH [LABEL], not 63 low 1 x: \"low\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StepValue v;
        // The kind's name is passed in because the messages begin with it, while the form alone
        // decides how the text is parsed.
        const std::string why = read_value(kind_of(c.op).value, c.text, v, kind_of(c.op).name);
        // Only as many characters as the row gives are compared, so a row may stop before the end
        // of a long message. A value accepted by mistake returns an empty string, which matches no
        // row.
        EXPECT_EQ(why.substr(0, strlen(c.why)), c.why) << why;
    }
}

TEST(Steps, AClickInAPanelWindowIsInTheWindowsPixels) {
    // A click has two forms. panel_form() is the one for a panel window, with its own limits, and
    // value is the one for a gauge.
    const ValueForm& panel = kind_of(Op::Click).panel_form();
    StepValue v;
    EXPECT_EQ(read_value(panel, "0,4096", v, "click"), "");
    EXPECT_TRUE(v == StepValue(Click{0, 4096}));
    // One past the upper end, one below zero, and a hexadecimal number, which the gauge form
    // further down accepts as 16.
    for (const char* text : {"4097,0", "0,-1", "0x10,5"}) {
        SCOPED_TRACE(text);
        // This also catches a wrongly accepted value, since an empty reply does not contain the
        // words.
        EXPECT_NE(read_value(panel, text, v, "click").find("a panel pixel"), std::string::npos);
    }
    // Elsewhere a gauge's own pixels, any 32-bit ones.
    EXPECT_EQ(read_value(kind_of(Op::Click).value, "-5,0x10", v, "click"), "");
    EXPECT_TRUE(v == StepValue(Click{-5, 16}));
}

TEST(Steps, AScenarioLineDropsItsCommentOutsideQuotesOnly) {
    // The expected values keep their quotes and escapes: scenario_line only finds where the value
    // ends, and undoing the quoting is left to read_value. Lines with nothing but blanks or a
    // comment give an empty name.
    const struct {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"# a comment", "", ""},
        {"   \t\r", "", ""},
        {"  set 61=250   # trailing, after a blank", "set", "61=250"},
        {"provide a#b=1", "provide", "a#b=1"},  // a '#' not after a blank is the name's
        {"var \"x #y\"=1 # but this is one", "var", "\"x #y\"=1"},
        {"var \"q\\\" #\"=1", "var", "\"q\\\" #\"=1"},  // an escaped quote does not end the text
        {"png\ta b.png\r", "png", "a b.png"},
        {"query", "query", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ScenarioLine read = scenario_line(c.line);
        EXPECT_EQ(read.name, c.name);
        EXPECT_EQ(read.value, c.value);
    }
}

// Gives a test its own scenario file in SCRIPT_TEST_DIR and removes it afterwards. The folder is
// kept separately because relative paths inside a scenario are expected to resolve against it.
class ScenarioFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = SCRIPT_TEST_DIR;
        // Named after the running test, so that tests of this fixture do not overwrite each
        // other's file when they run at the same time.
        path_ = folder_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".scenario";
    }
    // The C library calls here name the file with a Z: drive in front, whereas the code under test
    // gets path_ without one. Places in messages and resolved paths are compared with the bare
    // form.
    void TearDown() override { remove(("Z:" + path_).c_str()); }
    Result read(const std::string& text, panelhost::Run& run) {
        // Binary mode keeps the line ends as the test spells them; text mode would turn "\n" into
        // "\r\n" on Windows and blur which of the two is being tried.
        FILE* f = fopen(("Z:" + path_).c_str(), "wb");
        fputs(text.c_str(), f);
        fclose(f);
        return read_scenario_file(path_, run);
    }
    std::string folder_, path_;
};

TEST_F(ScenarioFile, WhatTheRecorderWritesReadsBackAsTheSameSteps) {
    // Built with step_line rather than spelled out, so the test follows the writer if its spelling
    // changes. The name "odd=name #1" holds both a separator and a comment sign.
    const std::string lines = step_line(Op::Set, SetValue{61, 250.37}) + "\n" +
                              step_line(Op::Var, NamedValue{"odd=name #1", -5}) + "\n" +
                              step_line(Op::Click, Click{652, 312}) + "\n" + step_line(Op::Update, Number{7}) + "\n" +
                              step_line(Op::Expect, NamedValue{"ign1_light", 1}) + "\n" +
                              step_line(Op::ExpectKey, KeyCount{0x101BF, 3}) + "\n" +
                              step_line(Op::ExpectPng, Text{"s 1.png"}) + "\n" + step_line(Op::Query) + "\n";
    panelhost::Run run;
    // The second read runs only on failure, because the macro evaluates its streamed message only
    // then; on success run holds the steps of one read.
    ASSERT_TRUE(read(lines, run)) << read(lines, run).error;
    ASSERT_EQ(run.steps.size(), 8u);
    const auto& s = run.steps;
    EXPECT_EQ(s[0].as<SetValue>(), (SetValue{61, 250.37}));
    EXPECT_EQ(s[1].as<NamedValue>(), (NamedValue{"odd=name #1", -5}));
    EXPECT_EQ(s[2].as<Click>(), (Click{652, 312}));
    EXPECT_EQ(s[3].as<Number>().number, 7);
    EXPECT_EQ(s[4].as<NamedValue>(), (NamedValue{"ign1_light", 1}));
    EXPECT_EQ(s[5].as<KeyCount>(), (KeyCount{0x101BF, 3}));
    EXPECT_EQ(s[6].path, folder_ + "/s 1.png");  // beside the file, unquoted
    EXPECT_EQ(s[7].op(), Op::Query);
    // Eight lines give eight steps, so step i comes from line i + 1. The place is stored with the
    // step so that later errors can name it.
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].where, path_ + ":" + std::to_string(i + 1));
}

// An absolute path is kept, a relative one is joined to the scenario's folder, and quotes are gone
// before that choice is made: "/tmp/a #b.png" must be seen as absolute although its text starts
// with a quote.
TEST_F(ScenarioFile, WhereAPathLeadsFrom) {
    panelhost::Run run;
    const std::string text =
        "png /tmp/abs.png\r\n"
        "png sub/rel.png\n"
        "png \"/tmp/a #b.png\"\n"
        "module ../up.gau\n";
    ASSERT_TRUE(read(text, run)) << read(text, run).error;
    // Four lines but three steps, because the module line goes to run.modules instead of the step
    // list.
    ASSERT_EQ(run.steps.size(), 3u);
    EXPECT_EQ(run.steps[0].path, "/tmp/abs.png");
    EXPECT_EQ(run.steps[1].path, folder_ + "/sub/rel.png");
    EXPECT_EQ(run.steps[2].path, "/tmp/a #b.png");
    // The join is plain text: the ".." stays in the path and is not folded away.
    EXPECT_EQ(run.modules, std::vector<std::string>{folder_ + "/../up.gau"});
}

TEST(Steps, AMistypedNameGetsTheNearestOneItCouldBe) {
    // The places value limits the candidates to kinds allowed there. So "junti" on the command
    // line gives junit, while "juint" in a file gives no guess, since proposing a step that may
    // not stand there would only lead to the next error.
    const struct {
        const char* typed;
        unsigned places;
        const char* nearest;  // null: no guess
    } cases[] = {
        {"clik", IN_FILE, "click"},        {"updte", IN_FILE, "update"},       {"expect_png", IN_FILE, "expect-png"},
        {"Click", IN_FILE, "click"},       {"tolerence", IN_FILE, "tolerance"}, {"sat", IN_FILE, "set"},
        {"exepct", IN_FILE, "expect"},     {"jbos", ON_COMMAND_LINE, "jobs"},   {"junti", ON_COMMAND_LINE, "junit"},
        // Nothing near, or near only to what may not stand there.
        {"xyz", IN_FILE, nullptr},         {"q", IN_FILE, nullptr},             {"kill", IN_FILE, nullptr},
        {"juint", IN_FILE, nullptr},       {"", IN_FILE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const StepKind* k = nearest_kind(c.typed, c.places);
        EXPECT_STREQ(k ? k->name : nullptr, c.nearest);
    }
    EXPECT_EQ(nearest_kind(std::string(100000, 'c'), IN_FILE), nullptr);  // no guess, and no wait for one
}

// Each of these is one line naming the file and the line at fault, or the
// file alone with the line it lacks, and never the usage text: read as
// --scenario FILE reads it, then checked as the whole run.
TEST_F(ScenarioFile, EveryErrorOfAFileNamesItsPlaceAndQuotesLittleOfIt) {
    // 1 << 20 is 1048576, the byte count two of the messages below must quote in place of the
    // value.
    const std::string big(1 << 20, '7');  // a megabyte in one value
    const struct {
        std::string text;
        int line;  // 0: the file as a whole
        const char* words;
    } cases[] = {
        {"module a.gau\nclik 1,2\n", 2, "unknown step \"clik\"; did you mean \"click\"?"},
        {"module a.gau\n--set 1=2\n", 2, "write --set without its leading --, as set"},
        {"module a.gau\nserve\n", 2, "serve goes on the command line"},
        {"update 1\n", 0, "no module given; add a line module FILE.gau or panel PANEL.cfg"},
        {"# only a comment\n", 0, "no module given"},
        {"module a.gau\ngauges dir\n", 2, "gauges goes with panel: add a line panel PANEL.cfg"},
        {"module a.gau\nwindow 1\n", 2, "window goes with panel"},
        {"panel p.cfg\nmodule a.gau\n", 2, "panel p.cfg takes its modules from the panel.cfg, not a.gau"},
        {"module a.gau\npanel p.cfg\n", 2, "takes its modules from the panel.cfg"},
        {"module a.gau\nrate 20\nupdate 1\n", 2, "rate goes with --serve or an animate line"},
        {"module a.gau\nexpect-png none.png\n", 2, "no such picture"},
        {"module a.gau\nset 61=" + big + "\n", 2, "... (1048576 bytes)"},
        {"module a.gau\nvar " + big + "\n", 2, "var wants NAME=VALUE, not 777"},
        {big + "\n", 1, "unknown step \"777"},
        {"module a.gau\npng " + big + "\n", 2, "png wants OUT.png: a path of 1048576 bytes; Windows takes at most"},
        {"module a.gau\nupdate " + big + "\n", 2, "is out of range for a count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        panelhost::Run run;
        FILE* f = fopen(("Z:" + path_).c_str(), "wb");
        fputs(c.text.c_str(), f);
        fclose(f);
        // Goes through read_arguments and not the fixture's read(), because the errors must keep
        // their place on the path a user takes with --scenario.
        Result r = read_arguments({"--scenario", path_}, run);
        // Some faults show only once the whole run is known, such as a missing module, so
        // check_run follows when reading itself found nothing.
        if (r) r = check_run(run);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.exit, Exit::Usage);
        EXPECT_FALSE(r.usage) << r.error;  // no usage text
        const std::string place = path_ + (c.line ? ":" + std::to_string(c.line) : std::string()) + ": ";
        EXPECT_EQ(r.error.substr(0, place.size()), place) << r.error;
        EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
        // Leaves room for two quoted pieces of at most MOST_QUOTED and 200 characters of wording.
        // A message that carried the megabyte value along would go far beyond it.
        EXPECT_LT(r.error.size(), place.size() + 2 * MOST_QUOTED + 200) << r.error.substr(0, 400);
    }
}

TEST_F(ScenarioFile, AFileOfMoreStepsThanARunHoldsIsRefusedAtTheFirstStepBeyond) {
    std::string text = "module a.gau\n# steps\n";
    // The <= makes one query more than a run holds. Two lines come before them, so query number
    // MAX_STEPS + 1 stands on line MAX_STEPS + 3, which is 100003 for the limit of 100000.
    for (size_t i = 0; i <= MAX_STEPS; ++i) text += "query\n";
    panelhost::Run run;
    const Result r = read(text, run);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error, path_ + ":" + std::to_string(MAX_STEPS + 3) + ": a step beyond the 100000 a run holds; split the file");
    // The steps read before the limit stay in the run; the one beyond is not added.
    EXPECT_EQ(run.steps.size(), MAX_STEPS);
}

}  // namespace
