// The live panel's policy, route table and handlers without sockets: request
// records in, replies out. Who may ask; 404, 405 with Allow, queries, bodies
// and the stopped panel from the one table; and what each handler does to
// the fixture panel, on the loop's thread, and writes into a recording.
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixture_layout.h"
#include "fixture_support.h"
#include "live/live_routes.h"
#include "live/request_policy.h"
#include "script/run.h"

using namespace panelhost;
using json = nlohmann::json;

namespace {

constexpr uint16_t PORT = 8618;
constexpr const char* JSON_TYPE = "application/json";

Request post(std::string path, std::string body) {
    return {.method = Method::Post, .target = std::move(path), .hosts = {"127.0.0.1:8618"},
            .content_type = JSON_TYPE, .body = std::move(body)};
}

Request get(std::string target) {
    return {.method = Method::Get, .target = std::move(target), .hosts = {"127.0.0.1:8618"}};
}

std::string error_of(const Reply& r) { return json::parse(r.text()).value("error", ""); }

TEST(LivePolicy, OnlyItsOwnNamesAndItsOwnPageMayUseThePanel) {
    const struct {
        Method method;
        std::vector<std::string> hosts, origins;
        int status;  // 0: answered
        const char* reason;
    } cases[] = {
        {Method::Get, {"127.0.0.1:8618"}, {}, 0, ""},
        {Method::Get, {"LOCALHOST:8618"}, {}, 0, ""},
        {Method::Head, {"localhost:8618"}, {"http://evil.example"}, 0, ""},  // reads nothing it may not
        {Method::Get, {}, {}, 400, "the request has no Host header"},
        {Method::Get, {"127.0.0.1:8618", "127.0.0.1:8618"}, {}, 400, "the request has 2 Host headers"},
        {Method::Get, {"evil.example:8618"}, {}, 421,
         "Host \"evil.example:8618\" is not this panel's: it answers to 127.0.0.1:8618 and localhost:8618 only"},
        {Method::Get, {"127.0.0.1:8619"}, {}, 421, "Host \"127.0.0.1:8619\""},
        {Method::Get, {"127.0.0.1"}, {}, 421, "Host \"127.0.0.1\""},
        // The Host check by itself: its own name and port as the start of another.
        {Method::Get, {"127.0.0.1:86180"}, {}, 421, "Host \"127.0.0.1:86180\""},
        {Method::Get, {"127.0.0.1:8618.evil.example"}, {}, 421, "Host \"127.0.0.1:8618.evil.example\""},
        {Method::Get, {"localhost:8618.evil.example"}, {}, 421, "Host \"localhost:8618.evil.example\""},
        {Method::Post, {"127.0.0.1:8618"}, {}, 0, ""},  // a script: no page
        {Method::Post, {"127.0.0.1:8618"}, {"http://localhost:8618"}, 0, ""},
        {Method::Post, {"127.0.0.1:8618"}, {"HTTP://127.0.0.1:8618"}, 0, ""},
        {Method::Post, {"127.0.0.1:8618"}, {"http://evil.example"}, 403,
         "a page of \"http://evil.example\" may not drive the panel; only its own (http://127.0.0.1:8618) may"},
        {Method::Post, {"127.0.0.1:8618"}, {"https://127.0.0.1:8618"}, 403, "a page of \"https://"},
        {Method::Post, {"127.0.0.1:8618"}, {"http://127.0.0.1:8618", "null"}, 403, "a page of \"null\""},
    };
    const OwnNames own(PORT);
    for (const auto& c : cases) {
        const Request r{.method = c.method, .target = "/state", .hosts = c.hosts, .origins = c.origins};
        SCOPED_TRACE(c.reason);
        const std::optional<Reply> refused = refusal(r, own);
        ASSERT_EQ(refused.has_value(), c.status != 0);
        if (!refused) continue;
        EXPECT_EQ(int(refused->status), c.status);
        EXPECT_EQ(error_of(*refused).rfind(c.reason, 0), 0u) << error_of(*refused);
    }
    // On port 80 a browser writes the name alone.
    EXPECT_FALSE(refusal({.hosts = {"localhost"}}, OwnNames(80)));
    EXPECT_TRUE(refusal({.hosts = {"localhost:80"}}, OwnNames(80)));
}

class LiveRoutes : public ::testing::Test {
protected:
    Routed route(const Request& r) { return route_request(r, {.recorder = recorder, .frames = &frames}, stopped); }
    ServedFrames frames;
    Recorder* recorder = nullptr;
    std::optional<std::string> stopped;
};

TEST_F(LiveRoutes, APathAskedWithAnotherMethodIsRefusedWithWhatItTakes) {
    for (const Route& row : routes()) {
        const std::string path = row.path.empty() ? "/live.js" : std::string(row.path);
        SCOPED_TRACE(path);
        for (Method other : {Method::Get, Method::Head, Method::Post, Method::Other}) {
            if (other == row.method) continue;
            Request r = row.method == Method::Get ? post(path, "{}") : get(path);
            r.method = other;
            const Routed routed = route(r);
            ASSERT_TRUE(routed.answer.now);
            EXPECT_EQ(routed.answer.now->status, HttpStatus::MethodNotAllowed);
            EXPECT_EQ(routed.answer.now->allow, method_name(row.method));
            EXPECT_EQ(error_of(*routed.answer.now), path + " takes " + method_name(row.method));
        }
        // A query only where the row takes one.
        Request queried = row.method == Method::Get ? get(path + "?x=1") : post(path + "?x=1", "{}");
        const Routed routed = route(queried);
        if (row.query) continue;
        ASSERT_TRUE(routed.answer.now);
        EXPECT_EQ(error_of(*routed.answer.now), path + " takes no query");
    }
    const Routed unknown = route(get("/STATE"));
    ASSERT_TRUE(unknown.answer.now);
    EXPECT_EQ(unknown.answer.now->status, HttpStatus::NotFound);
    EXPECT_EQ(error_of(*unknown.answer.now), "no such path: /STATE");
}

TEST_F(LiveRoutes, APostTakesAJsonBodyReadByItsStepsRow) {
    Request form = post("/click", "x=1");
    form.content_type = "application/x-www-form-urlencoded";
    EXPECT_EQ(route(form).answer.now->status, HttpStatus::UnsupportedMediaType);
    form.content_type = "Application/JSON; charset=utf-8";
    form.body = R"({"x": 4097, "y": 0})";  // the click's range in a panel window
    EXPECT_EQ(error_of(*route(form).answer.now), "\"x\" must be a whole number from 0 to 4096");
    EXPECT_EQ(error_of(*route(post("/named", R"({"name": "n", "value": 4294967296})")).answer.now),
              "\"value\" must be a whole number from -2147483648 to 4294967295");
    EXPECT_EQ(error_of(*route(post("/variable", R"({"id": 1})")).answer.now),
              "missing field \"value\"; want {\"id\": ID, \"value\": VALUE}");
    EXPECT_EQ(error_of(*route(post("/snapshot", "{}")).answer.now),
              "not recording: a snapshot goes into the file of --record FILE");
    EXPECT_TRUE(route(post("/click", R"({"x": 0, "y": 4096})")).answer.on_loop);
}

TEST_F(LiveRoutes, OnceThePanelHasStoppedOnlyThePageAndQuitAreAnsweredAsEver) {
    stopped = "a callback failed";
    for (const Route& row : routes()) {
        const std::string path = row.path.empty() ? "/" : std::string(row.path);
        SCOPED_TRACE(path);
        const Routed routed = route(row.method == Method::Get ? get(path) : post(path, "{}"));
        ASSERT_TRUE(routed.answer.now);
        const Reply& r = *routed.answer.now;
        if (row.path.empty()) {
            EXPECT_EQ(r.status, HttpStatus::Ok);
            EXPECT_EQ(std::string(r.type).rfind("text/html", 0), 0u);
        } else if (row.path == "/quit") {
            EXPECT_EQ(r.text(), R"({"quit":true})");
        } else {
            EXPECT_EQ(r.status, HttpStatus::ServiceUnavailable);
            EXPECT_EQ(json::parse(r.text())["stopped"], "a callback failed");
        }
    }
}

TEST_F(LiveRoutes, AFrameIsAnsweredAtOnceUnlessTheClientHoldsTheNewest) {
    EXPECT_EQ(route(get("/frame")).answer.frame_after, 0u);  // none yet: waits for the first
    EXPECT_EQ(route(get("/panel.png")).answer.now->status, HttpStatus::ServiceUnavailable);
    auto frame = std::make_shared<LiveFrame>();
    frame->number = 3;
    frame->width = frame->height = 2;
    frame->rgba.assign(16, 0);
    ASSERT_TRUE(frames.take(frame));
    EXPECT_EQ(route(get("/frame?after=3")).answer.frame_after, 3u);
    const Routed behind = route(get("/frame?after=1"));
    ASSERT_TRUE(behind.answer.now);
    EXPECT_EQ(behind.answer.now->frame, frame);
    EXPECT_EQ(route(get("/frame?after=x")).answer.now->status, HttpStatus::BadRequest);
    const Routed png = route(get("/panel.png"));
    EXPECT_EQ(std::string(png.answer.now->type), "image/png");
    EXPECT_EQ(png.answer.now->text().substr(1, 3), "PNG");
}

// The handlers' jobs on the fixture panel's loop.
class LiveHandlers : public LiveRoutes {
protected:
    void SetUp() override {
        Result s = panel.open({.config = std::string(LIVE_TEST_DIR) + "/fixture_panel.cfg",
                               .gauge_folders = {FIXTURE_DIR}});
        ASSERT_TRUE(s.ok()) << s.error;
    }
    // The route's job run on a loop of the panel; its reply.
    Reply on_the_loop(const Request& r) {
        Routed routed = route(r);
        if (routed.answer.now) return *routed.answer.now;
        EXPECT_TRUE(routed.answer.on_loop);
        LiveLoop loop(panel, 1000);
        Reply reply;
        loop.post([&] {
            reply = routed.answer.on_loop(loop);
            loop.stop();
        });
        EXPECT_TRUE(loop.run().ok());
        return reply;
    }
    // The routes' jobs one after another on one loop of the panel, each in a
    // wake of its own, so that the loop may step between them; their replies.
    std::vector<Reply> on_one_loop(const std::vector<Request>& requests) {
        std::vector<Reply> replies(requests.size());
        LiveLoop loop(panel, 1000);
        std::function<void(size_t)> next = [&](size_t i) {
            if (i == requests.size()) return loop.stop();
            Routed routed = route(requests[i]);
            replies[i] = routed.answer.now ? *routed.answer.now : routed.answer.on_loop(loop);
            loop.post([&next, i] { next(i + 1); });
        };
        loop.post([&] { next(0); });
        EXPECT_TRUE(loop.run().ok());
        return replies;
    }
    // The handlers' actions from here on recorded into `file` by `rec`.
    bool record_into(Recorder& rec, const std::string& file) {
        panelhost::Run run;
        run.panel = true;
        run.panel_options.config = std::string(LIVE_TEST_DIR) + "/fixture_panel.cfg";
        if (!rec.start(file, run, panel, false).ok()) return false;
        recorder = &rec;
        return true;
    }
    Panel panel;
};

TEST_F(LiveHandlers, EachActionIsTakenAndRecordedAsItsStep) {
    const std::string file = std::string(LIVE_TEST_OUT) + "/handlers.scenario";
    Recorder rec;
    ASSERT_TRUE(record_into(rec, file));

    Reply r = on_the_loop(post("/variable", R"({"id": 7, "value": 90})"));
    EXPECT_EQ(json::parse(r.text()), json::parse(R"({"id": 7, "value": 90.0})"));
    EXPECT_EQ(panel.host().variable(fixture::NEEDLE_VAR), 90.0);

    r = on_the_loop(post("/named", R"({"name": "ign1_light", "value": 4294967295})"));
    EXPECT_EQ(r.status, HttpStatus::Ok) << r.text();
    int32_t light = 0;
    EXPECT_TRUE(panel.host().read_named_int("ign1_light", light));
    EXPECT_EQ(light, -1);
    r = on_the_loop(post("/named", R"({"name": "nobody", "value": 1})"));
    EXPECT_EQ(r.status, HttpStatus::NotFound);
    EXPECT_EQ(error_of(r), "no variable named \"nobody\" is registered");

    // Click area A of the frame fixture, drawn at twice its size.
    r = on_the_loop(post("/click", R"({"x": 30, "y": 16})"));
    const json click = json::parse(r.text());
    EXPECT_EQ(click["gauge"], "gauge00");
    EXPECT_EQ(click["result"], fixture::CLICK_A_RESULT);
    EXPECT_EQ(click["gauge_x"], 15);
    EXPECT_EQ(click["gauge_y"], 8);
    EXPECT_GE(click["frame"].get<int>(), 1);

    r = on_the_loop(post("/snapshot", ""));
    EXPECT_EQ(json::parse(r.text())["snapshot"], 1) << r.text();
    ASSERT_TRUE(rec.finish().ok());

    // The actions as their steps, in order; the refused write is not there.
    std::vector<std::string> actions;
    FILE* f = fopen(("Z:" + file).c_str(), "rb");
    ASSERT_TRUE(f);
    char line[512];
    for (std::string s; fgets(line, sizeof line, f);)
        for (const char* step : {"set ", "var ", "click ", "expect-png "})
            if ((s = line).rfind(step, 0) == 0) actions.push_back(s);
    fclose(f);
    EXPECT_EQ(actions, (std::vector<std::string>{"set 7=90\n", "var ign1_light=4294967295\n", "click 30,16\n",
                                                 "expect-png handlers-1.png\n"}));
}

// The frame fixture at twice its size: what GET /elements lists of it, in
// its own pixels and the window's, and what lies under a point.
TEST_F(LiveHandlers, ElementsSayWhatEachGaugeIsMadeOfAndWhatLiesUnderAPoint) {
    panel.set_variable(fixture::NEEDLE_VAR, 90);  // pointing straight down from its pivot
    ASSERT_TRUE(panel.step().ok());
    const json all = json::parse(on_the_loop(get("/elements")).text());
    ASSERT_EQ(all["gauges"].size(), 2u);
    const json& g = all["gauges"][0];
    EXPECT_EQ(g["key"], "gauge00");
    std::vector<std::string> kinds;
    for (const json& e : g["elements"]) kinds.push_back(e["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"static image", "icon", "needle"}));
    EXPECT_EQ(g["elements"][1]["variable"], fixture::ICON_VAR);
    EXPECT_EQ(g["elements"][2]["variable"], fixture::NEEDLE_VAR);
    EXPECT_EQ(g["elements"][2]["value"], 90.0);
    // Its mouse list's click areas A and B: records 1 and 2.
    ASSERT_EQ(g["click_areas"].size(), 2u);
    EXPECT_EQ(g["click_areas"][0]["record"], 1);
    EXPECT_EQ(g["click_areas"][0]["box"], json::parse(R"({"x": 10, "y": 5, "width": 20, "height": 10})"));
    EXPECT_EQ(g["click_areas"][0]["window_box"], json::parse(R"({"x": 20.0, "y": 10.0, "width": 40.0, "height": 20.0})"));
    EXPECT_EQ(g["click_areas"][1]["box"], json::parse(R"({"x": 20, "y": 10, "width": 20, "height": 10})"));

    const struct {
        int x, y;           // a window pixel
        const char* kind;   // the element there, "" for none
        int click_record;   // the click area a click there reaches, 0 for none
    } points[] = {
        {60, 40, "icon", 0},            // gauge pixel 30,20: the icon's red
        {72, 52, "static image", 0},    // 36,26: the icon's see-through middle, the background under it
        {65, 57, "needle", 0},          // 32,28: the needle below its pivot
        {4, 4, "", 0},                  // 2,2: the background's see-through corner
        {30, 16, "static image", 1},    // 15,8: click area A
        {50, 26, "static image", 1},    // 25,13: A and B overlap; a click goes to A
        {72, 36, "icon", 2},            // 36,18: B alone, over the icon
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const json at = json::parse(
            on_the_loop(get("/elements?at=" + std::to_string(p.x) + "," + std::to_string(p.y))).text());
        EXPECT_EQ(at["gauge"], "gauge00");
        EXPECT_EQ(at["gauge_x"], p.x / 2);
        if (*p.kind)
            EXPECT_EQ(at["element"]["kind"], p.kind);
        else
            EXPECT_TRUE(at["element"].is_null()) << at.dump();
        if (p.click_record) {
            EXPECT_EQ(at["click_area"]["record"], p.click_record);
            EXPECT_EQ(at["click_area"]["gauge"], "gauge00");
        } else {
            EXPECT_TRUE(at["click_area"].is_null()) << at.dump();
        }
    }
    const json outside = json::parse(on_the_loop(get("/elements?at=4000,4000")).text());
    EXPECT_TRUE(outside["gauge"].is_null());
    EXPECT_EQ(on_the_loop(get("/elements?at=-1,0")).status, HttpStatus::BadRequest);
}

// Pause, one update at a time, resume: the recording holds the updates they
// made, `update N` to where the panel stood when paused and `update 1` for
// each step, so that a replay runs the same ones.
TEST_F(LiveHandlers, PauseAndStepAreRecordedAsTheUpdatesTheyMade) {
    const std::string file = std::string(LIVE_TEST_OUT) + "/paused.scenario";
    Recorder rec;
    ASSERT_TRUE(record_into(rec, file));
    const std::vector<Reply> r = on_one_loop({post("/pause", ""), get("/state"), post("/step", "{}"),
                                              post("/step", ""), get("/state"), post("/resume", "")});
    ASSERT_TRUE(rec.finish().ok());
    const json paused = json::parse(r[0].text()), stepped = json::parse(r[3].text());
    EXPECT_EQ(paused["paused"], true);
    EXPECT_EQ(json::parse(r[1].text())["paused"], true);
    EXPECT_EQ(json::parse(r[1].text())["updates"], paused["updates"]);
    EXPECT_EQ(stepped["updates"], paused["updates"].get<int>() + 2);
    EXPECT_EQ(json::parse(r[4].text())["updates"], stepped["updates"]);
    EXPECT_EQ(json::parse(r[5].text())["paused"], false);

    std::vector<std::string> updates;
    FILE* f = fopen(("Z:" + file).c_str(), "rb");
    ASSERT_TRUE(f);
    char line[512];
    while (fgets(line, sizeof line, f))
        if (std::string(line).rfind("update ", 0) == 0) updates.push_back(line);
    fclose(f);
    std::vector<std::string> want = {"update 1\n", "update 1\n"};
    if (const int before = paused["updates"]; before > 0)
        want.insert(want.begin(), "update " + std::to_string(before) + "\n");
    EXPECT_EQ(updates, want);
}

// A recording holds no more steps than a run replays: the actions past them
// are refused before they are taken (409, with the reason, which the state
// carries too), and the file reads back whole.
TEST_F(LiveHandlers, ARecordingAtTheStepsARunHoldsRefusesTheActionsPastThem) {
    const std::string file = std::string(LIVE_TEST_OUT) + "/full.scenario";
    panelhost::Run run;
    run.panel = true;
    run.panel_options.config = std::string(LIVE_TEST_DIR) + "/fixture_panel.cfg";
    // The steps run before the panel went live, a few short of the bound.
    run.steps.assign(MAX_STEPS - 3, Step{.kind = &kind_of(Op::Update), .value = Number{0}});
    Recorder rec;
    ASSERT_TRUE(rec.start(file, run, panel, false).ok());
    recorder = &rec;
    // Paused first, so that each set is one step.
    const std::vector<Reply> r =
        on_one_loop({post("/pause", ""), post("/variable", R"({"id": 7, "value": 10})"),
                     post("/variable", R"({"id": 7, "value": 20})"), post("/variable", R"({"id": 7, "value": 30})"),
                     post("/variable", R"({"id": 7, "value": 40})"), post("/click", R"({"x": 30, "y": 16})"),
                     post("/snapshot", ""), get("/state"), post("/resume", "")});
    ASSERT_TRUE(rec.finish().ok());
    const std::string refused = "the recording is full: it holds " + std::to_string(MAX_STEPS) +
                                " steps, and a run replays at most " + std::to_string(MAX_STEPS);
    double last_taken = 0;
    size_t taken = 0;
    for (size_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        if (r[i].status == HttpStatus::Ok) {
            EXPECT_EQ(taken, i - 1) << "a set taken after one refused";
            ++taken;
            last_taken = 10.0 * double(i);
        } else {
            EXPECT_EQ(r[i].status, HttpStatus::Conflict);
            EXPECT_EQ(error_of(r[i]), refused + "; the action was not taken");
        }
    }
    EXPECT_GE(taken, 1u);
    EXPECT_LE(taken, 3u);
    EXPECT_EQ(panel.host().variable(fixture::NEEDLE_VAR), last_taken);  // the refused set not made
    for (size_t i : {5, 6}) {
        EXPECT_EQ(r[i].status, HttpStatus::Conflict) << r[i].text();
        EXPECT_EQ(error_of(r[i]), refused + "; the action was not taken");
    }
    const json recording = json::parse(r[7].text())["recording"];
    EXPECT_EQ(recording["steps"], MAX_STEPS);
    EXPECT_EQ(recording["full"], refused);
    EXPECT_EQ(r[8].status, HttpStatus::Ok);

    panelhost::Run replay;
    const Result read = read_scenario_file(file, replay);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(replay.steps.size(), MAX_STEPS);
    EXPECT_EQ(replay.steps.back().text, "7=" + std::to_string(int(last_taken)));  // the last set taken
}

}  // namespace
