// The ACP agent section and the ACP model controls in a world with the
// agent plugin: browsing a loopback HTTPS registry of ours, reviewing and
// installing an agent (the test agent served as a native download),
// links, and the model discovery against the ACP test agent with its chips
// and the "Model choices" line.
// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "../src/sha256.hpp"
#include "agent_panel_rig.hpp"
#include "ecs/ecs.hpp"
#include "net/testing/http_server.hpp"
#include "net/tls.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/registry.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_agent/registry_ui.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/popover.hpp"
#include "test_support/paths.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace {

namespace fs = std::filesystem;
namespace rui = tsr_agent::registry_ui;
namespace ui_jobs = tessarine::agent::registry::ui;
namespace session = tessarine::agent::session;
namespace doc = tsr_document_session::document;
namespace tokens = tsr_design::tokens;
using namespace std::chrono_literals;
using nlohmann::json;
using net::testing::HttpReply;
using net::testing::HttpRequest;
using net::testing::HttpServer;
using net::testing::TestCa;
using R = rui::Request;
namespace spec = tsr_design::form::spec;

const fs::path kAgent = TSR_ACP_TEST_AGENT;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string sha256_hex(const std::string& bytes) {
  tessarine::Sha256 sum;
  sum.update(bytes.data(), bytes.size());
  return sum.hex();
}

// The panel tests' world, with the settings, the section on a page of its
// own and the jobs pointed at the test's folders.
struct SectionRig : agent_panel_test::Rig {
  ecs::Entity section{};
  std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
  ecs::MessageCursor<tsr_design::popover::OpenPicker> pickers;
  fs::path agents;
  SectionRig() {
    app.add_message<tsr_design::popover::OpenPicker>();
    world().insert_resource(tessarine::settings::Settings{});
    section = world().spawn(ui::Node{});
    rui::mount(world(), section);
    static int count = 0;
    agents = fs::temp_directory_path() / ("tessarine-registry-ui-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(count++));
    auto& jobs = world().resource_mut<ui_jobs::Jobs>()->get();
    jobs.agents = [dir = agents]() -> std::expected<fs::path, std::string> { return dir; };
    jobs.open_url = [list = opened](std::string_view url) -> std::expected<void, std::string> {
      list->emplace_back(url);
      return {};
    };
    settle(3);
  }
  ~SectionRig() {
    std::error_code ec;
    fs::remove_all(agents, ec);
  }
  // Frames until `done` holds, at most about 30 s.
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 1500; ++i) {
      app.update();
      if (done()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  tsr_agent::Preferences& ai() { return world().resource_mut<tessarine::settings::Settings>()->get().ai_mut(); }
  const tsr_agent::Preferences& prefs() { return world().get_resource<tessarine::settings::Settings>()->ai(); }
  const rui::Browser& browser() { return *world().get_resource<rui::Browser>(); }
  void send(R request) { world().write_message(std::move(request)); }
  template <class C>
  ecs::Entity only() {
    const auto* storage = world().storage_if<C>();
    return storage && !storage->entities.empty() ? storage->entities.front() : ecs::Entity{};
  }
  bool shown(ecs::Entity e) {
    for (std::optional<ecs::Entity> at = e; at; at = world().parent(*at))
      if (const auto* n = world().get<ui::Node>(*at); n && n->display == ui::Display::None) return false;
    return true;
  }
  std::vector<std::string> texts(ecs::Entity e) {
    std::vector<std::string> out;
    if (const auto* n = world().get<ui::Node>(e); n && n->display == ui::Display::None) return out;
    if (const auto* t = world().get<ui::Text>(e)) out.push_back(t->text);
    for (const ecs::Entity c : world().children(e))
      for (auto& s : texts(c)) out.push_back(std::move(s));
    return out;
  }
  bool disabled(ecs::Entity e) {
    const auto* d = world().get<tokens::Disabled>(e);
    return d && d->value;
  }
  // The browse button laid out, as a shown page has it.
  ecs::Entity browse_button() {
    const ecs::Entity b = only<rui::BrowseButton>();
    ui::ComputedNode computed;
    computed.size = {160, 28};
    world().insert(b, computed);
    return b;
  }
  std::vector<tsr_design::popover::OpenPicker> opened_pickers() {
    std::vector<tsr_design::popover::OpenPicker> out;
    if (const auto* q = world().messages<tsr_design::popover::OpenPicker>())
      pickers.read(*q, [&](const tsr_design::popover::OpenPicker& p) { out.push_back(p); });
    return out;
  }
};

// A loopback HTTPS registry whose root the rig trusts; "gem" is the test
// agent as a native download.
class RegistryRig : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ca = TestCa::create();
    ASSERT_TRUE(ca.has_value()) << ca.error();
    ca_ = std::make_unique<TestCa>(std::move(*ca));
    auto trust = net::tls::ClientConfig::with_test_root(ca_->ca_pem);
    ASSERT_TRUE(trust.has_value()) << trust.error();
    agent_bytes_ = read_file(kAgent);
    ASSERT_FALSE(agent_bytes_.empty()) << kAgent;
    auto server = HttpServer::start({.tls = ca_.get()}, [this](const HttpRequest& r) {
      const std::lock_guard guard(mutex_);
      if (r.target == "/registry.json") return index_reply_;
      if (r.target == "/gem-agent") {
        HttpReply reply;
        reply.body = agent_bytes_;
        return reply;
      }
      HttpReply missing;
      missing.status = 404;
      return missing;
    });
    ASSERT_TRUE(server.has_value()) << server.error();
    server_ = std::move(*server);
    index_reply_ = HttpReply::json(200, index_text());
    auto& jobs = rig_.world().resource_mut<ui_jobs::Jobs>()->get();
    jobs.install.network = {server_->url() + "registry.json", *trust};
    jobs.install.timeouts.probe_initialize = 20s;
  }
  std::string index_text() const {
    json gem = {{"id", "gem"},
                {"name", "Gem"},
                {"version", "1.4.2"},
                {"description", "A gem of an agent."},
                {"website", "https://gem.example.com"},
                {"distribution",
                 {{"binary",
                   {{"linux-x86_64",
                     {{"archive", server_->url() + "gem-agent"}, {"sha256", sha256_hex(agent_bytes_)},
                      {"cmd", "acp-test-agent"}}}}}}}};
    json ace = {{"id", "ace"}, {"name", "Ace"}, {"version", "0.1.0"}, {"description", ""},
                {"distribution", {{"npx", {{"package", "@ace/agent"}}}}}};
    return json{{"version", "1.0.0"}, {"agents", json::array({gem, ace})}}.dump();
  }
  std::size_t requests_for(std::string_view target) const {
    std::size_t n = 0;
    for (const auto& r : server_->requests()) n += r.target == target ? 1 : 0;
    return n;
  }

  SectionRig rig_;
  std::unique_ptr<TestCa> ca_;
  std::unique_ptr<HttpServer> server_;
  std::string agent_bytes_;
  std::mutex mutex_;
  HttpReply index_reply_;
};

TEST_F(RegistryRig, BrowseLoadsOnceThenOpensThePickerAtOnce) {
  const ecs::Entity button = rig_.browse_button();
  rig_.send(R{R::Browse{button}});
  rig_.settle(1);
  EXPECT_EQ(rig_.browser().status, "Loading ACP Registry…");
  EXPECT_TRUE(rig_.disabled(button));
  EXPECT_EQ(rig_.texts(rig_.only<rui::Review>()), (std::vector<std::string>{"Loading ACP Registry…"}));
  // Clicks while loading are ignored.
  rig_.send(R{R::Browse{button}});
  ASSERT_TRUE(rig_.until([&] { return !rig_.browser().pending; }));
  rig_.settle(1);
  EXPECT_EQ(rig_.browser().status, "");
  EXPECT_FALSE(rig_.disabled(button));
  auto pickers = rig_.opened_pickers();
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_EQ(pickers[0].field.as_str(), "ai.acp.registry");
  EXPECT_EQ(pickers[0].anchor, button);
  ASSERT_EQ(pickers[0].groups.size(), 1u);
  ASSERT_EQ(pickers[0].groups[0].choices.size(), 2u);
  EXPECT_EQ(pickers[0].groups[0].choices[0].label, "Ace");  // sorted by name
  EXPECT_EQ(pickers[0].groups[0].choices[1].subtitle, "1.4.2");
  EXPECT_EQ(requests_for("/registry.json"), 1u);

  rig_.send(R{R::Browse{button}});
  rig_.settle(1);
  EXPECT_EQ(rig_.opened_pickers().size(), 1u);
  EXPECT_FALSE(rig_.browser().pending);
  EXPECT_EQ(requests_for("/registry.json"), 1u) << "the second browse downloads nothing";
}

TEST_F(RegistryRig, AFailedLoadSaysWhyAndALaterClickTriesAgain) {
  {
    const std::lock_guard guard(mutex_);
    index_reply_ = HttpReply{};
    index_reply_.status = 503;
  }
  const ecs::Entity button = rig_.browse_button();
  rig_.send(R{R::Browse{button}});
  ASSERT_TRUE(rig_.until([&] { return !rig_.browser().pending; }));
  rig_.settle(1);
  EXPECT_TRUE(rig_.browser().status.starts_with("Could not load the ACP Registry. ")) << rig_.browser().status;
  EXPECT_GT(rig_.browser().status.size(), std::string_view("Could not load the ACP Registry. ").size());
  EXPECT_FALSE(rig_.disabled(button));
  EXPECT_TRUE(rig_.opened_pickers().empty());
  {
    const std::lock_guard guard(mutex_);
    index_reply_ = HttpReply::json(200, index_text());
  }
  rig_.send(R{R::Browse{button}});
  ASSERT_TRUE(rig_.until([&] { return !rig_.browser().pending; }));
  rig_.settle(1);
  EXPECT_EQ(rig_.browser().status, "");
  EXPECT_EQ(rig_.opened_pickers().size(), 1u);
}

TEST_F(RegistryRig, ReviewInstallAndUseTheInstalledAgent) {
  const ecs::Entity button = rig_.browse_button();
  rig_.send(R{R::Browse{button}});
  ASSERT_TRUE(rig_.until([&] { return !rig_.browser().pending; }));
  rig_.send(R{R::Review{"gem"}});
  rig_.settle(1);
  const ecs::Entity area = rig_.only<rui::Review>();
  auto shown = rig_.texts(area);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "Gem  ·  1.4.2");

  // An install for another id than the reviewed one does nothing.
  rig_.send(R{R::Install{"ace"}});
  rig_.settle(1);
  EXPECT_FALSE(rig_.browser().pending);

  rig_.send(R{R::Install{"gem"}});
  rig_.settle(1);
  EXPECT_EQ(rig_.browser().status, "Installing Gem…");
  EXPECT_TRUE(rig_.disabled(button));
  // While busy, a review of another entry is ignored.
  rig_.send(R{R::Review{"ace"}});
  rig_.settle(1);
  EXPECT_EQ(rig_.browser().review, "gem");
  ASSERT_TRUE(rig_.until([&] { return !rig_.browser().pending; }));
  rig_.settle(2);
  EXPECT_EQ(rig_.browser().status, "Gem is ready. If it asks you to sign in, open Agent Setup.");
  EXPECT_FALSE(rig_.browser().review);
  ASSERT_EQ(rig_.prefs().acp_registry_agents.count("gem"), 1u);
  EXPECT_EQ(rig_.prefs().acp_registry_selection, "gem");
  EXPECT_EQ(rig_.prefs().acp_registry_agents.at("gem").version, "1.4.2");
  EXPECT_TRUE(rig_.shown(rig_.only<rui::ActiveAgent>()));
  const auto active = rig_.texts(rig_.only<rui::ActiveAgent>());
  EXPECT_NE(std::find(active.begin(), active.end(), "Active agent"), active.end());
  EXPECT_FALSE(rig_.shown(rig_.only<rui::CustomForm>()));
  EXPECT_TRUE(rig_.shown(rig_.only<rui::SetupButton>())) << "the agent has a website";
  const auto* picks = rig_.world().get_resource<tsr_agent::settings::SettingsView>();
  ASSERT_NE(picks, nullptr);
  const auto choices = rui::agent_choices(picks->preferences);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].label, "Custom command");
  EXPECT_EQ(choices[1].label, "Gem");

  // "Custom command", then the same version again: it is only selected.
  rig_.send(R{R::Custom{}});
  rig_.settle(1);
  EXPECT_FALSE(rig_.prefs().acp_registry_selection);
  EXPECT_TRUE(rig_.shown(rig_.only<rui::CustomForm>()));
  const std::size_t downloads = requests_for("/gem-agent");
  rig_.send(R{R::Review{"gem"}});
  rig_.settle(1);
  EXPECT_EQ(rig_.texts(area).at(0), "Gem  ·  1.4.2");
  rig_.send(R{R::Install{"gem"}});
  rig_.settle(1);
  EXPECT_FALSE(rig_.browser().pending);
  EXPECT_EQ(rig_.browser().status, "");
  EXPECT_FALSE(rig_.browser().review);
  EXPECT_EQ(rig_.prefs().acp_registry_selection, "gem");
  EXPECT_EQ(requests_for("/gem-agent"), downloads);
}

TEST_F(RegistryRig, OnlyHttpsLinksWithAHostAndNoUserOpen) {
  struct Case {
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {"https://gem.example.com/docs", true},
      {"http://gem.example.com/docs", false},
      {"https://", false},
      {"https://user@gem.example.com", false},
      {"https://user:secret@gem.example.com", false},
      {"gem.example.com", false},
  };
  for (const Case& c : cases) {
    rig_.opened->clear();
    rig_.send(R{R::OpenUrl{c.url}});
    rig_.settle(1);
    EXPECT_EQ(rig_.opened->size(), c.opens ? 1u : 0u) << c.url;
  }
  // A browser that cannot be opened says so.
  rig_.world().resource_mut<ui_jobs::Jobs>()->get().open_url = [](std::string_view) -> std::expected<void, std::string> {
    return std::unexpected(std::string("Could not open your browser"));
  };
  rig_.send(R{R::OpenUrl{"https://gem.example.com"}});
  rig_.settle(1);
  EXPECT_EQ(rig_.browser().status, "Could not open your browser");
}

// ---- Model controls against the test agent

struct Models : SectionRig {
  Models(std::string args, tsr_agent::Provider provider = tsr_agent::Provider::Acp,
         std::chrono::milliseconds limit = 30s) {
    world().resource_mut<ui_jobs::Jobs>()->get().discovery.discover = limit;
    world().insert_resource(tessarine::inspector::panel::DockMode{tessarine::inspector::panel::DockMode::Agent});
    if (!world().get_resource<tessarine::layout::Chrome>()) world().insert_resource(tessarine::layout::Chrome{});
    auto& p = ai();
    p.provider = provider;
    p.acp_command = kAgent.string() + (args.empty() ? "" : " " + args);
    settle();
  }
  std::string status() {
    const auto t = texts(only<rui::RefreshStatus>());
    return t.empty() ? "?" : t.front();
  }
  ecs::Entity chip(std::string_view field) {
    for (const ecs::Entity e : tsr_agent::composer::marked<rui::AcpChip>(world()))
      if (world().get<rui::AcpChip>(e)->field == field) return e;
    return {};
  }
  std::string chip_text(std::string_view field) {
    const auto t = texts(chip(field));
    return t.empty() ? "" : t.front();
  }
  std::vector<std::string> menu(std::string_view field) {
    std::vector<std::string> out;
    for (const auto& item : tsr_agent::composer::chip_menu(world(), field)) out.push_back(item.label);
    return out;
  }
  void state_mode(tsr_agent::Mode mode) {
    world().resource_mut<session::State>()->get().active()->selection.set_mode(mode);
    settle(2);
  }
  bool discovered() {
    return until([&] { return status() != "Asking the agent for its models…"; });
  }
};

TEST(AcpModelControls, TwoModelsAndThreeEfforts) {
  Models m("--choices");
  EXPECT_EQ(m.status(), "Asking the agent for its models…");
  EXPECT_TRUE(m.shown(m.chip(rui::kModelField)));
  EXPECT_EQ(m.chip_text(rui::kModelField), "Loading models…");
  EXPECT_FALSE(m.shown(m.chip(rui::kEffortField)));
  ASSERT_TRUE(m.discovered());
  m.settle(1);
  EXPECT_EQ(m.status(), "2 models and 3 reasoning efforts, kept until you refresh them.");
  EXPECT_TRUE(m.shown(m.chip(rui::kModelField)));
  EXPECT_TRUE(m.shown(m.chip(rui::kEffortField)));
  EXPECT_EQ(m.chip_text(rui::kModelField), "Swift");
  EXPECT_EQ(m.chip_text(rui::kEffortField), "Medium");
  EXPECT_EQ(m.menu(rui::kModelField), (std::vector<std::string>{"Agent default · Swift", "Swift", "Deep"}));
  EXPECT_EQ(m.menu(rui::kEffortField), (std::vector<std::string>{"Agent default · Medium", "Low", "Medium", "High"}));

  // Outside design mode the chips hide; the cache keeps the answer.
  m.state_mode(tsr_agent::Mode::GenerateImage);
  EXPECT_FALSE(m.shown(m.chip(rui::kModelField)));
  EXPECT_FALSE(m.shown(m.chip(rui::kEffortField)));
  m.state_mode(tsr_agent::Mode::Design);
  EXPECT_TRUE(m.shown(m.chip(rui::kEffortField)));
  EXPECT_EQ(m.status(), "2 models and 3 reasoning efforts, kept until you refresh them.");

  // Picking a model asks again for that model; its menu's default still
  // names the agent's own model, and the effort starts from the default.
  m.world().write_message(spec::FormEdit{spec::FieldId(std::string(rui::kEffortField)),
                                         tsr_model::props::PropValue::text("high"), {}});
  m.settle(2);
  EXPECT_EQ(m.chip_text(rui::kEffortField), "High");
  m.world().write_message(spec::FormEdit{spec::FieldId(std::string(rui::kModelField)),
                                         tsr_model::props::PropValue::text("deep"), {}});
  m.settle(1);
  EXPECT_EQ(m.status(), "Asking the agent for its models…");
  ASSERT_TRUE(m.discovered());
  m.settle(1);
  EXPECT_EQ(m.chip_text(rui::kModelField), "Deep");
  EXPECT_EQ(m.chip_text(rui::kEffortField), "Medium");
  EXPECT_EQ(m.menu(rui::kModelField).at(0), "Agent default · Swift");

  // Another provider: nothing to ask; back again, the answers are kept.
  m.ai().provider = tsr_agent::Provider::Cloud;
  m.settle(2);
  EXPECT_EQ(m.status(), "Add an agent to see its models.");
  EXPECT_FALSE(m.shown(m.chip(rui::kModelField)));
  m.ai().provider = tsr_agent::Provider::Acp;
  m.settle(2);
  EXPECT_TRUE(m.shown(m.chip(rui::kModelField)));
  EXPECT_EQ(m.status(), "2 models and 3 reasoning efforts, kept until you refresh them.");

  // A refresh asks again.
  m.world().write_message(rui::ModelRequest{});
  m.settle(1);
  EXPECT_EQ(m.status(), "Asking the agent for its models…");
  ASSERT_TRUE(m.discovered());
  EXPECT_EQ(m.status(), "2 models and 3 reasoning efforts, kept until you refresh them.");
}

TEST(AcpModelControls, StatusLines) {
  struct Case {
    const char* name;
    std::string args;
    tsr_agent::Provider provider;
    std::string status;
    bool model_chip;
    std::string chip_text;
    std::chrono::milliseconds limit = 30s;
  };
  const Case cases[] = {
      {"not the ACP provider", "--choices", tsr_agent::Provider::Cloud, "Add an agent to see its models.", false, ""},
      {"no choices", "", tsr_agent::Provider::Acp, "This agent did not advertise any model or reasoning choices.",
       false, ""},
      {"no answer in time", "--no-session", tsr_agent::Provider::Acp,
       "The ACP agent did not return model options in time.", true, "Models unavailable", 1500ms},
  };
  for (const Case& c : cases) {
    Models m(c.args, c.provider, c.limit);
    if (c.provider == tsr_agent::Provider::Acp) {
      ASSERT_TRUE(m.discovered()) << c.name;
    }
    m.settle(1);
    EXPECT_EQ(m.status(), c.status) << c.name;
    EXPECT_EQ(m.shown(m.chip(rui::kModelField)), c.model_chip) << c.name;
    EXPECT_FALSE(m.shown(m.chip(rui::kEffortField))) << c.name;
    EXPECT_EQ(m.chip_text(rui::kModelField), c.chip_text) << c.name;
  }
}

}  // namespace
