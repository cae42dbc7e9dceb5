// Measuring and slimming the conversation history, and the request profiles.
#include "tsr_agent/history.hpp"

#include <gtest/gtest.h>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace {

using namespace tsr_agent::history;
using json_text::Value;
using tsr_cloud_client::Effort;

std::vector<Value> messages(std::string_view array_text) {
  auto v = json_text::parse(array_text);
  EXPECT_TRUE(v.has_value());
  return v ? v->items() : std::vector<Value>{};
}

TEST(History, ContextBytesAreCompactSortedJsonWithoutPictures) {
  const auto plain = messages(R"([{"role":"user","content":"héllo"},{"content":"ok","role":"assistant"}])");
  // Sorted keys, no blanks, UTF-8: {"content":"héllo","role":"user"} is 34 bytes.
  EXPECT_EQ(context_bytes(plain), 34u + 35u);
  auto with_picture = messages(
      R"([{"role":"user","content":[{"type":"text","text":"hi"}]},{"content":"ok","role":"assistant"}])");
  const std::size_t before = context_bytes(with_picture);
  with_picture[0].members()[1].value.items().push_back(
      *json_text::parse(R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AAAA"}})"));
  EXPECT_EQ(context_bytes(with_picture), before + 1);  // only the separating comma stays
  EXPECT_EQ(context_bytes({}), 0u);
}

TEST(History, ShedFilesKeepsWhatFollowsTheFiles) {
  const std::string note = "\n\n" + std::string(kFilesNote);
  const std::string files = std::string(kFilesMarker) + "a.txt\u201d:\ncontents";
  const std::string deck = std::string(kDeckMarker) + "{\"slides\":1}";
  const std::string pictures = std::string(kPicturesMarker) + "): a.png";
  struct Case {
    std::string text;
    std::optional<std::string> slim;
  };
  const std::vector<Case> cases{
      {"Hello" + files + deck, "Hello" + note + deck},
      {"Hello" + files, "Hello" + note},
      {"Hello" + files + pictures + deck, "Hello" + note + pictures + deck},
      {"Hello" + pictures + deck, std::nullopt},
      {"Hello", std::nullopt},
      {deck + files, deck + note},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shed_files(c.text), c.slim);
  }
}

TEST(History, ShedAttachmentsLeavesNotesInUserMessagesOnly) {
  auto history = messages(R"([
    {"role":"user","content":[{"type":"image_url","image_url":{"url":"a"}},{"type":"image_url","image_url":{"url":"b"}}]},
    {"role":"user","content":[{"type":"image_url","image_url":{"url":"c"}},{"type":"text","text":"Hi\n\nAttached file \u201cx\u201d"}]},
    {"role":"assistant","content":[{"type":"image_url","image_url":{"url":"d"}}]},
    {"role":"tool","content":"\n\nAttached file \u201cy\u201d","tool_call_id":"1"},
    {"role":"user","content":null}
  ])");
  const Value assistant = history[2];
  const Value tool = history[3];
  shed_attachments(history);
  const Value note = Value::object({json_text::Member{"text", {}, {}, Value::string(std::string(kPictureNote))},
                                    json_text::Member{"type", {}, {}, Value::string("text")}});
  ASSERT_EQ(history[0].find("content")->items().size(), 2u);
  EXPECT_EQ(history[0].find("content")->items()[0], note);
  EXPECT_EQ(history[0].find("content")->items()[1], note);
  const auto& second = history[1].find("content")->items();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].find("text")->as_string(), "Hi\n\n" + std::string(kFilesNote));
  EXPECT_EQ(second[1], note);
  EXPECT_EQ(history[2], assistant);
  EXPECT_EQ(history[3], tool);
  EXPECT_TRUE(history[4].find("content")->is_null());
}

TEST(History, CompactDiscoveryReplacesEarlierLookupsOnly) {
  auto history = messages(R"([
    {"role":"tool","tool_call_id":"early","content":"before its call"},
    {"role":"assistant","tool_calls":[{"id":"early","function":{"name":"inspect_design"}},
                                      {"id":"i1","function":{"name":"inspect_design"}},
                                      {"id":"o1","function":{"name":"apply_design"}}]},
    {"role":"tool","tool_call_id":"i1","content":[{"type":"text","text":"big"}]},
    {"role":"tool","tool_call_id":"o1","content":"kept"},
    {"role":"tool","tool_call_id":"i1","content":"second answer"}
  ])");
  compact_discovery(history);
  EXPECT_EQ(history[0].find("content")->as_string(), "before its call");
  EXPECT_EQ(history[2].find("content")->as_string(), kLookupNote);
  EXPECT_EQ(history[3].find("content")->as_string(), "kept");
  EXPECT_EQ(history[4].find("content")->as_string(), "second answer");
}

struct ScriptingCase {
  Effort fallback;
  std::vector<Effort> offered;
  RequestedEffort requested;
  Effort effort;
};

TEST(History, ScriptingEffort) {
  tsr_agent::Preferences prefs;
  prefs.script_effort = Effort::High;
  const std::vector<ScriptingCase> cases{
      {Effort::Light, {Effort::Light, Effort::Medium}, std::optional<Effort>(Effort::Max), Effort::Medium},
      {Effort::Light, {Effort::High, Effort::Max}, std::optional<Effort>(Effort::Light), Effort::High},
      {Effort::Light, {}, std::optional<Effort>(Effort::Max), Effort::Light},
      {Effort::Medium, {Effort::Light, Effort::Medium, Effort::High, Effort::Max}, std::optional<Effort>(), Effort::High},
      {Effort::High, {Effort::Light, Effort::Medium, Effort::High, Effort::Max}, std::optional<Effort>(), Effort::Max},
      {Effort::Light, {Effort::Light, Effort::Medium, Effort::High, Effort::Max}, SavedEffort{}, Effort::High},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    EXPECT_EQ(ProfileSettings::scripting(c.fallback, prefs, c.offered, c.requested).effort, c.effort);
  }
  tsr_agent::Preferences no_saved;
  EXPECT_EQ(ProfileSettings::scripting(Effort::Light, no_saved, std::vector<Effort>{Effort::Light, Effort::Medium,
                                                                                    Effort::High}, SavedEffort{})
                .effort,
            Effort::Medium);
}

TEST(History, ProfilesAndTurnSettings) {
  tsr_agent::Preferences prefs;
  prefs.script_model = "  claude-x \n";
  const auto scripting = ProfileSettings::scripting(Effort::Medium, prefs, {}, SavedEffort{});
  EXPECT_EQ(scripting, (ProfileSettings{"claude-x", Effort::Medium, 16384, 48, 40}));
  prefs.script_model = " \t ";
  EXPECT_FALSE(ProfileSettings::scripting(Effort::Medium, prefs, {}, SavedEffort{}).model.has_value());
  const auto design = ProfileSettings::design(Effort::Max);
  EXPECT_EQ(design, (ProfileSettings{std::nullopt, Effort::Max, 8192, 16, 12}));
  const auto turn = scripting.turn(true);
  EXPECT_EQ(turn.model_hint, "claude-x");
  EXPECT_EQ(turn.profile, std::optional<std::string_view>("scripting"));
  EXPECT_EQ(turn.max_tokens, 16384u);
  EXPECT_EQ(turn.run_tool_call_limit, 48u);
  EXPECT_EQ(turn.effort, Effort::Medium);
  EXPECT_FALSE(design.turn(false).profile.has_value());
}

}  // namespace
