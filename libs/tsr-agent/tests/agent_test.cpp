// Providers, modes, generation intents, actions and the agent preferences
// with their stored form.
#include "tsr_agent/agent.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_design/action.hpp"

namespace {

using namespace tsr_agent;
using tsr_cloud_client::Effort;

Preferences read_text(std::string_view text) {
  auto value = json_text::parse(text);
  EXPECT_TRUE(value.has_value());
  auto prefs = Preferences::read(*value);
  EXPECT_TRUE(prefs.has_value()) << prefs.error().message;
  return prefs ? *prefs : Preferences{};
}

bool unreadable(std::string_view text) {
  auto value = json_text::parse(text);
  return !value || !Preferences::read(*value).has_value();
}

constexpr std::string_view kDefaults =
    R"({"acp_command":"","acp_options":{},"acp_registry_agents":{},"acp_registry_selection":null,)"
    R"("design_effort":"medium","image_effort":"medium","image_model":null,"mcp_enabled":false,)"
    R"("openrouter_model":"","provider":"cloud","script_effort":null,"script_model":"","vector_effort":"medium"})";

TEST(Modes, IdsLabelsAndEfforts) {
  EXPECT_EQ(Mode::from_id("generate_image"), Mode(Mode::GenerateImage));
  for (std::string_view other : {"Generate Image", "image", "", "DESIGN"}) EXPECT_FALSE(Mode::from_id(other)) << other;
  for (auto m : {Mode::Design, Mode::GenerateImage, Mode::GenerateVideo, Mode::GenerateVector,
                 Mode::GenerateAnimatedVector})
    EXPECT_EQ(Mode::from_id(Mode(m).id()), Mode(m));
  EXPECT_EQ(Mode(Mode::GenerateAnimatedVector).label(), "Generate Animated Vector");
  EXPECT_EQ(Mode(Mode::GenerateAnimatedVector).short_label(), "Animated Vector");
  for (auto m : {Mode::Design, Mode::GenerateImage, Mode::GenerateVideo, Mode::GenerateVector,
                 Mode::GenerateAnimatedVector}) {
    const bool animated = m == Mode::GenerateAnimatedVector;
    EXPECT_TRUE(Mode(m).supports_effort(Effort::Light));
    EXPECT_TRUE(Mode(m).supports_effort(Effort::Medium));
    EXPECT_EQ(Mode(m).supports_effort(Effort::High), !animated);
    EXPECT_EQ(Mode(m).supports_effort(Effort::Max), !animated);
  }
}

TEST(Modes, GenerationIntentsOpenTheirPrompts) {
  EXPECT_EQ(intent_composer(GenerationIntent::Diagram),
            std::pair(Mode(Mode::GenerateVector), std::string_view("Please generate a diagram that ")));
  EXPECT_EQ(intent_composer(GenerationIntent::Theme),
            std::pair(Mode(Mode::Design), std::string_view("Please generate a presentation theme that ")));
  EXPECT_EQ(intent_composer(GenerationIntent::Image).first, Mode::GenerateImage);
  EXPECT_EQ(intent_composer(GenerationIntent::Video).second, "Please generate a video that ");
}

// A message of another type that prints like an action.
struct LookAlike {
  friend bool operator==(const LookAlike&, const LookAlike&) = default;
  friend std::ostream& operator<<(std::ostream& os, const LookAlike&) { return os << "Submit"; }
};

TEST(Actions, CompareAndPrintAsPayloads) {
  using tsr_design::action::Action;
  const auto wrap = [](tsr_agent::Action a) { return Action::message(std::move(a)); };
  const common::Uuid id = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_NE(wrap({tsr_agent::Action::RemoveAttachment{0}}), wrap({tsr_agent::Action::RemoveAttachment{1}}));
  EXPECT_EQ(wrap({tsr_agent::Action::RemoveAttachment{1}}), wrap({tsr_agent::Action::RemoveAttachment{1}}));
  EXPECT_NE(wrap({tsr_agent::Action::OpenConversation{}}), wrap({tsr_agent::Action::OpenConversation{id}}));
  EXPECT_NE(wrap({tsr_agent::Action::CopyMessage{3}}), wrap({tsr_agent::Action::DeleteMessage{3}}));
  EXPECT_EQ(wrap({tsr_agent::Action::Submit{}}), wrap({tsr_agent::Action::Submit{}}));
  EXPECT_NE(wrap({tsr_agent::Action::Submit{}}), wrap({tsr_agent::Action::Stop{}}));
  const Action look_alike = Action::message(LookAlike{});
  EXPECT_EQ(look_alike.debug(), wrap({tsr_agent::Action::Submit{}}).debug());
  EXPECT_NE(wrap({tsr_agent::Action::Submit{}}), look_alike);
  EXPECT_NE(look_alike, wrap({tsr_agent::Action::Submit{}}));

  EXPECT_EQ(wrap({tsr_agent::Action::RemoveAttachment{1}}).debug(), "RemoveAttachment(1)");
  EXPECT_EQ(wrap({tsr_agent::Action::Generate{GenerationIntent::Diagram}}).debug(), "Generate(Diagram)");
  EXPECT_EQ(wrap({tsr_agent::Action::OpenConversation{}}).debug(), "OpenConversation(None)");
  EXPECT_EQ(wrap({tsr_agent::Action::EndScripting{}}).debug(), "EndScripting");
  const tsr_sync::chat::ChatScope scope{id, id, id};
  EXPECT_EQ(wrap({tsr_agent::Action::EditChatMessage{scope, id}}), wrap({tsr_agent::Action::EditChatMessage{scope, id}}));
  EXPECT_NE(wrap({tsr_agent::Action::EditChatMessage{scope, id}}),
            wrap({tsr_agent::Action::EditChatMessage{tsr_sync::chat::ChatScope{id, id, {}}, id}}));
}

TEST(Actions, SendWritesIntoTheActionQueue) {
  const auto action = tsr_design::action::Action::message(tsr_agent::Action{tsr_agent::Action::CopyMessage{9}});
  ecs::World without;
  action.payload()->send(without);  // no queue: dropped, and the world logs it
  EXPECT_EQ(without.messages<tsr_agent::Action>(), nullptr);
  ecs::World world;
  auto& queue = world.add_message<tsr_agent::Action>();
  action.payload()->send(world);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.newer().front().message, tsr_agent::Action{tsr_agent::Action::CopyMessage{9}});
}

TEST(Preferences, DefaultsAndTheirStoredForm) {
  const Preferences defaults;
  EXPECT_EQ(read_text("{}"), defaults);
  EXPECT_EQ(Preferences::read(json_text::Value()).value(), defaults);
  EXPECT_EQ(json_text::write(defaults.to_json()), kDefaults);
  EXPECT_EQ(defaults.design_effort, Effort::Medium);
  EXPECT_EQ(defaults.provider, Provider::Cloud);
  EXPECT_FALSE(defaults.mcp_enabled);
  EXPECT_FALSE(defaults.script_effort.has_value());
}

TEST(Preferences, RoundTripAndTolerance) {
  Preferences p;
  p.design_effort = Effort::Max;
  p.image_model = *common::Uuid::parse("67E55044-10B1-426F-9247-BB680E5FE0C8");
  p.provider = Provider::Acp;
  p.acp_command = "agent --x";
  p.acp_registry_agents["a"] = registry::InstalledAgent{
      "A", "1.0.0", "https://a.example",
      registry::InstalledLaunch{registry::InstalledLaunch::Uvx{registry::Package{"a@1.0.0", {}, {}}}}};
  p.acp_registry_selection = "a";
  p.acp_options["registry:a@1.0.0"] = acp::Options{"m", "high"};
  p.mcp_enabled = true;
  p.script_effort = Effort::Light;
  p.script_model = " model ";
  const auto text = json_text::write(p.to_json());
  EXPECT_NE(text.find(R"("image_model":"67e55044-10b1-426f-9247-bb680e5fe0c8")"), std::string::npos);
  EXPECT_EQ(read_text(text), p);
  // Unknown keys are ignored; null is the absent value of the optional fields.
  EXPECT_EQ(read_text(R"({"future":[1],"script_effort":null,"image_model":null,"acp_registry_selection":null})"),
            Preferences{});
}

TEST(Preferences, AnyErrorUnreadsTheWholeRecord) {
  for (std::string_view bad : {
           R"({"provider":"x"})",
           R"({"design_effort":null})",
           R"({"design_effort":"ultra"})",
           R"({"image_model":"not-a-uuid"})",
           R"({"mcp_enabled":"yes"})",
           R"({"acp_command":null})",
           R"({"provider":"acp","provider":"acp"})",
           R"({"acp_options":{"custom:":{"model":1}}})",
           R"({"acp_registry_agents":{"a":{"name":"A","version":"1.0.0","launch":{"Npx":{"args":[],"package":"p"}}}}})",
           R"([])",
           R"("ai")",
       })
    EXPECT_TRUE(unreadable(bad)) << bad;
}

TEST(Preferences, QueriesOfTheAgentInUse) {
  Preferences p;
  p.acp_command = "my-agent --acp";
  EXPECT_EQ(p.acp_identity(), "custom:my-agent --acp");
  EXPECT_EQ(Preferences{}.acp_identity(), "custom:");
  p.acp_registry_agents["gem"] = registry::InstalledAgent{
      "Gem", "1.2.0", std::nullopt,
      registry::InstalledLaunch{registry::InstalledLaunch::Binary{acp::Launch{"/nonexistent/gem", {}, {}}}}};
  p.acp_options["registry:gem@1.2.0"] = acp::Options{"fast", ""};
  p.acp_options["custom:my-agent --acp"] = acp::Options{"mine", "low"};

  p.select_acp_agent("unknown");
  EXPECT_FALSE(p.acp_registry_selection.has_value());
  EXPECT_EQ(p.installed_acp_agent(), nullptr);
  EXPECT_EQ(p.acp_options_in_use().model, "mine");
  EXPECT_EQ(p.acp_launch()->executable, std::filesystem::path("my-agent"));

  p.select_acp_agent("gem");
  EXPECT_EQ(p.acp_identity(), "registry:gem@1.2.0");
  ASSERT_NE(p.installed_acp_agent(), nullptr);
  EXPECT_EQ(p.installed_acp_agent()->name, "Gem");
  EXPECT_EQ(p.acp_options_in_use().model, "fast");
  EXPECT_EQ(p.acp_launch().error(), registry::kMissingExecutable);

  // A reinstall at another version does not take the old version's choices.
  p.acp_registry_agents["gem"].version = "1.3.0";
  EXPECT_EQ(p.acp_identity(), "registry:gem@1.3.0");
  EXPECT_EQ(p.acp_options_in_use(), acp::Options{});

  // A selection whose agent is gone falls back to the custom command.
  p.acp_registry_agents.clear();
  EXPECT_EQ(p.acp_identity(), "custom:my-agent --acp");
  EXPECT_EQ(p.installed_acp_agent(), nullptr);
  p.select_acp_agent("");
  EXPECT_FALSE(p.acp_registry_selection.has_value());
}

TEST(Preferences, EffortByMode) {
  Preferences p;
  p.design_effort = Effort::Max;
  p.image_effort = Effort::High;
  p.vector_effort = Effort::Max;
  EXPECT_EQ(p.effort(Mode::Design), Effort::Max);
  EXPECT_EQ(p.effort(Mode::GenerateImage), Effort::High);
  EXPECT_EQ(p.effort(Mode::GenerateVideo), Effort::Light);
  EXPECT_EQ(p.effort(Mode::GenerateVector), Effort::Max);
  EXPECT_EQ(p.effort(Mode::GenerateAnimatedVector), Effort::Max);
  EXPECT_EQ(Provider::from_id("open_router"), Provider(Provider::OpenRouter));
  EXPECT_FALSE(Provider::from_id("Cloud").has_value());
}

}  // namespace
