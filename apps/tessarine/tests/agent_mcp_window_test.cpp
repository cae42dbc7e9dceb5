// The MCP settings section in a real window under Xvfb, mounted on a panel
// as the AI settings will mount it: with the server on, the real pointer
// presses "Copy MCP Endpoint", another program reads the URL from the X11
// clipboard, and the status line says it was copied.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "design_window.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/mcp/server.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/text.hpp"
#include "window/clipboard.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
namespace mcp = tessarine::agent::mcp;
namespace doc = tsr_document_session::document;

class AgentMcpSettingsWindow : public design_test::DesignWindowTest {
 protected:
  void SetUp() override {
    if (!test_support::require_tool("xclip")) return;
    const bool opened = open("mcp settings", 480, 240, [](ecs::App& a) {
      tsr_app_commands::command::add_messages(a);
      a.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
      a.add_plugins(tessarine::windows::WindowsPlugin{});
      a.insert_resource(tessarine::settings::Settings{});
      a.add_plugins(tessarine::agent::AgentPlugin(false));
    });
    if (!opened) return;
    ecs::World& w = app->world();
    if (!w.get_resource<window::Clipboard>()) {
      if (test_support::under_ci()) FAIL() << "no system clipboard";
      GTEST_SKIP() << "no system clipboard";
    }
    const ecs::Entity document = w.spawn(doc::EditorDocument{tsr_blocks::Editor::demo(1)},
                                         std::move(*tessarine::state::Studio::create(tsr_model::props::Props{})));
    (void)doc::activate_document(w, document);
    (void)mcp::mount_settings(w, design_test::spawn_form_panel(w, 440), "ai.default.mcp-enabled");
    frames(5);
    if (!find_window()) return;
    for (const ecs::Entity e : w.storage_if<mcp::Endpoint>()->entities) {
      if (w.get<ui::Text>(e)) status = e;
      if (w.get<tsr_design::tokens::Disabled>(e)) copy = e;
    }
    ASSERT_TRUE(w.is_alive(status));
    ASSERT_TRUE(w.is_alive(copy));
  }
  void TearDown() override {
    if (app) switch_to(false);
    DesignWindowTest::TearDown();
  }
  void switch_to(bool on) {
    app->world().resource_mut<tessarine::settings::Settings>()->get().ai_mut().mcp_enabled = on;
    frames(3);
  }
  std::string shown() { return app->world().get<ui::Text>(status)->text; }
  // What another program pastes, read while the window answers it.
  std::string pasted() {
    auto out = std::async(std::launch::async, [&] {
      return test_support::run_with_display(xvfb.display(), "timeout 10 xclip -o -selection clipboard");
    });
    while (out.wait_for(10ms) != std::future_status::ready) frames(1);
    return out.get();
  }

  ecs::Entity status{}, copy{};
};

TEST_F(AgentMcpSettingsWindow, APressOfCopyPutsTheEndpointOnTheClipboardAndSaysSo) {
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(app->world().get<tsr_design::tokens::Disabled>(copy)->value) << "off: nothing to copy";
  // A press while the server is off copies nothing.
  ASSERT_NO_FATAL_FAILURE(click_at(box(copy).center()));
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(pasted().find("/mcp/"), std::string::npos);

  switch_to(true);
  const std::string url = app->world().get_resource<mcp::Server>()->endpoint;
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  ASSERT_FALSE(app->world().get<tsr_design::tokens::Disabled>(copy)->value);
  EXPECT_EQ(shown(), url);
  const auto before = ui_test::screenshot(*app);

  ASSERT_NO_FATAL_FAILURE(click_at(box(copy).center()));
  EXPECT_EQ(shown(), mcp::kCopied);
  EXPECT_EQ(pasted(), url);
  // The status line's box holds the shorter sentence in place of the URL:
  // its ink ends further left.
  frames(2);
  const auto after = ui_test::screenshot(*app);
  const ui::Rect line = box(status);
  const ui::Rect tail{{line.min.x + 250, line.min.y}, {line.max.x, line.max.y}};
  EXPECT_LT(region(picture(before), tail).min[0], 150) << "the URL reaches past 250 px";
  EXPECT_GT(region(picture(after), tail).min[0], 200) << "the copied sentence ends before it";
}

}  // namespace
