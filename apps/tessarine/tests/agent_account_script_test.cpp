// The Account and AI Models pages as a user meets them: the program under
// Xvfb in a private D-Bus session with an unlocked keyring, against the
// loopback cloud named in its environment. It signs in with an e-mailed
// code, switches the MCP server on and copies its endpoint; an outside MCP
// client given the clipboard's URL retitles slide 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "cloud_fixture.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "mcp/client.hpp"
#include "net/asio.hpp"
#include "net/runtime.hpp"
#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"

namespace tessarine_account_script_tests {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json_text::Value;
using tsr_cloud_client::testing::FakeCloud;

// Searches PATH itself instead of starting a shell. Empty entries are skipped, and an unset PATH
// finds nothing.
bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Quotes for the shell without escaping, so the text must hold no single quote. The JSON script
// below keeps to double quotes for that reason.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// An outside MCP client on a runtime of its own.
class Outside {
 public:
  Outside() : runtime_(std::move(*net::Runtime::create({1, 1, "mcp-outside"}))) {}
  // Blocks the calling thread for up to 60 s while the coroutine works on the runtime. The promise
  // is shared, because the coroutine may still hold it when this call has given up waiting.
  std::expected<Value, std::string> retitle(const std::string& url, const std::string& title) {
    auto promise = std::make_shared<std::promise<std::expected<Value, std::string>>>();
    auto result = promise->get_future();
    runtime_->spawn([url, title, promise]() -> net::Task {
      promise->set_value(co_await run(url, title));
    });
    if (result.wait_for(60s) != std::future_status::ready) return std::unexpected("the client did not finish");
    return result.get();
  }

 private:
  // Reads the first content item only. A missing, empty or non-text content gives an empty string,
  // which the caller then reports as not being JSON.
  static std::string text_of(const Value& result) {
    const Value* content = result.find("content");
    if (content == nullptr || !content->is_array() || content->items().empty()) return {};
    const Value* text = content->items().front().find("text");
    return text != nullptr && text->is_string() ? text->as_string() : std::string();
  }
  // Calls one tool and unwraps its answer, whose text is itself a JSON document. Three things
  // count as failure: the request failing, the tool answering with isError, and text that does not
  // parse. `json` must be valid JSON, since its parse result is used unchecked.
  static net::Awaitable<std::expected<Value, std::string>> call(std::shared_ptr<::mcp::Client> client,
                                                                std::string json) {
    auto got = co_await client->request("tools/call", *json_text::parse(json));
    if (!got) co_return std::unexpected(got.error().text());
    if (const Value* error = got->find("isError"); error && error->is_bool() && error->as_bool())
      co_return std::unexpected(text_of(*got));
    auto parsed = json_text::parse(text_of(*got));
    if (!parsed) co_return std::unexpected("not JSON: " + text_of(*got));
    co_return std::move(*parsed);
  }
  // read_slides, the first slide's blocks, edit_text of its title.
  static net::Awaitable<std::expected<Value, std::string>> run(std::string url, std::string title) {
    auto transport = ::mcp::http_transport(url);
    if (!transport) co_return std::unexpected("no transport: " + transport.error());
    auto client = co_await ::mcp::Client::connect(*transport);
    if (!client) co_return std::unexpected(client.error());
    auto outline = co_await call(*client, R"({"name":"read_slides"})");
    if (!outline) co_return outline;
    // The client knows nothing of the deck beforehand. It learns the title and slide id from the
    // outline, then asks for that slide alone to find the block to edit.
    const Value* slides = outline->find("slides");
    if (slides == nullptr || !slides->is_array() || slides->items().empty())
      co_return std::unexpected("no slides: " + json_text::write(*outline));
    const Value& first = slides->items().front();
    const Value* title_value = first.find("title");
    const Value* slide_id = first.find("slide_id");
    if (title_value == nullptr || !title_value->is_string() || slide_id == nullptr)
      co_return std::unexpected("no first slide: " + json_text::write(*outline));
    const std::string old_title = title_value->as_string();
    auto slide_view = co_await call(
        *client, R"({"name":"read_slides","arguments":{"slide_id":)" + json_text::write(*slide_id) + "}}");
    if (!slide_view) co_return slide_view;
    // The first block whose text contains the title wins. Its id is kept as written JSON, so a
    // string id still has its quotes when it is put into the next request.
    std::optional<std::string> block;
    if (const Value* blocks = slide_view->find("blocks"); blocks != nullptr && blocks->is_array())
      for (const Value& b : blocks->items()) {
        const Value* text = b.find("text");
        const Value* id = b.find("block_id");
        if (!block && id != nullptr && text != nullptr && text->is_string() &&
            text->as_string().find(old_title) != std::string::npos)
          block = json_text::write(*id);
      }
    if (!block) co_return std::unexpected("no block holds the title: " + json_text::write(*slide_view));
    // Both titles go into the JSON unescaped, so neither may hold a quote or a backslash;
    // "Quarterly review" and "Retitled by MCP" hold none.
    co_return co_await call(*client, R"({"name":"edit_text","arguments":{"block_id":)" + *block +
                                         R"(,"old_text":")" + old_title + R"(","new_text":")" + title + R"("}})");
  }

  // Lives as long as the Outside object. The temporary used in the test therefore keeps its
  // runtime until retitle has returned.
  std::unique_ptr<net::Runtime> runtime_;
};

class AgentAccountScript : public program_test::ScriptedProgram {};

// Two sides run at once: the program plays its script on a background thread, while this thread
// watches the clipboard and acts as the outside client. The files left behind are examined after
// both are done.
TEST_F(AgentAccountScript, SignInByCodeThenAnOutsideClientEditsThroughTheCopiedEndpoint) {
  if (stopped()) return;
  // A missing tool fails the test under CI but only skips it on a developer's machine.
  for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon", "xclip"}) {
    if (on_path(tool)) continue;
    if (test_support::under_ci()) FAIL() << tool << " is needed";
    GTEST_SKIP() << "no " << tool;
  }
  auto started = FakeCloud::start({tsr_cloud_client::cloud::testing::test_seed()});
  ASSERT_TRUE(started.has_value()) << started.error();
  std::unique_ptr<FakeCloud> fake = std::move(*started);
  fake->expect_email("ada@example.com", "123456");
  // Gives the signed-in page a valid, empty set of capabilities. Other requests return nullopt, so
  // this route leaves them alone.
  fake->route([](const auto& r) -> std::optional<net::testing::HttpReply> {
    if (!r.target.starts_with("/v1/operations/generate_image/capabilities")) return std::nullopt;
    return net::testing::HttpReply::json(200, R"({"revision":"r1","efforts":[]})");
  });

  // The keyring's home lies outside the run's folder: its sockets are no
  // files to keep.
  const fs::path home = fs::path(::testing::TempDir()) / ("tsr-account-home-" + std::to_string(::getpid()));
  // The process id keeps runs side by side apart, and clearing the folder first removes what an
  // earlier process with the same id may have left. The runtime folder is open to its owner alone,
  // as XDG_RUNTIME_DIR is required to be.
  fs::remove_all(home);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  // The heading becomes the title that the outside client looks up and replaces.
  std::ofstream(folder / "deck.md") << "# Quarterly review\n\nNumbers first.\n";
  // Home, the XDG folders and the session bus are all cut off from the user's own, so the test
  // neither reads nor alters a real keyring. The settings file goes to the run's folder instead,
  // where it is searched for secrets at the end.
  const std::string env =
      "env -u DBUS_SESSION_BUS_ADDRESS HOME=" + quoted(home.string()) +
      " XDG_DATA_HOME=" + quoted((home / ".local/share").string()) +
      " XDG_CONFIG_HOME=" + quoted((home / ".config").string()) +
      " XDG_CACHE_HOME=" + quoted((home / ".cache").string()) +
      " XDG_RUNTIME_DIR=" + quoted((home / "run").string()) +
      " TESSARINE_SETTINGS=" + quoted((folder / "settings.json").string()) +
      " TESSARINE_CLOUD_URL=" + quoted(fake->cloud_url()) + " TESSARINE_SUPABASE_URL=" + quoted(fake->auth_url()) +
      " TESSARINE_SUPABASE_PUBLISHABLE_KEY=" + quoted(fake->publishable_key()) +
      " TESSARINE_CLOUD_SIGNING_SEED=" +
      quoted(tsr_cloud_client::testing::seed_text(tsr_cloud_client::cloud::testing::test_seed()));
  // The keyring's own password is the test's; the program runs inside the
  // session the keyring serves.
  const std::string inner =
      "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90; exec \"$0\" \"$@\"";
  // The script takes two dumps: one after the key is typed but before it is saved, for the
  // bullets, and one at the end for the new title. The last 20000 ms wait leaves the outside
  // client time to make its edit.
  const std::string script =
      R"([{"action":"settings"},{"wait":10},{"in_window":"Settings"},)"
      R"({"edit":{"key":"settings.tab","value":"account"}},{"wait":5},)"
      R"({"shot":{"name":"signed-out","window":"Settings"}},)"
      R"({"click":"tip:Address used to request the email"},{"type":"ada@example.com"},)"
      R"({"click":"tip:Code from your latest email"},{"type":"123456"},)"
      R"({"click":"Verify Code"},{"wait":5},)"
      R"({"expect":"ada@example.com"},{"expect":"Sign Out"},)"
      R"({"shot":{"name":"signed-in","window":"Settings"}},)"
      R"({"edit":{"key":"settings.tab","value":"models"}},{"wait":5},)"
      R"({"picker":"ai.default.provider"},{"wait":8},{"click":"OpenRouter"},{"wait":5},)"
      R"({"click":"tip:Paste a new OpenRouter API key, then select Save Key."},{"type":"sk-or-secret-42"},)"
      R"({"wait":3},{"shot":{"name":"key","window":"Settings"}},"dump",{"click":"Save Key"},{"wait":5},)"
      R"({"expect":"Key saved in the system credential store."},{"click":"MCP"},{"wait":3},)"
      R"({"click":"key:ai.default.mcp-enabled"},{"wait":10},{"expect":"http://127.0.0.1:"},)"
      R"({"click":"Copy MCP Endpoint"},{"wait":3},{"expect":"Streamable HTTP endpoint copied."},)"
      R"({"shot":{"name":"mcp","window":"Settings"}},)"
      R"({"wait_ms":20000},{"in_window":"main"},{"wait":5},{"expect_dump":"Retitled by MCP"},"dump"])";
  // With sh -c, the first word after the inner script becomes $0 and the others become $@. The
  // program's path thus lands in $0, its options in $@, and exec puts it in the shell's place. An
  // exit code of 90 means that the keyring did not unlock.
  const std::string command = "cd " + quoted(folder.string()) + " && " + env + " dbus-run-session -- /bin/sh -c " +
                              quoted(inner) + " " + std::string(TSR_TESSARINE_EXE) +
                              " --window-size 1280x800 --out " + quoted(folder.string()) + " --script " +
                              quoted(script) + " deck.md 2>" + quoted((folder / "stderr").string());

  // The lambda refers to `command` and the fixture, so both must last until program.get() below.
  auto program = std::async(std::launch::async, [&] { return run_program(command); });
  // The endpoint reaches the clipboard, where the outside client takes it.
  // The steps before the copy take a minute or more on a loaded machine, so
  // the watch lasts until the program ends (it waits 20 s after the copy).
  std::string url;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  // Ends on the endpoint, the end of the program or five minutes, whichever comes first. The 100
  // ms wait on the future also paces the clipboard polls.
  while (url.empty() && std::chrono::steady_clock::now() < give_up) {
    if (program.wait_for(100ms) == std::future_status::ready) break;
    const std::string held = test_support::run_with_display(xvfb->display(), "xclip -o -selection clipboard 2>/dev/null");
    // The clipboard may be empty or hold something else at first, so only text that begins like
    // the loopback endpoint is taken.
    if (held.starts_with("http://127.0.0.1:")) url = held;
  }
  // Begins as an error, so that a run in which no endpoint appeared fails below with a readable
  // reason.
  std::expected<Value, std::string> edited = std::unexpected("no endpoint on the clipboard");
  if (!url.empty()) edited = Outside().retitle(url, "Retitled by MCP");
  // Waits for the program to end, so the keyring, dumps and pictures are complete before they are
  // read.
  const ProgramRun run = program.get();
  // The session is stored in the keyring's file, never in the clear.
  std::string keyring;
  std::size_t keyrings = 0;
  std::error_code ec;
  // Gathers the bytes of every regular file it reaches under the private home, not just the
  // keyrings, so a secret written to a cache or config file would be found too. An error ends the
  // walk, and the count of .keyring files then shows whether one was reached.
  for (auto it = fs::recursive_directory_iterator(home, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    keyrings += it->path().extension() == ".keyring";
    keyring += program_test::read_file(it->path());
  }
  // Removed before the assertions, since a failing ASSERT returns at once and would leave the
  // folder behind.
  fs::remove_all(home);
  EXPECT_GE(keyrings, 1u);
  for (const char* secret : {"access-1", "refresh-1"}) EXPECT_EQ(keyring.find(secret), std::string::npos) << secret;
  expect_passed(run);
  ASSERT_FALSE(url.empty()) << read("stderr");
  EXPECT_NE(url.find("/mcp/"), std::string::npos);
  ASSERT_TRUE(edited.has_value()) << edited.error();
  const Value* outcome = edited->find("outcome");
  ASSERT_NE(outcome, nullptr) << json_text::write(*edited);
  EXPECT_EQ(outcome->as_string(), "changed");
  // One verification for one press of Verify Code, so the sign-in was neither repeated nor
  // retried.
  EXPECT_EQ(fake->count(tsr_cloud_client::testing::Side::Auth, "/auth/v1/verify"), 1u);

  // The dump holds the new title, the stderr and the settings no secret.
  std::string dump;
  // Joins both dumps, so the title and the bullets can be looked for in the same text.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".txt") dump += program_test::read_file(entry.path());
  EXPECT_NE(dump.find("slides \"Retitled by MCP"), std::string::npos);
  for (const std::string& file : {read("stderr"), read("settings.json"), dump}) {
    // Only the part from "/mcp/" on is searched for, so a leak shows even where the path appears
    // without host and port.
    EXPECT_EQ(file.find(url.substr(url.find("/mcp/"))), std::string::npos) << "the endpoint's path is its secret";
    EXPECT_EQ(file.find("sk-or-secret-42"), std::string::npos) << "nor the key";
  }
  EXPECT_EQ(keyring.find("sk-or-secret-42"), std::string::npos);
  // The key field shows a bullet per character.
  std::string bullets;
  // "sk-or-secret-42" has 15 characters. The quotes put around the bullets make the dump match
  // that number exactly, not a longer run.
  for (int i = 0; i < 15; ++i) bullets += "\u2022";
  EXPECT_NE(dump.find("\"" + bullets + "\""), std::string::npos);

  // The pages as drawn: the card's title and the account's address hold
  // ink on the surface; the signed-out page's code form does too.
  for (const char* name : {"signed-out.png", "signed-in.png", "mcp.png", "key.png"}) {
    const auto picture = shot(name);
    // An ASSERT, because the region below is given in fixed pixels that suit a picture of this
    // width.
    ASSERT_EQ(picture.width, 960) << name;
    const auto page = test_support::region(picture, 200, 20, 940, 200);
    // The darkest red value must be low and the average bright: a blank page fails the first
    // check, a dark or black one the second.
    EXPECT_LT(page.min[0], 120) << name << " " << page.describe();  // text ink
    EXPECT_GT(page.luminance(), 180) << name << " " << page.describe();  // on the light surface
  }
}

}  // namespace tessarine_account_script_tests
