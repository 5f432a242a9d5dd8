// The step language read back as it is written: the lines the recorder
// writes are the lines a scenario file is read from, values and all.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "base/command_numbers.h"
#include "script/run.h"
#include "script/steps.h"

using namespace panelhost;

namespace {

TEST(Steps, RealsAreWrittenSoThatTheyReadBackExactly) {
    for (double v : {250.0, 250.5, 0.1, 1.0 / 3.0, -0.0, 1e300, -1e-300, 4.9406564584124654e-324, 123456789.125,
                     2.0 / 7.0 * 650.0}) {
        const std::string text = real_text(v);
        SCOPED_TRACE(text);
        double back = NAN;
        ASSERT_EQ(parse_real(text, back), "");
        EXPECT_EQ(memcmp(&back, &v, sizeof v), 0);  // bit for bit, the sign of zero too
    }
    EXPECT_EQ(real_text(250.0), "250");
    EXPECT_EQ(real_text(0.1), "0.1");
}

class ScenarioFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = SCRIPT_TEST_DIR;
        path_ = folder_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".scenario";
    }
    void TearDown() override { remove(("Z:" + path_).c_str()); }
    Result read(const std::string& text, panelhost::Run& run) {
        FILE* f = fopen(("Z:" + path_).c_str(), "wb");
        fputs(text.c_str(), f);
        fclose(f);
        return read_scenario_file(path_, run);
    }
    std::string folder_, path_;
};

TEST_F(ScenarioFile, WhatTheRecorderWritesReadsBackAsTheSameSteps) {
    const std::string lines = step_line(Op::Set, "61=" + real_text(250.37)) + "\n" +
                              step_line(Op::Var, "odd=name=-5") + "\n" + step_line(Op::Click, "652,312") + "\n" +
                              step_line(Op::Update, "7") + "\n" + step_line(Op::Expect, "ign1_light=1") + "\n" +
                              step_line(Op::ExpectKey, "0x101BF=3") + "\n" + step_line(Op::ExpectPng, "s-1.png") + "\n" +
                              step_line(Op::Query) + "\n";
    panelhost::Run run;
    ASSERT_TRUE(read(lines, run)) << read(lines, run).error;
    ASSERT_EQ(run.steps.size(), 8u);
    const auto& s = run.steps;
    EXPECT_EQ(s[0].op(), Op::Set);
    EXPECT_EQ(s[0].id, 61u);
    EXPECT_EQ(s[0].real, 250.37);
    EXPECT_EQ(s[1].name, "odd=name");  // NAME=VALUE splits at the last '='
    EXPECT_EQ(s[1].number, -5);
    EXPECT_EQ((std::pair{s[2].number, s[2].number2}), (std::pair<int64_t, int64_t>{652, 312}));
    EXPECT_EQ(s[3].number, 7);
    EXPECT_EQ((std::pair{s[4].name, s[4].number}), (std::pair<std::string, int64_t>{"ign1_light", 1}));
    EXPECT_EQ((std::pair{s[5].id, s[5].number}), (std::pair<uint32_t, int64_t>{0x101BF, 3}));
    EXPECT_EQ(s[6].path, folder_ + "/s-1.png");  // beside the file
    EXPECT_EQ(s[7].op(), Op::Query);
    for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].where, path_ + ":" + std::to_string(i + 1));
}

TEST_F(ScenarioFile, CommentsBlanksAndWhereAPathLeadsFrom) {
    panelhost::Run run;
    const std::string text =
        "# a comment\n"
        "\n"
        "   \t\n"
        "  set 61=250   # trailing, after a blank\n"
        "provide a#b=1\n"  // a '#' not after a blank is the name's
        "png /tmp/abs.png\r\n"
        "png sub/rel.png\n"
        "module ../up.gau\n";
    ASSERT_TRUE(read(text, run)) << read(text, run).error;
    ASSERT_EQ(run.steps.size(), 4u);
    EXPECT_EQ(run.steps[0].value, "61=250");
    EXPECT_EQ(run.steps[0].where, path_ + ":4");
    EXPECT_EQ(run.steps[1].name, "a#b");
    EXPECT_EQ(run.steps[2].path, "/tmp/abs.png");
    EXPECT_EQ(run.steps[3].path, folder_ + "/sub/rel.png");
    EXPECT_EQ(run.modules, std::vector<std::string>{folder_ + "/../up.gau"});
}

}  // namespace
