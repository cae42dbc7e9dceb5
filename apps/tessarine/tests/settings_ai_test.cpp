// The agent preferences inside the preferences file: read as a record, an
// unreadable "ai" kept as stored until an agent setting changes.
#include <gtest/gtest.h>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tessarine/settings.hpp"

namespace tessarine::settings {
namespace {

std::vector<std::string> keys_of(const json_text::Value& object) {
  std::vector<std::string> keys;
  for (const auto& m : object.members()) keys.push_back(m.key);
  return keys;
}

const json_text::Value& ai_of(const std::string& text) {
  static json_text::Value root;
  root = *json_text::parse(text);
  return *root.find("ai");
}

const std::vector<std::string> kThirteen{
    "acp_command",  "acp_options",      "acp_registry_agents", "acp_registry_selection", "design_effort",
    "image_effort", "image_model",      "mcp_enabled",         "openrouter_model",       "provider",
    "script_effort", "script_model",    "vector_effort"};

TEST(SettingsAi, ReadsTheRecordAndWritesItsThirteenKeys) {
  for (const char* text : {R"({"version":1})", R"({"ai":{}})", R"({"ai":null})"}) {
    const Prefs p = Prefs::from_json(text);
    EXPECT_EQ(p.ai, tsr_agent::Preferences{}) << text;
    EXPECT_FALSE(p.ai_unread) << text;
    EXPECT_EQ(keys_of(ai_of(p.to_json())), kThirteen) << text;
  }
  const Prefs read = Prefs::from_json(R"({"ai":{"provider":"acp","mcp_enabled":true,"acp_command":"agent"}})");
  EXPECT_EQ(read.ai.provider, tsr_agent::Provider::Acp);
  EXPECT_TRUE(read.ai.mcp_enabled);
  EXPECT_EQ(read.ai.acp_command, "agent");
  EXPECT_EQ(Prefs::from_json(read.to_json()), read);
}

TEST(SettingsAi, AnUnreadableRecordIsKeptUntilAnAgentSettingChanges) {
  const std::string file = R"({"ai":{"mcp_enabled":true,"provider":"x"},"version":1,"vim":false})";
  const Prefs base = Prefs::from_json(file);
  EXPECT_EQ(base.ai, tsr_agent::Preferences{}) << "the defaults are in use";
  ASSERT_TRUE(base.ai_unread);
  const json_text::Value stored = *json_text::parse(R"({"mcp_enabled":true,"provider":"x"})");

  Prefs vim = base;
  vim.vim = true;
  const Merged kept = merge_for_store(file, base, vim);
  ASSERT_TRUE(kept.text);
  EXPECT_EQ(ai_of(*kept.text), stored);
  EXPECT_TRUE(Prefs::from_json(*kept.text).vim);
  // Written whole (no file yet), the stored member is still what is written.
  EXPECT_EQ(ai_of(*merge_for_store(std::nullopt, base, vim).text), stored);

  Settings settings;
  settings.prefs = base;
  settings.ai_mut().provider = tsr_agent::Provider::OpenRouter;
  EXPECT_FALSE(settings.prefs.ai_unread);
  const Merged changed = merge_for_store(file, base, settings.prefs);
  ASSERT_TRUE(changed.text);
  const auto& ai = ai_of(*changed.text);
  EXPECT_EQ(keys_of(ai), kThirteen);
  EXPECT_EQ(ai.find("provider")->as_string(), "open_router");
  EXPECT_FALSE(ai.find("mcp_enabled")->as_bool()) << "no field of the unreadable record survives";
}

}  // namespace
}  // namespace tessarine::settings
