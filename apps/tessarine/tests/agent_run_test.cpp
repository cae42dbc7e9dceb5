// `tessarine --agent-run` as a user runs it: the built program, no display
// and no cloud, a replay driving a conversation on the demo deck, and the
// output folder it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "cloud_fixture.hpp"
#include "common/uuid.hpp"
#include "test_support/paths.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_cloud_client/credentials.hpp"
#include "tsr_cloud_client/testing/fake_cloud.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Starts the built program as a child process through the shell and judges it by its exit code,
// its two output streams and the files in its output folder. A fixture test works in its own
// temporary folder, which holds the home directory, the replay files, the captured streams and the
// output folders. run() starts the program with the cloud settings removed, while the live test
// starts it inside a private D-Bus session against a loopback server. For that, the test binary
// also runs itself as a helper, so that a stored session is in the keyring before the program
// starts.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Outcome {
  // Stays -1 for a child that did not exit normally, which no real exit status can equal.
  int rc = -1;
  std::string out, err;
};

class AgentRunProgram : public ::testing::Test {
 protected:
  // The random name keeps test processes that run side by side out of each other's folders, since
  // TearDown removes the whole tree.
  fs::path folder = fs::temp_directory_path() / ("agent-run-" + common::Uuid::new_v4().to_string());

  void SetUp() override { fs::create_directories(folder / "home"); }
  void TearDown() override { fs::remove_all(folder); }

  fs::path replay(const std::string& name, const json& file) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child process is told to read it.
    std::ofstream(folder / name) << file.dump();
    return folder / name;
  }

  // The program without a display or a cloud, its home in the test's folder.
  Outcome run(const std::string& args) {
    const fs::path home = folder / "home";
    // Unsetting the variables keeps a developer's own display and cloud settings out of the run.
    // Paths stand in single quotes, so they must not contain one. args is pasted as it is, so
    // callers quote their own paths. timeout ends a hung program after 300 seconds.
    const std::string command =
        "cd '" + folder.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u TESSARINE_CLOUD_URL "
        "-u TESSARINE_SUPABASE_URL -u TESSARINE_SUPABASE_PUBLISHABLE_KEY -u TESSARINE_CLOUD_SIGNING_SEED HOME='" +
        home.string() + "' XDG_DATA_HOME='" + (home / "data").string() + "' XDG_STATE_HOME='" +
        (home / "state").string() + "' timeout 300 " + std::string(TSR_TESSARINE_EXE) + " " + args + " >'" +
        (folder / "stdout.txt").string() + "' 2>'" + (folder / "stderr.txt").string() + "'";
    // Blocks until the child is done, so both stream files are complete when they are read below.
    const int status = std::system(command.c_str());
    Outcome o;
    o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = read_file(folder / "stdout.txt");
    o.err = read_file(folder / "stderr.txt");
    return o;
  }

  // Throws on an empty or malformed file, so a missing output ends the test here instead of giving
  // a null value.
  json read_json(const fs::path& path) { return json::parse(read_file(path)); }
};

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  // A PNG signature has one non-ASCII byte before the letters, hence offset 1. The 24 bytes are
  // the signature (8), the chunk length and type (4 + 4) and the two sizes (4 + 4). Anything else
  // gives {0, 0}, which fails the caller's comparison.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  // Reads four bytes, most significant first: 00 00 03 C0 gives 3 * 256 + 192 = 960. The cast to
  // unsigned char stops bytes from 0x80 up from being sign-extended over the higher bits.
  const auto be = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be(16), be(20)};
}

// The first reply calls a tool, so the agent has to send a second request with the tool's answer,
// and the second reply has no call and ends the run. The first one alone therefore makes a replay
// that is too short.
const json kReplies = json::array({
    json{{"text", "Looking at the deck."}, {"calls", json::array({json{{"name", "read_slides"}}})}},
    json{{"text", "All done."}},
});

TEST_F(AgentRunProgram, AReplayOnTheDemoDeckWritesItsFolder) {
  const fs::path file = replay("r.json", {{"prompt", "Tidy the first slide"}, {"replies", kReplies}});
  // Neither folder exists yet, so the run has to create the parent as well.
  const fs::path out = folder / "nested" / "out";
  const Outcome o = run("--agent-run '" + out.string() + "' --replay '" + file.string() + "'");
  ASSERT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.out, "TSR_AGENT_RESULT pass: " + out.string() + "\n");
  for (const char* name : {"before.tessarine", "after.tessarine", "transcript.json", "provider-requests.json",
                           "replay.json", "timings.json", "outcome.json"})
    EXPECT_TRUE(fs::exists(out / name)) << name;
  for (const char* name : {"before.png", "after.png"})
    EXPECT_EQ(png_size(read_file(out / name)), (std::pair<std::uint32_t, std::uint32_t>{960, 540})) << name;

  // Two-space indentation, keys sorted, no final line break.
  const std::string outcome_text = read_file(out / "outcome.json");
  // Compares raw text rather than parsed JSON, because parsing would hide the indentation and the
  // key order.
  EXPECT_TRUE(outcome_text.starts_with("{\n  \"error\": null,\n  \"ok\": true,\n  \"preview_errors\": [\n    null,"))
      << outcome_text.substr(0, 200);
  EXPECT_NE(outcome_text.back(), '\n');
  const json outcome = json::parse(outcome_text);
  ASSERT_GE(outcome["rows"].size(), 3u);
  EXPECT_EQ(outcome["rows"][0], (json{{"detail", ""}, {"edit", false}, {"label", "You"}, {"text", "Tidy the first slide"}}));
  EXPECT_EQ(outcome["rows"].back()["text"], "All done.");

  const json requests = read_json(out / "provider-requests.json");
  // One request per scripted reply: the prompt, then the same conversation with the tool's answer
  // added.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["messages"][0]["role"], "system");
  EXPECT_EQ(requests[0]["effort"], "medium");
  const json transcript = read_json(out / "transcript.json");
  ASSERT_EQ(transcript.size(), 4u) << "the prompt, the call, its answer, the reply";
  EXPECT_EQ(transcript[2]["role"], "tool");
  // The scripted call carries no id, so the run supplies one. The same id has to appear in
  // replay.json below, or the recorded call and its answer would not match.
  EXPECT_EQ(transcript[2]["tool_call_id"], "replay-2-0");
  const json replayed = read_json(out / "replay.json");
  EXPECT_EQ(replayed["prompt"], "Tidy the first slide");
  // The input file names no effort, so this is the value the run filled in and wrote down.
  EXPECT_EQ(replayed["effort"], "medium");
  ASSERT_EQ(replayed["replies"].size(), 2u);
  EXPECT_EQ(replayed["replies"][0]["calls"][0]["id"], "replay-2-0");
  const json timings = read_json(out / "timings.json");
  EXPECT_TRUE(timings["elapsed_ms"].is_number());
  std::size_t tools = 0;
  // The comparison adds 0 or 1, which counts the tool events.
  for (const json& e : timings["events"]) tools += e["kind"] == "tool";
  EXPECT_EQ(tools, 1u);

  // The run's own replay drives the same requests again.
  const fs::path again = folder / "again";
  const Outcome second = run("--agent-run '" + again.string() + "' --replay '" + (out / "replay.json").string() + "'");
  ASSERT_EQ(second.rc, 0) << second.err;
  const json requests_again = read_json(again / "provider-requests.json");
  // Must hold before the loop, which indexes both arrays by the size of the first.
  ASSERT_EQ(requests_again.size(), requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests_again[i]["messages"], requests[i]["messages"]) << i;
    EXPECT_EQ(requests_again[i]["tools"], requests[i]["tools"]) << i;
  }

  // An existing folder is refused before anything is written.
  const Outcome exists = run("--agent-run '" + out.string() + "' --replay '" + file.string() + "'");
  EXPECT_EQ(exists.rc, 1);
  // The first run left this folder behind, so the same command now fails, with its message on
  // stderr and nothing on stdout.
  EXPECT_EQ(exists.err, "TSR_AGENT_RESULT fail: " + out.string() + ": File exists (use a new output folder)\n");
  EXPECT_EQ(exists.out, "");
}

TEST_F(AgentRunProgram, UnusedRepliesFailAfterWritingEverything) {
  json replies = kReplies;
  // The conversation ends at the second reply, so this third one is left over.
  replies.push_back(json{{"text", "never asked for"}});
  const fs::path file = replay("r.json", {{"prompt", "Go"}, {"effort", "high"}, {"replies", replies}});
  const fs::path out = folder / "out";
  const Outcome o = run("--agent-run '" + out.string() + "' --replay '" + file.string() + "'");
  EXPECT_EQ(o.rc, 1);
  EXPECT_EQ(o.err, "TSR_AGENT_RESULT fail: Agent finished with unused replay replies (" + out.string() + ")\n");
  EXPECT_EQ(o.out, "");
  // The failure is found only after the conversation has ended, so the output files exist and
  // carry the same error as stderr, without the folder name.
  const json outcome = read_json(out / "outcome.json");
  EXPECT_EQ(outcome["ok"], false);
  EXPECT_EQ(outcome["error"], "Agent finished with unused replay replies");
  EXPECT_EQ(read_json(out / "replay.json")["effort"], "high");
  for (const char* name : {"after.tessarine", "transcript.json", "provider-requests.json", "timings.json"})
    EXPECT_TRUE(fs::exists(out / name)) << name;

  // Too few replies: the exhaustion row is the run's error.
  const fs::path short_file = replay("s.json", {{"prompt", "Go"}, {"replies", json::array({kReplies[0]})}});
  // The only reply is a tool call, so the agent asks again and finds nothing left to answer with.
  const Outcome ran_out = run("--agent-run '" + (folder / "short").string() + "' --replay '" + short_file.string() + "'");
  EXPECT_EQ(ran_out.rc, 1);
  EXPECT_EQ(ran_out.err, "TSR_AGENT_RESULT fail: Replay ran out of assistant replies (" + (folder / "short").string() + ")\n");
}

// Stores a session in the keyring of the D-Bus session it runs in; only
// as the live run's helper, inside that session.
TEST(AgentRunKeyring, StoreSession) {
  // The variable is set only by the live run's command, so an ordinary run of the whole test
  // binary skips this case.
  const char* tokens = std::getenv("TSR_AGENT_RUN_TOKENS");
  if (tokens == nullptr) GTEST_SKIP() << "only as the live run's helper";
  auto cloud = tsr_cloud_client::cloud::Cloud::create();
  ASSERT_TRUE(cloud) << cloud.error();
  auto store = tsr_cloud_client::credentials::secret_service();
  // Saved under the id of the cloud that the environment describes. The program is started with
  // the same environment after this helper.
  ASSERT_TRUE(tsr_cloud_client::cloud::save_credential(*store, cloud->credential_id(), tokens));
}

bool on_path(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null").c_str()) == 0; }

// The text must not contain a single quote itself, which is why the inner script below uses double
// quotes only.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A live run against the loopback cloud, signed in through a private
// keyring; its replay.json then sends the same requests without it.
TEST_F(AgentRunProgram, ALiveRunAgainstTheFakeCloudReplaysTheSame) {
  for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon"}) {
    if (on_path(tool)) continue;
    // A missing tool fails on CI, where a skip could go unnoticed, and skips elsewhere.
    if (test_support::under_ci()) FAIL() << tool << " is needed";
    GTEST_SKIP() << "no " << tool;
  }
  using tsr_cloud_client::cloud::testing::test_seed;
  // The same seed goes to the program through its environment, so both sides work with one signing
  // key.
  auto started = tsr_cloud_client::testing::FakeCloud::start({test_seed()});
  ASSERT_TRUE(started) << started.error();
  auto& fake = *started;
  fake->route([](const auto& r) -> std::optional<net::testing::HttpReply> {
    if (!r.target.starts_with("/v1/operations/generate_image/capabilities")) return std::nullopt;
    return net::testing::HttpReply::json(200, R"({"revision":"r1","efforts":[]})");
  });
  // Server-sent events, each closed by a blank line. One turn is scripted, and the refused run
  // below must not use it up.
  fake->script_turn(tsr_cloud_client::testing::StreamScript::of(
      {"event: delta\ndata: {\"text\":\"Nothing to change.\"}\n\n", "event: finish\ndata: {\"reason\":\"stop\"}\n\n",
       "event: done\ndata: {}\n\n"}));
  const fs::path home = folder / "home";
  fs::create_directories(home / "run");
  // The runtime directory has to belong to the user alone, with mode 0700.
  fs::permissions(home / "run", fs::perms::owner_all);
  char self[4096] = {};
  // readlink adds no terminator. Reading one byte less than the zeroed buffer leaves a final zero.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  const auto live = [&](const fs::path& out, const std::string& effort) {
    const std::string env =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME=" + quoted(home.string()) +
        " XDG_DATA_HOME=" + quoted((home / "data").string()) + " XDG_RUNTIME_DIR=" + quoted((home / "run").string()) +
        " TESSARINE_CLOUD_URL=" + quoted(fake->cloud_url()) + " TESSARINE_SUPABASE_URL=" + quoted(fake->auth_url()) +
        " TESSARINE_SUPABASE_PUBLISHABLE_KEY=" + quoted(fake->publishable_key()) + " TESSARINE_CLOUD_SIGNING_SEED=" +
        quoted(tsr_cloud_client::testing::seed_text(test_seed())) + " TSR_AGENT_RUN_TOKENS=" +
        quoted(fake->issue().to_json());
    // The shell gets this test binary as $0 and a dummy x as $1. The shift drops x, and exec turns
    // the shell into the program, so its exit code comes through. Codes 90 and 91 tell a failed
    // keyring or helper from a failed program, and their stdout is discarded because the program's
    // is compared exactly.
    const std::string inner =
        "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90; "
        "\"$0\" --gtest_filter=AgentRunKeyring.StoreSession >/dev/null || exit 91; shift; exec \"$@\"";
    const std::string command = "cd " + quoted(folder.string()) + " && " + env + " dbus-run-session -- /bin/sh -c " +
                                quoted(inner) + " " + quoted(self) + " x " + std::string(TSR_TESSARINE_EXE) +
                                " --agent-run " + quoted(out.string()) + " --live --prompt 'Check the deck'" +
                                effort + " >" + quoted((folder / "stdout.txt").string()) + " 2>" +
                                quoted((folder / "stderr.txt").string());
    const int status = std::system(command.c_str());
    Outcome o;
    o.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = read_file(folder / "stdout.txt");
    o.err = read_file(folder / "stderr.txt");
    return o;
  };
  // An effort the account does not list fails before anything is written.
  const Outcome refused = live(folder / "refused", " --effort medium");
  EXPECT_EQ(refused.rc, 1) << refused.err;
  // Searched for rather than compared whole, since stderr also collects what the session bus and
  // the keyring daemon print.
  EXPECT_NE(refused.err.find("TSR_AGENT_RESULT fail: The account does not offer medium effort\n"), std::string::npos)
      << refused.err;
  // The folder itself has been created by then; is_empty would throw if it were missing.
  EXPECT_TRUE(fs::is_empty(folder / "refused"));

  const fs::path out = folder / "live";
  const Outcome o = live(out, "");
  ASSERT_EQ(o.rc, 0) << o.err;
  EXPECT_EQ(o.out, "TSR_AGENT_RESULT pass: " + out.string() + "\n");
  const json requests = read_json(out / "provider-requests.json");
  ASSERT_EQ(requests.size(), 1u);
  // No effort was given on the command line, so the run chose this one itself.
  EXPECT_EQ(requests[0]["effort"], "light");
  EXPECT_EQ(fake->count(tsr_cloud_client::testing::Side::Cloud, "/v1/agent/runs/"), 1u);
  const json replayed = read_json(out / "replay.json");
  EXPECT_EQ(replayed["replies"], json::parse(R"([{"calls":[],"finish_reason":"stop","text":"Nothing to change."}])"));
  EXPECT_EQ(read_json(out / "timings.json")["events"][1]["kind"], "provider");

  // run() removes the cloud settings, so the replies can come only from the file.
  const Outcome again = run("--agent-run '" + (folder / "again").string() + "' --replay '" + (out / "replay.json").string() + "'");
  ASSERT_EQ(again.rc, 0) << again.err;
  const json requests_again = read_json(folder / "again" / "provider-requests.json");
  ASSERT_EQ(requests_again.size(), 1u);
  EXPECT_EQ(requests_again[0]["messages"], requests[0]["messages"]);
  EXPECT_EQ(requests_again[0]["tools"], requests[0]["tools"]);
  // Comes from the recorded file: a replay without an effort ran at medium in the first test.
  EXPECT_EQ(requests_again[0]["effort"], "light");
}

}  // namespace
