// The agent preferences inside the preferences file: read as a record, an
// unreadable "ai" kept as stored until an agent setting changes.
#include <gtest/gtest.h>

#include "common/uuid.hpp"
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

// `text` with its one `from` replaced by `to`; fails the test when `from`
// is not there exactly once.
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Every kind of member set: an installed agent and its options, a custom
// command, the optional efforts and the image model.
tsr_agent::Preferences chosen() {
  namespace registry = tsr_agent::registry;
  tsr_agent::Preferences p;
  p.design_effort = tsr_agent::Effort::Max;
  p.image_model = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  p.provider = tsr_agent::Provider::Acp;
  p.acp_command = "agent --flag 'a b'";
  p.acp_registry_agents["gem"] = registry::InstalledAgent{
      "Gem", "1.2.0", std::nullopt,
      registry::InstalledLaunch{registry::InstalledLaunch::Npx{registry::Package{"gem@1.2.0", {"--acp"}, {{"K", "v"}}}}}};
  p.acp_registry_selection = "gem";
  p.acp_options["registry:gem@1.2.0"] = tsr_agent::acp::Options{"fast", "high"};
  p.mcp_enabled = true;
  p.script_effort = tsr_agent::Effort::Light;
  p.script_model = "m";
  return p;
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

namespace tessarine::settings {
namespace {

// A file this program wrote reads back to the same record and, when only
// another member changes, is written again with just that member's bytes
// changed.
TEST(SettingsAi, AStoredRecordRoundTripsByteForByte) {
  Prefs stored;
  stored.ai = chosen();
  const std::string file = stored.to_json();
  const Prefs read = Prefs::from_json(file);
  EXPECT_EQ(read.ai, chosen());
  EXPECT_FALSE(read.ai_unread);
  EXPECT_EQ(read.to_json(), file);

  Prefs vim = read;
  vim.vim = true;
  const Merged merged = merge_for_store(file, read, vim);
  ASSERT_TRUE(merged.text);
  EXPECT_EQ(*merged.text, replaced_once(file, "\"vim\": false", "\"vim\": true"));

  // A readable record in another form (keys out of order, some missing, one
  // this version does not know) is left as its value was.
  const std::string partial = R"({"ai":{"provider":"acp","future":[1],"acp_command":"x"},"vim":false})";
  const Prefs other = Prefs::from_json(partial);
  EXPECT_EQ(other.ai.acp_command, "x");
  EXPECT_FALSE(other.ai_unread);
  Prefs changed = other;
  changed.vim = true;
  const Merged kept = merge_for_store(partial, other, changed);
  ASSERT_TRUE(kept.text);
  EXPECT_EQ(ai_of(*kept.text), sorted(*json_text::parse(R"({"provider":"acp","future":[1],"acp_command":"x"})")));
}

// Each way "ai" fails to read: the defaults are in use, and the file keeps
// the member's bytes through other changes until an agent setting changes.
TEST(SettingsAi, AnUnreadableRecordIsWrittenAsStoredUntilChanged) {
  const char* const bad[] = {
      R"({"provider":"x"})",
      R"({"design_effort":null})",
      R"({"provider":"acp","provider":"acp"})",
      R"({"acp_registry_agents":{"a":{"name":"A","version":"1.0.0","launch":{"Npx":{"args":[],"package":"p"}}}}})",
      R"([1,2])",
      R"("ai")",
      R"(7)",
  };
  for (const char* ai : bad) {
    Prefs written;
    written.ai_unread = *json_text::parse(ai);
    const std::string file = written.to_json();
    const Prefs read = Prefs::from_json(file);
    EXPECT_EQ(read.ai, tsr_agent::Preferences{}) << ai;
    ASSERT_TRUE(read.ai_unread) << ai;
    EXPECT_EQ(read.to_json(), file) << ai;

    Prefs other = read;
    other.autocomplete = false;
    const Merged merged = merge_for_store(file, read, other);
    ASSERT_TRUE(merged.text) << ai;
    EXPECT_EQ(*merged.text, replaced_once(file, "\"autocomplete\": true", "\"autocomplete\": false")) << ai;

    Settings settings;
    settings.prefs = read;
    settings.ai_mut().script_model = "s";
    const Merged changed = merge_for_store(file, read, settings.prefs);
    ASSERT_TRUE(changed.text) << ai;
    EXPECT_EQ(keys_of(ai_of(*changed.text)), kThirteen) << ai;
    const Prefs after = Prefs::from_json(*changed.text);
    EXPECT_FALSE(after.ai_unread) << ai;
    EXPECT_EQ(after.ai.script_model, "s") << ai;
  }
}

}  // namespace
}  // namespace tessarine::settings
