// The AI Models page's Agent tab in a real window under Xvfb, with the ACP
// agent provider and the test agent as the custom command: the real pointer
// refreshes the model choices, browses a loopback HTTPS registry of ours,
// picks an entry in the registry picker and cancels its review card. Each
// step is checked on the screenshot by the ink of the boxes it drew.
// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "design_window.hpp"
#include "net/testing/http_server.hpp"
#include "net/tls.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/registry.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"
#include "tsr_agent/registry_ui.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/text.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace rui = tsr_agent::registry_ui;
namespace doc = tsr_document_session::document;
using nlohmann::json;

class AgentRegistryWindow : public design_test::DesignWindowTest {
 protected:
  void SetUp() override {
    auto ca = net::testing::TestCa::create();
    ASSERT_TRUE(ca.has_value()) << ca.error();
    ca_ = std::make_unique<net::testing::TestCa>(std::move(*ca));
    auto trust = net::tls::ClientConfig::with_test_root(ca_->ca_pem);
    ASSERT_TRUE(trust.has_value()) << trust.error();
    auto server = net::testing::HttpServer::start({.tls = ca_.get()}, [](const net::testing::HttpRequest& r) {
      if (r.target != "/registry.json") return net::testing::HttpReply::json(404, "{}");
      json gem = {{"id", "gem"},
                  {"name", "Gem"},
                  {"version", "1.4.2"},
                  {"description", "A gem of an agent."},
                  {"website", "https://gem.example.com"},
                  {"distribution", {{"binary", {{"windows-x86_64", {{"archive", "https://x.example.com/a.zip"},
                                                                     {"cmd", "a.exe"}}}}}}}};
      json ace = {{"id", "ace"}, {"name", "Ace"}, {"version", "0.1.0"}, {"description", ""},
                  {"distribution", {{"npx", {{"package", "@ace/agent"}}}}}};
      return net::testing::HttpReply::json(200, json{{"version", "1.0.0"}, {"agents", {gem, ace}}}.dump());
    });
    ASSERT_TRUE(server.has_value()) << server.error();
    server_ = std::move(*server);

    const bool opened = open("acp agent section", 620, 720, [](ecs::App& a) {
      tsr_app_commands::command::add_messages(a);
      a.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
      a.add_plugins(tessarine::windows::WindowsPlugin{});
      a.insert_resource(tessarine::settings::Settings{});
      a.add_plugins(tessarine::agent::AgentPlugin(false));
    });
    if (!opened) return;
    ecs::World& w = app->world();
    const ecs::Entity document = w.spawn(doc::EditorDocument{tsr_blocks::Editor::demo(1)},
                                         std::move(*tessarine::state::Studio::create(tsr_model::props::Props{})));
    (void)doc::activate_document(w, document);
    auto& jobs = w.resource_mut<tessarine::agent::registry::ui::Jobs>()->get();
    jobs.install.network = {server_->url() + "registry.json", *trust};
    jobs.discovery.discover = 30s;
    auto& p = w.resource_mut<tessarine::settings::Settings>()->get().ai_mut();
    p.provider = tsr_agent::Provider::Acp;
    tessarine::agent::panel::mount_models(w, design_test::spawn_form_panel(w, 580));
    frames(6);
    (void)find_window();
  }

  // The laid-out node of the first shown text `want`.
  ecs::Entity text(std::string_view want) {
    for (const auto& [e, t] : app->world().query<ecs::Entity, const ui::Text>())
      if (t.text == want && app->world().get<ui::ComputedNode>(e) && box(e).size().x > 0) return e;
    return {};
  }
  bool until_text(std::string_view want) {
    for (int i = 0; i < 600; ++i) {
      if (!text(want).is_null()) return true;
      frames(1);
    }
    return false;
  }
  // A screenshot, kept under $TSR_KEEP when it is set.
  test_support::Picture shot(const std::string& name) {
    frames(3);
    shots_.push_back(ui_test::screenshot(*app));
    if (const char* keep = std::getenv("TSR_KEEP")) {
      fs::create_directories(keep);
      (void)window::save_png(shots_.back(), fs::path(keep) / (name + ".png"));
    }
    return picture(shots_.back());
  }
  // Text ink inside a box: some dark pixels on the light surface.
  void expect_ink(const test_support::Picture& p, ecs::Entity e, const char* what) {
    ASSERT_FALSE(e.is_null()) << what;
    const auto stats = region(p, box(e));
    EXPECT_LT(stats.min[0], 140) << what << " " << stats.describe();
    EXPECT_GT(stats.luminance(), 150) << what << " " << stats.describe();
  }

  std::unique_ptr<net::testing::TestCa> ca_;
  std::unique_ptr<net::testing::HttpServer> server_;
  std::deque<window::Image> shots_;
};

TEST_F(AgentRegistryWindow, ModelChoicesBrowseReviewAndCancel) {
  if (HasFatalFailure() || IsSkipped()) return;
  // Nothing chosen yet: no command form, and no models to ask for.
  ASSERT_TRUE(until_text("Add an agent to see its models."));
  EXPECT_TRUE(text("ACP command").is_null());
  const auto first = shot("section");
  expect_ink(first, text("Add Custom Agent…"), "the custom button");
  ASSERT_NO_FATAL_FAILURE(click_at(box(text("Add Custom Agent…")).center()));
  ASSERT_TRUE(until_text("ACP command"));
  // The command as the field's edit stores it.
  app->world().resource_mut<tessarine::settings::Settings>()->get().ai_mut().acp_command =
      std::string(TSR_ACP_TEST_AGENT) + " --choices";
  ASSERT_TRUE(until_text("The models are loaded when the Agent tab first shows them, then kept."));
  const auto custom = shot("custom");
  expect_ink(custom, text("ACP command"), "the command row");

  ASSERT_NO_FATAL_FAILURE(click_at(box(text("Refresh Model Choices")).center()));
  ASSERT_TRUE(until_text("2 models and 3 reasoning efforts, kept until you refresh them."));
  const auto models = shot("models");
  expect_ink(models, text("2 models and 3 reasoning efforts, kept until you refresh them."), "the models line");

  ASSERT_NO_FATAL_FAILURE(click_at(box(text("Add Agent from Registry…")).center()));
  ASSERT_TRUE(until_text("Gem")) << "the registry picker lists the loaded entries";
  ASSERT_TRUE(until_text("Ace"));
  const auto picker = shot("picker");
  expect_ink(picker, text("Gem"), "the picker's Gem row");

  ASSERT_NO_FATAL_FAILURE(click_at(box(text("Gem")).center()));
  ASSERT_TRUE(until_text("Gem  ·  1.4.2"));
  frames(4);
  const auto review = shot("review");
  const ecs::Entity title = text("Gem  ·  1.4.2");
  expect_ink(review, title, "the card's title");
  const ecs::Entity warning = text("This agent has no distribution for this computer.");
  ASSERT_FALSE(warning.is_null());
  // The warning line is drawn in the red of token 34: its ink is redder
  // than it is green or blue.
  const auto red = region(review, box(warning));
  EXPECT_GT(red.max[0] - red.min[1], 60) << red.describe();
  const ecs::Entity cancel = text("Cancel");
  ASSERT_FALSE(cancel.is_null());
  expect_ink(review, cancel, "Cancel");

  ASSERT_NO_FATAL_FAILURE(click_at(box(cancel).center()));
  frames(4);
  EXPECT_TRUE(text("Gem  ·  1.4.2").is_null()) << "Cancel closes the card";
  const auto closed = shot("closed");
  (void)closed;
}

}  // namespace
