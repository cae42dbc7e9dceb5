// The composer's pickers and their edits in a world with one document
// window: the choice lists, shown values, bars and chip texts built from
// the agent state, and picks applied to the idle session's choices.
#include <gtest/gtest.h>

#include "agent_panel_rig.hpp"
#include "shared_chat_fixture.hpp"
#include "chat_state.hpp"
#include "tessarine/editor/document.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/settings.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"
#include "tessarine/agent/attachments.hpp"
#include "tessarine/agent/attachments/attach.hpp"
#include "tessarine/layout.hpp"
#include "tsr_agent/transcript.hpp"
#include "tsr_design/motion.hpp"
#include "ui/border_gradient.hpp"
#include "ecs/time.hpp"

namespace {

using agent_panel_test::Rig;
namespace session = tessarine::agent::session;
namespace panel = tessarine::agent::panel;
namespace c = tsr_agent::composer;
namespace spec = tsr_design::form::spec;
namespace cloud = tsr_cloud_client::cloud;
using tsr_agent::Mode;
using Effort = tsr_cloud_client::Effort;

// The order matters to the tests that index the built lists: Light is 0 and Max is 3, so the
// fourth plain effort choice is the one for Max.
const std::vector<Effort> kAll{Effort::Light, Effort::Medium, Effort::High, Effort::Max};

// (label, disabled) of each item of the chip's menu.
std::vector<std::pair<std::string, bool>> menu(Rig& rig, std::string_view field) {
  // Keeps just two parts of an item, so an expectation stays short. The checked flag and the
  // shortcut are dropped here; a test that needs them calls chip_menu itself.
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& item : c::chip_menu(rig.world(), field)) out.emplace_back(item.label, item.disabled);
  return out;
}

// Finds the chip by the field its label is bound to and gives the first match. A field with no
// label yields "(none)", so a missing chip can't be mistaken for one with empty text.
std::string chip_text(Rig& rig, std::string_view field) {
  for (const auto& [label, text] : rig.world().query<const c::Label, const ui::Text>())
    if (const auto* f = std::get_if<c::Label::FieldValue>(&label.value); f && f->field == field) return text.text;
  return "(none)";
}

// Replaces the whole account, so a second call swaps the efforts instead of adding to them. It
// runs no frame: settle before reading a list or a chip.
void sign_in(Rig& rig, std::vector<Effort> efforts) {
  cloud::Account account;
  account.efforts = std::move(efforts);
  rig.state().account = account;
  rig.state().cloud_ready = true;
}

// An effort that isn't available stays in the list as a disabled row, so the rows keep their
// number and places whatever the account offers.
TEST(AgentComposerPickers, EffortChoiceLists) {
  struct Case {
    const char* name;
    std::vector<Effort> available;
    bool script;
    std::vector<std::pair<std::string, bool>> want;
  };
  // The label and the level differ for the last row: Effort::Max is shown as "Ultra". In the
  // script case with just Max available, Automatic and Ultra are the two enabled rows of five.
  const Case cases[] = {
      {"all four", kAll, false, {{"Light", false}, {"Medium", false}, {"High", false}, {"Ultra", false}}},
      {"light and medium", {Effort::Light, Effort::Medium}, false,
       {{"Light", false}, {"Medium", false}, {"High", true}, {"Ultra", true}}},
      {"none", {}, false, {{"Light", true}, {"Medium", true}, {"High", true}, {"Ultra", true}}},
      {"script: automatic first", {Effort::Max}, true,
       {{"Automatic", false}, {"Light", true}, {"Medium", true}, {"High", true}, {"Ultra", false}}},
  };
  for (const Case& k : cases) {
    // The script list has one more row in front, which moves each level down by one: High is at
    // index 2 in the plain list and at index 3 in the script list.
    const auto list = k.script ? panel::script_effort_choices(k.available) : panel::effort_choices(k.available);
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& choice : list) got.emplace_back(choice.label, choice.disabled);
    EXPECT_EQ(got, k.want) << k.name;
  }
  // The value is what an edit carries, so it must be the word apply_edit reads ("max") and not the
  // label "Ultra".
  EXPECT_EQ(panel::effort_choices(kAll)[3].value, "max");
  EXPECT_EQ(panel::script_effort_choices(kAll)[0].value, "automatic");
}

TEST(AgentComposerPickers, ListsValuesBarsAndTexts) {
  Rig rig;
  // No capabilities and signed out: only "Automatic", no sizes, and no choice.
  rig.active().selection.set_mode(Mode::GenerateImage);
  // The lists and chip texts are derived from the state, so let the frames run between changing
  // the state and reading them. The same order is kept after each change below.
  rig.settle();
  EXPECT_EQ(menu(rig, "ai.composer.model"), (std::vector<std::pair<std::string, bool>>{{"Automatic", false}}));
  EXPECT_TRUE(menu(rig, "ai.composer.size").empty());
  // With no capabilities no image effort can be offered, yet the menu below still lists the four
  // rows, disabled. The size chip falls back to its plain name since it has no sizes to show.
  EXPECT_EQ(chip_text(rig, "ai.composer.effort"), "Unavailable");
  EXPECT_EQ(chip_text(rig, "ai.composer.size"), "Size");
  EXPECT_EQ(menu(rig, "ai.composer.effort"),
            (std::vector<std::pair<std::string, bool>>{{"Light", true}, {"Medium", true}, {"High", true}, {"Ultra", true}}));
  EXPECT_EQ(menu(rig, "ai.composer.script-effort"),
            (std::vector<std::pair<std::string, bool>>{
                {"Automatic", false}, {"Light", false}, {"Medium", false}, {"High", false}, {"Ultra", false}}))
      << "signed out, all four";

  // Signed in with a model whose medium output is 1024 x 768.
  sign_in(rig, {Effort::Light, Effort::Medium});
  cloud::Capabilities caps;
  // The default model offers Medium alone, with "std" as its default output and two outputs to
  // choose from. The label comes from the width and height, the subtitle from the aspect and the
  // name: "1024 × 768" over "4:3 · Standard".
  caps.efforts = {{Effort::Medium, "std", {{"std", "Standard", "4:3", 1024, 768}, {"wide", "Wide", "16:9", 1280, 720}}}};
  const common::Uuid flux = common::Uuid::new_v4();
  // Two models test the filter: Flux has Medium, which the account also has, while Huge has just
  // Max, which it lacks. So the model list holds the default row and Flux, two rows.
  caps.custom_models = {{flux, "Flux", "Sharp pictures", {{Effort::Medium, "sq", {{"sq", "Square", "1:1", 512, 512}}}}},
                        {common::Uuid::new_v4(), "Huge", "Only ultra", {{Effort::Max, "", {}}}}};
  rig.state().capabilities = caps;
  rig.active().selection.effort = Effort::Medium;
  rig.settle();
  const auto sizes = c::chip_menu(rig.world(), "ai.composer.size");
  // Fatal on a wrong size, since the lines below index into the list.
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].label, "1024 \u00d7 768");
  // chip_menu is a flattened view of the picker's choices, so the subtitle is read from the
  // PickerChoices resource, where the choices stand in groups.
  const auto& size_list = rig.world().get_resource<tsr_design::popover::PickerChoices>()->get("ai.composer.size")->at(0);
  EXPECT_EQ(size_list.choices[0].subtitle, "4:3 \u00b7 Standard");
  EXPECT_TRUE(sizes[0].checked) << "the default output is the choice";
  EXPECT_EQ(chip_text(rig, "ai.composer.size"), "1024 \u00d7 768");
  const auto models = c::chip_menu(rig.world(), "ai.composer.model");
  ASSERT_EQ(models.size(), 2u) << "a model with no available effort is left out";
  EXPECT_EQ(models[1].label, "Flux");
  EXPECT_EQ(models[1].shortcut, "Sharp pictures") << "the subtitle beside the label";
  // In image mode an effort must be offered by the account and by the model. The account has Light
  // and Medium, the model just Medium, so one row is left enabled.
  EXPECT_EQ(menu(rig, "ai.composer.effort"),
            (std::vector<std::pair<std::string, bool>>{{"Light", true}, {"Medium", false}, {"High", true}, {"Ultra", true}}))
      << "image mode: the model's efforts";
  // The script effort goes by the account alone. Index 3 is High here, because Automatic takes
  // index 0, and the account stops at Medium.
  EXPECT_EQ(menu(rig, "ai.composer.script-effort")[3], (std::pair<std::string, bool>{"High", true}));
  // Keyed by the bar's index, so the comparison doesn't depend on the order in which the query
  // visits the bars.
  std::map<std::uint8_t, std::uint32_t> bars;
  for (const auto& [bar, bg] : rig.world().query<const c::EffortBar, const tsr_design::tokens::Bg>())
    bars[bar.index] = bg.tok.id;
  // Medium is the second level, so bars 0 and 1 carry token 15 and bars 2 and 3 carry token 10.
  EXPECT_EQ(bars, (std::map<std::uint8_t, std::uint32_t>{{0, 15}, {1, 15}, {2, 10}, {3, 10}}));
  auto* settings_page = rig.world().get_resource<tsr_design::popover::PickerChoices>();
  // The settings page and the composer must offer the same models, so both field names are
  // compared as whole lists.
  EXPECT_EQ(settings_page->get("ai.default.model"), settings_page->get("ai.composer.model")) << "one shared list";

  // The model picked: its sizes and its label on the chip.
  rig.active().selection.image_model = session::ImageModel::Custom;
  // Custom alone names no model; the id goes with it. No output is picked, so the size chip shows
  // Flux's own default, "sq", which is 512 × 512.
  rig.active().selection.custom_model = flux;
  rig.settle();
  EXPECT_EQ(chip_text(rig, "ai.composer.model"), "Flux");
  EXPECT_EQ(chip_text(rig, "ai.composer.size"), "512 \u00d7 512");
  const ecs::Entity values = rig.marked<c::ComposerValues>().at(0);
  // The form value is the model's UUID as text, the same form a model pick sends back to
  // apply_edit.
  EXPECT_EQ(rig.world().get<spec::InstanceValues>(values)->values.get("ai.composer.model").text(), flux.to_string());

  // Animated vectors with all four: Light and Medium only.
  sign_in(rig, kAll);
  rig.active().selection.set_mode(Mode::GenerateAnimatedVector);
  rig.settle();
  EXPECT_EQ(menu(rig, "ai.composer.effort"),
            (std::vector<std::pair<std::string, bool>>{{"Light", false}, {"Medium", false}, {"High", true}, {"Ultra", true}}));

  // A quiet frame touches neither the lists nor the shown values.
  const auto list = rig.world().get_resource<tsr_design::popover::PickerChoices>()->get("ai.composer.mode");
  const auto ticks = rig.world().resource_mut<tsr_design::popover::PickerChoices>()->ticks().changed;
  // The tick is read through get_mut without writing to the value. The comparison below relies on
  // that read not counting as a change.
  const auto values_ticks = rig.world().get_mut<spec::InstanceValues>(values)->ticks().changed;
  rig.settle();
  EXPECT_EQ(rig.world().get_resource<tsr_design::popover::PickerChoices>()->get("ai.composer.mode"), list);
  EXPECT_EQ(rig.world().resource_mut<tsr_design::popover::PickerChoices>()->ticks().changed, ticks);
  EXPECT_EQ(rig.world().get_mut<spec::InstanceValues>(values)->ticks().changed, values_ticks);
}

TEST(AgentComposerEdits, EachKeyOnTheSelection) {
  // Made outside the table because both the edit's text and the check of the first case need the
  // same id.
  const common::Uuid id = common::Uuid::new_v4();
  struct Case {
    const char* name;
    // The edits of a case are applied in order to one selection, which is how the size and aspect
    // case can show that the later one wins.
    std::vector<std::pair<const char*, std::string>> edits;
    std::function<bool(const session::Selection&)> check;
    bool changed;
  };
  // The start holds values that a wrong edit would visibly lose: an output, an effort and the
  // attach flag. The mode is left at its default, which the "design" case shows to be Design,
  // since picking it changes nothing.
  session::Selection start;
  start.output = "wide";
  start.effort = Effort::High;
  start.attach_selection = true;
  // Values are matched exactly and unknown ones are treated by key: "Design" with a capital leaves
  // the mode alone, while "Ultra", a label and not a value, empties the effort. A text that is no
  // UUID means the default model.
  const Case cases[] = {
      {"a model pick clears the size", {{"ai.composer.model", id.to_string()}},
       [&](const auto& s) { return s.image_model == session::ImageModel::Custom && s.custom_model == id && !s.output; },
       true},
      {"not a UUID: no model", {{"ai.composer.model", "automatic"}},
       [](const auto& s) { return s.image_model == session::ImageModel::Default && !s.custom_model && !s.output; }, true},
      {"the same mode keeps effort and model", {{"ai.composer.mode", "design"}},
       [](const auto& s) { return s.effort == Effort::High && s.output == "wide" && s.attach_selection; }, false},
      {"design to image clears the attach selection", {{"ai.composer.mode", "generate_image"}},
       [](const auto& s) { return s.mode == Mode::GenerateImage && !s.attach_selection && !s.effort; }, true},
      {"an unknown mode is ignored", {{"ai.composer.mode", "Design"}},
       [](const auto& s) { return s.mode == Mode::Design; }, false},
      {"size and aspect write one choice, the last wins",
       {{"ai.composer.size", "sq"}, {"ai.composer.video-aspect", "9:16"}},
       [](const auto& s) { return s.output == "9:16"; }, true},
      {"an effort clears the size", {{"ai.composer.effort", "light"}},
       [](const auto& s) { return s.effort == Effort::Light && !s.output; }, true},
      {"an unknown effort is no level", {{"ai.composer.effort", "Ultra"}},
       [](const auto& s) { return !s.effort; }, true},
      {"the script effort leaves the size", {{"ai.composer.script-effort", "max"}},
       [](const auto& s) { return s.script_effort == Effort::Max && s.output == "wide"; }, true},
      {"another key", {{"ai.composer.other", "x"}}, [](const auto& s) { return s.output == "wide"; }, false},
  };
  for (const Case& k : cases) {
    // A fresh copy for each case, so no case sees the edits of the one before.
    session::Selection s = start;
    tsr_agent::Preferences prefs;
    bool changed = false;
    // The |= still calls apply_edit when an earlier edit has already reported a change. A
    // short-circuiting || would skip the later edits and break the last-wins case.
    for (const auto& [key, value] : k.edits) changed |= panel::native::apply_edit(s, prefs, key, value);
    EXPECT_TRUE(k.check(s)) << k.name;
    EXPECT_EQ(changed, k.changed) << k.name;
  }
}

TEST(AgentComposerEdits, AcpPicksAreKeptPerAgent) {
  tsr_agent::Preferences prefs;
  prefs.acp_command = "agent --stdio";
  // The saved options are stored under an identity taken from the preferences, so it is read after
  // the command is set.
  const std::string identity = prefs.acp_identity();
  prefs.acp_options[identity] = {"opus", "high"};
  session::Selection s;
  EXPECT_EQ(s.acp_options(prefs).model, "opus") << "the saved options";
  // The old pair was opus with "high". An effort belongs to its model, so the new model starts
  // with an empty one instead of inheriting "high".
  EXPECT_TRUE(panel::native::apply_edit(s, prefs, "ai.composer.acp-model", "sonnet"));
  EXPECT_EQ(prefs.acp_options[identity], (tsr_agent::acp::Options{"sonnet", ""})) << "another model empties the effort";
  EXPECT_TRUE(panel::native::apply_edit(s, prefs, "ai.composer.acp-effort", "low"));
  const tsr_agent::Preferences saved = prefs;
  // Picking the current model again must be a no-op. Handled as a new model it would empty the
  // effort "low" that was just chosen.
  EXPECT_FALSE(panel::native::apply_edit(s, prefs, "ai.composer.acp-model", "sonnet")) << "the same model";
  EXPECT_FALSE(panel::native::apply_edit(s, prefs, "ai.composer.acp-effort", "low")) << "equal to the saved one";
  // A false result also has to mean that nothing was written, so the whole preferences are
  // compared with the copy.
  EXPECT_EQ(prefs, saved);
  EXPECT_EQ(s.acp_options(prefs), (tsr_agent::acp::Options{"sonnet", "low"}));
  prefs.acp_command = "other-agent";
  // The selection has gone through the same edits as the preferences, yet with a new command both
  // give empty options: the lookup goes by the agent's identity, not by the last pick.
  EXPECT_EQ(s.acp_options(prefs), tsr_agent::acp::Options{}) << "picks of another agent do not carry over";
}

// Sends the edit as a FormEdit message, the route a picker's choice takes, instead of calling
// apply_edit. The frames after it let the edit land and the chip texts follow before the caller
// looks.
void pick(Rig& rig, const char* key, std::string value) {
  rig.world().write_message(
      spec::FormEdit{spec::FieldId(std::string(key)), tsr_model::props::PropValue::text(std::move(value)), {}});
  rig.settle(2);
}

TEST(AgentComposerEdits, PicksReachTheIdleSessionOnly) {
  Rig rig;
  sign_in(rig, kAll);
  pick(rig, "ai.composer.mode", "generate_video");
  EXPECT_EQ(rig.active().selection.mode, Mode::GenerateVideo);
  EXPECT_EQ(chip_text(rig, "ai.composer.mode"), "Video");
  pick(rig, "ai.composer.video-aspect", "1:1");
  EXPECT_EQ(chip_text(rig, "ai.composer.video-aspect"), "1:1") << "the chip follows the pick";
  // A session that isn't idle must keep the choices its running work began with, so the edit is
  // read and dropped. It isn't held back for later either: the mode is still the old one when the
  // phase returns to Idle.
  rig.active().phase.value = session::Thinking{};
  pick(rig, "ai.composer.mode", "design");
  EXPECT_EQ(rig.active().selection.mode, Mode::GenerateVideo) << "dropped while working";
  rig.active().phase.value = session::Idle{};
  rig.settle();
  pick(rig, "ai.composer.acp-effort", "low");
  EXPECT_EQ(rig.active().selection.acp_options({}).effort, "low");
}

}  // namespace

namespace {

using tsr_agent::Action;
namespace native = tessarine::agent::panel::native;

// Three outcomes are told apart: nullopt means the text is no command at all, an empty list means
// a command that matches nothing, and otherwise the list holds indexes into slash_commands().
TEST(AgentComposerSlash, CommandMatching) {
  using List = std::optional<std::vector<std::size_t>>;
  // Case doesn't matter, and a match may begin inside a word: "/im" finds 8, Generate Animated
  // Vector, through "Animated". Any white space ends the command, including the ideographic space
  // U+3000, and the slash must be the first character.
  const std::pair<std::string, List> cases[] = {
      {"/", List{{0, 1, 2, 3, 4, 5, 6, 7, 8}}},
      {"/v", List{{6, 7, 8}}},
      {"/gen", List{{5, 6, 7, 8}}},
      {"/step", List{{2, 3}}},
      {"/IMAGE", List{{5}}},
      {"/New", List{{0}}},
      {"/im", List{{5, 8}}},
      {"/zzz", List{std::vector<std::size_t>{}}},
      {"/x y", std::nullopt},
      {"/ ", std::nullopt},
      {"/new\u3000", std::nullopt},
      {"/new chat", std::nullopt},
      {"Hello /new", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(native::commands_for(text), want) << text;
  // Fatal, because index 8 is read next.
  ASSERT_EQ(native::slash_commands().size(), 9u);
  EXPECT_EQ(native::slash_commands()[8].label, "Generate Animated Vector");
  EXPECT_EQ(native::slash_commands()[2].badge, "{}");
}

// Drives the prompt of one rig and reports the actions that were sent. It holds the rig by
// reference, so it must not outlive it.
struct Keys {
  Rig& rig;
  ecs::MessageCursor<Action> cursor;
  // Moves the cursor past whatever was sent before, so the first press reports its own actions
  // alone.
  explicit Keys(Rig& r) : rig(r) { drain(); }
  // Reading moves the cursor on, so an action is reported once. The debug text is used to compare
  // actions and to make a failure readable.
  std::vector<std::string> drain() {
    std::vector<std::string> out;
    cursor.read(*rig.world().messages<Action>(), [&](const Action& a) { out.push_back(a.debug()); });
    return out;
  }
  // Replaces the whole text; it doesn't append.
  void type(std::string text) {
    auto field = rig.world().get_mut<ui::EditableText>(rig.prompt());
    field->get().text = std::move(text);
    // Cursor and anchor both go to the end, so nothing is selected. The length is taken from the
    // field, because the parameter has been moved from by now.
    field->get().cursor = field->get().anchor = static_cast<std::uint32_t>(field->get().text.size());
    rig.settle(2);
  }
  // One key press on the prompt with the modifiers held; what it sent.
  std::vector<std::string> press(window::KeyCode code, std::vector<window::KeyCode> held = {}) {
    auto& keys = rig.world().init_resource<window::KeyCodeInput>();
    for (auto k : held) keys.press(k);
    window::KeyboardInput k;
    k.key_code = code;
    k.state = window::ButtonState::Pressed;
    rig.world().trigger_targets(ui::FocusedInput<window::KeyboardInput>{k, ecs::Entity::null()}, rig.prompt());
    // The modifiers are released again, or the next plain press would be seen as a chord.
    for (auto h : held) rig.world().resource_mut<window::KeyCodeInput>()->get().release(h);
    return drain();
  }
  // Counts within the rows shown, not within slash_commands(): for "/v" the rows 0, 1 and 2 are
  // the commands 6, 7 and 8.
  std::size_t selected() { return rig.world().get_resource<native::Slash>()->selected; }
  std::vector<ecs::Entity> popups() { return rig.marked<native::SlashPopup>(); }
  // Edits wait in the queue until they are applied or flushed. Tests flush between steps so that
  // an old edit neither counts again nor changes the text typed next.
  std::vector<ui::TextEdit> queued() {
    std::vector<ui::TextEdit> out;
    if (const auto* edits = rig.world().get_resource<ui::TextEdits>())
      for (const auto& [e, edit] : edits->queue)
        if (e == rig.prompt()) out.push_back(edit);
    return out;
  }
};

// The texts under the popup, in tree order.
std::vector<std::string> popup_texts(Rig& rig) {
  std::vector<std::string> out;
  std::function<void(ecs::Entity)> walk = [&](ecs::Entity e) {
    if (const auto* t = rig.world().get<ui::Text>(e)) out.push_back(t->text);
    for (ecs::Entity child : rig.world().children(e)) walk(child);
  };
  // With no popup there is no root to walk, and the result is empty.
  for (ecs::Entity root : rig.marked<native::SlashPopup>()) walk(root);
  return out;
}

TEST(AgentComposerSlash, ThePopupFollowsTheText) {
  Rig rig;
  Keys keys(rig);
  keys.type("/");
  const auto all = popup_texts(rig);
  ASSERT_EQ(keys.popups().size(), 1u);
  EXPECT_EQ(std::ranges::count(all, std::string("Actions")), 1);
  EXPECT_EQ(std::ranges::count(all, std::string("Mode")), 1);
  EXPECT_EQ(all.at(0), "Actions");
  // The heading takes index 0 and the four action rows take 1 to 16, so the second heading stands
  // at 17. The other five of the nine commands are modes.
  EXPECT_EQ(std::ranges::find(all, "Mode") - all.begin(), 1 + 4 * 4) << "four rows of four texts, then Mode";
  EXPECT_EQ(std::ranges::count_if(all, [](const std::string& t) { return t.starts_with("/"); }), 9);
  const ecs::Entity popup = keys.popups()[0];
  rig.settle(3);
  // Comparing the entity and not just the count shows that the popup was kept: one that was
  // despawned and built again would have another id.
  EXPECT_EQ(keys.popups(), std::vector<ecs::Entity>{popup}) << "a steady prompt rebuilds nothing";

  // Here the two kinds of no match part: an empty list still opens the popup with a notice, while
  // nullopt, for "/x y", closes it.
  keys.type("/zzz");
  EXPECT_EQ(popup_texts(rig), std::vector<std::string>{"No command matches"});
  keys.type("/x y");
  EXPECT_TRUE(keys.popups().empty());
  keys.type("Hello /new");
  EXPECT_TRUE(keys.popups().empty());

  keys.type("/de");
  EXPECT_EQ(keys.press(window::KeyCode::ArrowDown), std::vector<std::string>{});
  EXPECT_EQ(keys.selected(), 1u);
  rig.settle(2);
  EXPECT_EQ(keys.press(window::KeyCode::Escape), std::vector<std::string>{});
  rig.settle(2);
  EXPECT_TRUE(keys.popups().empty()) << "Escape hides it";
  // The Escape holds for the text it was pressed on. A changed text brings the popup back and puts
  // the highlight on the first row, though it stood at 1 before.
  keys.type("/des");
  EXPECT_FALSE(keys.popups().empty()) << "typing shows it again";
  EXPECT_EQ(keys.selected(), 0u);
  EXPECT_EQ(popup_texts(rig).at(2), "Design");
}

TEST(AgentComposerSlash, KeysOnThePrompt) {
  Rig rig;
  Keys keys(rig);
  using K = window::KeyCode;
  const std::vector<std::string> submit{Action{Action::Submit{}}.debug()};
  EXPECT_EQ(keys.press(K::Enter), submit) << "empty and idle";
  EXPECT_EQ(keys.press(K::Enter, {K::AltLeft}), std::vector<std::string>{}) << "Alt lets it pass";
  EXPECT_EQ(keys.press(K::Enter, {K::ControlLeft}), std::vector<std::string>{}) << "Ctrl+Return is edits'";
  // Clears what the presses above may have queued, so the queue compared below holds just the
  // Shift+Return edit.
  rig.world().init_resource<ui::TextEdits>().flush();
  EXPECT_EQ(keys.press(K::Enter, {K::ShiftLeft}), std::vector<std::string>{});
  EXPECT_EQ(keys.queued(), std::vector<ui::TextEdit>{ui::TextEdit::insert("\n")}) << "one line feed";
  // The text widget would put in a line feed of its own for the same key. The fixup names the edit
  // that is to be dropped, which leaves the one queued by the composer.
  const auto& fixups = rig.world().get_resource<tsr_design::keyboard::EngineEditFixups>()->fixups;
  ASSERT_FALSE(fixups.empty());
  EXPECT_EQ(fixups.back().expected, ui::TextEdit::insert("\n")) << "the widget's own goes";
  rig.world().init_resource<ui::TextEdits>().flush();

  // The popup: the arrows wrap, Return runs the highlighted row.
  keys.type("/v");
  EXPECT_EQ(keys.press(K::ArrowUp), std::vector<std::string>{});
  EXPECT_EQ(keys.selected(), 2u) << "up from the first is the last";
  keys.press(K::ArrowDown);
  EXPECT_EQ(keys.selected(), 0u) << "down from the last is the first";
  // The highlight goes 0, 2, 0 and now 1. Row 1 of "/v" is command 7, which sets the vector mode.
  keys.press(K::ArrowDown);
  EXPECT_EQ(keys.press(K::Enter), std::vector<std::string>{}) << "runs /vector";
  rig.settle(2);
  EXPECT_EQ(rig.active().selection.mode, Mode::GenerateVector);
  // Running a command also takes its text out of the prompt, so it can't be sent as a message
  // afterwards.
  EXPECT_EQ(rig.world().get<ui::EditableText>(rig.prompt())->text, "");

  // Escaped: Return sends the text as typed.
  keys.type("/de");
  keys.press(K::Escape, {K::ControlLeft});
  // The text still matches rows, but the hidden popup no longer claims Return. The prompt keeps
  // "/de", because press runs no frame in which the message could be carried out.
  EXPECT_EQ(keys.press(K::Enter), submit) << "after Ctrl+Escape";
  EXPECT_EQ(rig.world().get<ui::EditableText>(rig.prompt())->text, "/de");

  // With no rows the arrows stay the field's.
  keys.type("plain");
  EXPECT_TRUE(keys.press(K::ArrowDown).empty());
  EXPECT_EQ(keys.selected(), 0u);

  ASSERT_FALSE(session::script_scene(rig.world(), "result"));
  rig.settle();
  // The same key on the same field depends on the session: with a result on show it refines that
  // result instead of submitting anew.
  EXPECT_EQ(keys.press(K::Enter), std::vector<std::string>{Action{Action::Refine{}}.debug()}) << "showing a result";
}

TEST(AgentComposerSlash, CommandsCarriedOut) {
  Rig rig;
  Keys keys(rig);
  keys.type("/code");
  keys.press(window::KeyCode::Enter);
  // This kind of command fills the prompt for the user to finish: one queued edit and no message.
  // The text ends in a space, ready for more typing.
  EXPECT_EQ(keys.queued().size(), 1u);
  EXPECT_TRUE(keys.queued().at(0).text.starts_with("Build the selected code up step by step")) << "P1, unsent";
  EXPECT_TRUE(keys.queued().at(0).text.ends_with("explains it better. "));
  EXPECT_EQ(rig.world().get<ui::EditableText>(rig.prompt())->text, "") << "the command's text is gone";
  // Without this the long text would be applied in the next frame and mix with the "/new" typed
  // below.
  rig.world().init_resource<ui::TextEdits>().flush();

  keys.type("/new");
  EXPECT_EQ(keys.press(window::KeyCode::Enter), std::vector<std::string>{Action{Action::Reset{}}.debug()});

  // Image mode is set first so that a "/design" that slipped through would show. The command is
  // typed again once idle, and then it takes effect.
  rig.active().selection.set_mode(Mode::GenerateImage);
  rig.active().phase.value = session::Thinking{};
  keys.type("/design");
  keys.press(window::KeyCode::Enter);
  rig.settle(2);
  EXPECT_EQ(rig.active().selection.mode, Mode::GenerateImage) << "not while working";
  rig.active().phase.value = session::Idle{};
  keys.type("/design");
  keys.press(window::KeyCode::Enter);
  rig.settle(2);
  EXPECT_EQ(rig.active().selection.mode, Mode::Design);
}

TEST(AgentComposerSlash, CtrlReturnSubmitsWithThePopupOpen) {
  Rig rig;
  Keys keys(rig);
  keys.type("/de");
  // Unlike press, this goes through the real keyboard messages, which reach the prompt just when
  // it has the input focus.
  rig.world().init_resource<ui::InputFocus>().set(rig.prompt());
  // Control comes first so that it already counts as held when Return is handled in the same
  // frame.
  for (auto code : {window::KeyCode::ControlLeft, window::KeyCode::Enter}) {
    window::KeyboardInput k;
    k.key_code = code;
    k.state = window::ButtonState::Pressed;
    rig.world().write_message(k);
  }
  rig.app.update();
  // Exactly one Submit: the chord must neither run the highlighted row nor be handled twice.
  EXPECT_EQ(keys.drain(), std::vector<std::string>{Action{Action::Submit{}}.debug()});
}

TEST(AgentComposerAttach, TheMenuByMode) {
  Rig rig;
  using Items = std::vector<std::tuple<std::string, bool, bool>>;  // label, checked, disabled
  // The menu is built from the world at the moment of the call, so the steps below need no settle.
  const auto items = [&] {
    Items out;
    for (const auto& i : native::attach_menu(rig.world())) out.emplace_back(i.label, i.checked, i.disabled);
    return out;
  };
  EXPECT_EQ(items(), (Items{{"Add Image\u2026", false, false}, {"Add File\u2026", false, false},
                            {"Attach Selection", false, false}}));
  auto& sel = rig.active().selection;
  sel.attach_selection = true;
  // Eight attachments are the limit: the two Add rows go disabled, while Attach Selection, which
  // adds no file, stays enabled.
  sel.attachments.assign(8, {"a.txt", tessarine::agent::attachments::TextFile{}});
  EXPECT_EQ(items(), (Items{{"Add Image\u2026", false, true}, {"Add File\u2026", false, true},
                            {"Attach Selection", true, false}}));
  sel.set_mode(Mode::GenerateImage);
  EXPECT_EQ(items(), (Items{{"Edit Selected Image", false, true}})) << "no picture selected";
  // With no picture selected the row can't be switched on, but one that is already on must stay
  // enabled, or the user could not switch it off.
  rig.active().selection.edit_picture = true;
  EXPECT_EQ(items(), (Items{{"Edit Selected Image", true, false}})) << "checked stays switchable";
  rig.active().selection.set_mode(Mode::GenerateVideo);
  EXPECT_TRUE(items().empty());

  // The button opens it; disabled, it opens nothing.
  rig.active().selection.set_mode(Mode::Design);
  rig.settle();
  const ecs::Entity button = *rig.button(Action{Action::AttachFile{}});
  EXPECT_TRUE(rig.shown(button));
  if (rig.world().messages<tsr_design::popover::OpenMenu>() == nullptr)
    rig.app.add_message<tsr_design::popover::OpenMenu>();
  ecs::MessageCursor<tsr_design::popover::OpenMenu> menus;
  // Sums the items of the menus opened since the last call, so 3 means one Design menu and 0 means
  // no menu. The call before the first click discards older messages.
  const auto opened = [&] {
    std::size_t n = 0;
    menus.read(*rig.world().messages<tsr_design::popover::OpenMenu>(), [&](const auto& m) { n += m.items.size(); });
    return n;
  };
  (void)opened();
  (void)rig.world().trigger_targets(ui::Pointer<ui::Click>{}, button);
  EXPECT_EQ(opened(), 3u);
  // Set by hand with no frame before the click, so no system can put the value back first.
  rig.world().get_mut<tsr_design::tokens::Disabled>(button)->get().value = true;
  (void)rig.world().trigger_targets(ui::Pointer<ui::Click>{}, button);
  EXPECT_EQ(opened(), 0u);
}

}  // namespace

namespace {

namespace native = tessarine::agent::panel::native;

TEST(AgentComposerMotion, SparkShimmerAndSeconds) {
  // A quarter turn in radians, π / 2.
  constexpr float kQuarter = 1.57079633f;
  // The angle repeats after 1.4 seconds: 2.1 is 1.4 + 0.7 and gives the same eighth of a turn as
  // 0.7. With reduced motion it stays at 0.
  const std::tuple<double, bool, float> sparks[] = {
      {0.0, false, 0}, {0.7, false, kQuarter / 2}, {1.4, false, 0}, {2.1, false, kQuarter / 2}, {0.7, true, 0}};
  for (const auto& [t, reduced, want] : sparks) EXPECT_NEAR(native::spark_angle(t, reduced), want, 1e-4) << t;
  EXPECT_NEAR(native::shimmer_angle(1.0, false), 1.8f, 1e-5);
  // The shimmer turns 1.8 radians a second. After 4 seconds that is 7.2, less one full turn of
  // 6.283, so about 0.917.
  EXPECT_NEAR(native::shimmer_angle(4.0, false), 7.2f - 6.2831853f, 1e-4) << "within one turn";
  EXPECT_EQ(native::shimmer_angle(4.0, true), 0.0f);
  const auto now = std::chrono::steady_clock::now();
  // Part seconds are cut off and not rounded: 75.9 seconds reads "75s". The current time is passed
  // in, so the result doesn't depend on when the test runs.
  EXPECT_EQ(native::elapsed_text(now - std::chrono::milliseconds(75'900), now), "75s");
  EXPECT_EQ(native::elapsed_text(std::nullopt, now), "0s");
}

TEST(AgentComposerMotion, TheWorkingBlockTurnsAndCounts) {
  Rig rig;
  ASSERT_FALSE(session::script_scene(rig.world(), "working"));
  rig.active().started = std::chrono::steady_clock::now() - std::chrono::milliseconds(75'900);
  rig.settle();
  const auto sparks = rig.marked<tsr_agent::transcript::Spark>();
  ASSERT_EQ(sparks.size(), 1u);
  // Takes the time from the app's own clock after the last frame, so the expected angle is worked
  // out from the same instant the system used.
  const auto* time = rig.world().get_resource<ecs::Time>();
  const double t = time ? time->elapsed_secs() : 0.0;
  EXPECT_NEAR(rig.world().get<ui::UiTransform>(sparks[0])->rotation, native::spark_angle(t, false), 1e-4);
  for (ecs::Entity e : rig.marked<tsr_agent::transcript::Elapsed>())
    EXPECT_EQ(rig.world().get<ui::Text>(e)->text, "75s");
}

TEST(AgentComposerMotion, TheBorderGlowsWhileThePromptHasFocus) {
  Rig rig;
  // The glow is tested with the agent panel as the one docked, and with the Chrome resource in
  // place, whose sheet flag is switched further down.
  auto& dock = rig.world().init_resource<tessarine::inspector::panel::DockMode>();
  dock.value = tessarine::inspector::panel::DockMode::Agent;
  (void)rig.world().init_resource<tessarine::layout::Chrome>();
  const ecs::Entity box = rig.marked<c::SlashAnchor>().at(0);
  // A box without the component and one with an empty list both count as no glow. The list is
  // returned by copy, so a later frame can't change what a check looks at.
  const auto gradients = [&] {
    const auto* g = rig.world().get<ui::BorderGradient>(box);
    return g ? g->gradients : std::vector<ui::ConicGradient>{};
  };
  rig.settle();
  EXPECT_TRUE(gradients().empty()) << "no focus";
  rig.world().init_resource<ui::InputFocus>().set(rig.prompt());
  rig.app.update();
  ASSERT_EQ(gradients().size(), 1u);
  EXPECT_EQ(gradients()[0].stops.size(), 5u);
  EXPECT_NEAR(gradients()[0].stops[2].color.g, 0.91f, 1e-5) << "mint in the middle";
  // The focus stays on the prompt here, which shows that the sheet alone puts the glow out and
  // that it returns when the sheet goes.
  rig.world().resource_mut<tessarine::layout::Chrome>()->get().export_sheet = true;
  rig.app.update();
  EXPECT_TRUE(gradients().empty()) << "covered by a sheet";
  rig.world().resource_mut<tessarine::layout::Chrome>()->get().export_sheet = false;
  rig.app.update();
  ASSERT_EQ(gradients().size(), 1u);
  rig.world().resource_mut<ui::InputFocus>()->get().set(rig.page);
  rig.app.update();
  EXPECT_TRUE(gradients().empty()) << "focus moved away: emptied in that frame";

  // Reduced motion: built once at 0, then left alone.
  rig.world().init_resource<tsr_design::motion::Motion>().preference = tsr_design::motion::ReduceMotion::On;
  rig.world().resource_mut<ui::InputFocus>()->get().set(rig.prompt());
  rig.app.update();
  ASSERT_EQ(gradients().size(), 1u);
  EXPECT_EQ(gradients()[0].start, 0.0f);
  // A steady start angle could also come from writing 0 again in each frame. The tick shows that
  // the border isn't written at all.
  const auto ticks = rig.world().get_mut<ui::BorderGradient>(box)->ticks().changed;
  rig.settle(3);
  EXPECT_EQ(rig.world().get_mut<ui::BorderGradient>(box)->ticks().changed, ticks);
}

}  // namespace

namespace {

TEST(AgentComposerHeader, TheHistoryPickerTicksTheCurrentConversation) {
  Rig rig;
  // Registers the message type if the rig hasn't, because the cursor below reads through this
  // pointer.
  if (rig.world().messages<tsr_design::popover::OpenPicker>() == nullptr)
    rig.app.add_message<tsr_design::popover::OpenPicker>();
  std::vector<common::Uuid> ids;
  for (auto s : rig.world().query<tessarine::state::Studio>())
    for (const char* prompt : {"first", "second", "third"}) {
      session::conversations::Conversation conv;
      conv.id = common::Uuid::new_v4();
      // The conversation has no title of its own here; the picker's label comes from the text of
      // this row.
      conv.rows.push_back({1, "You", prompt, "", false, 0});
      s->media.conversations.threads.push_back(conv);
      ids.push_back(conv.id);
    }
  // Makes the middle conversation the current one, so that a tick on the newest or the oldest
  // would be caught.
  rig.active().private_id = ids[1];
  rig.settle();
  const ecs::Entity history = rig.marked<panel::native::HistoryButton>().at(0);
  ecs::MessageCursor<tsr_design::popover::OpenPicker> cursor;
  std::vector<tsr_design::popover::OpenPicker> opened;
  // Empties the list before reading, so it holds just the pickers opened since the last call. The
  // first call discards any earlier ones.
  const auto read = [&] {
    opened.clear();
    cursor.read(*rig.world().messages<tsr_design::popover::OpenPicker>(),
                [&](const tsr_design::popover::OpenPicker& m) { opened.push_back(m); });
  };
  read();
  (void)rig.world().trigger_targets(ui::Pointer<ui::Click>{}, history);
  read();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].field.as_str(), "ai.conversation-history");
  EXPECT_EQ(opened[0].anchor, history);
  ASSERT_EQ(opened[0].groups.size(), 1u);
  std::vector<std::pair<std::string, std::string>> choices;
  for (const auto& ch : opened[0].groups[0].choices) choices.emplace_back(ch.value, ch.label);
  // The conversations were pushed oldest first, so the picker must list them in reverse.
  EXPECT_EQ(choices, (std::vector<std::pair<std::string, std::string>>{
                         {ids[2].to_string(), "third"}, {ids[1].to_string(), "second"}, {ids[0].to_string(), "first"}}))
      << "newest first";
  // The choice carries its own action, with the id of the conversation it opens.
  EXPECT_EQ(opened[0].groups[0].choices[0].action,
            tsr_design::action::Action::message(Action{Action::OpenConversation{ids[2]}}));
  // The tick isn't part of the choices. It follows from the form value kept on the button, which
  // has to equal the value of one choice, here the UUID of "second".
  EXPECT_EQ(rig.world().get<spec::InstanceValues>(history)->values.get("ai.conversation-history").text(),
            ids[1].to_string())
      << "the ticked choice";
}

}  // namespace

namespace {

TEST(AgentComposerDrop, TheBoxLightsWhileAFileIsHeldOverThePanel) {
  Rig rig;
  const ecs::Entity box = rig.marked<c::DropTarget>().at(0);
  const auto border = [&] { return rig.world().get<tsr_design::tokens::BorderTok>(box)->tok.id; };
  EXPECT_EQ(border(), 12u);
  // This call takes effect at once, with no frame in between, which is why the border can be
  // checked before the update puts it back.
  tessarine::agent::attachments::show_drop_target(rig.world(), true);
  EXPECT_EQ(border(), 19u);
  rig.app.update();
  EXPECT_EQ(border(), 12u) << "no file held: the attach system puts it back";
  // The system runs in each frame to keep the border right, so it has to compare before it writes,
  // or the box would count as changed all the time.
  const auto ticks = rig.world().get_mut<tsr_design::tokens::BorderTok>(box)->ticks().changed;
  rig.settle();
  EXPECT_EQ(rig.world().get_mut<tsr_design::tokens::BorderTok>(box)->ticks().changed, ticks) << "unchanged, unwritten";
}

// ---- Mentions in the shared chat

// The document takes the sample shared chat: Alice (the user) and Bob.
tsr_sync_ui::chat::SharedChat& share(Rig& rig) {
  ecs::Entity document{};
  // Keeps the last document of the query, which is the one document in these one-window rigs.
  for (const auto& [e, studio] : rig.world().query<ecs::Entity, const tessarine::state::Studio>()) document = e;
  tsr_sync_ui::chat::SharedChat& chat = shared_chat_fixture::share(rig.world(), document);
  rig.settle();
  return chat;
}

TEST(AgentComposerMentions, TheNamesOfTheChatComplete) {
  Rig rig;
  Keys keys(rig);
  keys.type("@a");
  EXPECT_TRUE(keys.popups().empty()) << "a private conversation mentions nobody";

  tsr_sync_ui::chat::SharedChat& chat = share(rig);
  keys.type("@");
  // The agent comes first, then the members, with the user's own name among them.
  EXPECT_EQ(popup_texts(rig), (std::vector<std::string>{"@agent", "@Alice", "@Bob"}));
  keys.type("hi @agent");
  EXPECT_TRUE(keys.popups().empty()) << "a name typed out is not offered again";
  keys.type("mail@b");
  EXPECT_TRUE(keys.popups().empty()) << "only a word that starts with @";
  keys.type("hi @b");
  EXPECT_EQ(popup_texts(rig), std::vector<std::string>{"@Bob"});
  EXPECT_EQ(keys.press(window::KeyCode::Enter), std::vector<std::string>{}) << "completes, sends nothing";
  // The queued edit carries the whole prompt and not just the missing letters: "hi " is kept, "@b"
  // becomes "@Bob", and a space is added for the next word.
  EXPECT_EQ(keys.queued(), std::vector<ui::TextEdit>{ui::TextEdit::insert("hi @Bob ")});
  rig.world().init_resource<ui::TextEdits>().flush();

  chat.state().members.push_back({common::Uuid::new_v4(), "Joanna", 4, tsr_sync_protocol::Role::Editor});
  const auto* studio = *tessarine::editor::document::DocumentWorld(rig.world()).studio();
  // Gives the names without the @. The typed "jo" finds "Joanna", so case doesn't matter here
  // either.
  EXPECT_EQ(panel::native::mention_choices("thanks @jo", &rig.active(), studio, {}),
            std::vector<std::string>{"Joanna"});
  keys.type("thanks @jo");
  panel::native::insert_mention(rig.world(), rig.prompt(), "Joanna");
  EXPECT_EQ(keys.queued(), std::vector<ui::TextEdit>{ui::TextEdit::insert("thanks @Joanna ")});
  rig.world().init_resource<ui::TextEdits>().flush();
  // With the agent, Alice, Bob and Joanna these ten make 14 names, well over the limit of eight.
  for (int i = 0; i < 10; ++i)
    chat.state().members.push_back({common::Uuid::new_v4(), "M" + std::to_string(i), 5, tsr_sync_protocol::Role::Editor});
  EXPECT_EQ(panel::native::mention_choices("@", &rig.active(), studio, {}).size(), 8u) << "at most 8";
  EXPECT_TRUE(panel::native::mention_choices("@", nullptr, studio, {}).empty()) << "no session";
}

TEST(AgentComposerMentions, KeysWhileAMessageIsEdited) {
  Rig rig;
  tsr_sync_ui::chat::SharedChat& chat = share(rig);
  Keys keys(rig);
  // Reaches the studio for writing without marking it as changed, so fetching it sets off nothing
  // that watches for changes.
  auto* studio = &rig.world().get_mut<tessarine::state::Studio>(
      *tsr_document_session::document::active_document_entity(rig.world()))->bypass_change_detection();
  rig.active().chat_edit = *session::shared_chat::Edit::begin(*studio, chat.scope(), chat.messages()->front().id, "");
  // The same text opens the popup in this chat when no message is being edited. With the popup out
  // of the way, Return and Escape belong to the edit.
  keys.type("@");
  EXPECT_TRUE(keys.popups().empty()) << "no popup while editing";
  using K = window::KeyCode;
  const std::vector<std::string> save{tsr_agent::Action{tsr_agent::Action::SaveChatEdit{}}.debug()};
  EXPECT_EQ(keys.press(K::Enter), save);
  // The press before ran no frame, so the edit is still open and Escape can send its own action.
  // The settle below then carries them out.
  EXPECT_EQ(keys.press(K::Escape), std::vector<std::string>{tsr_agent::Action{tsr_agent::Action::CancelChatEdit{}}.debug()});
  rig.settle();
  EXPECT_FALSE(rig.active().chat_edit) << "cancelled";
  // The edit was closed above, so a new one is begun for the chord.
  rig.active().chat_edit = *session::shared_chat::Edit::begin(*studio, chat.scope(), chat.messages()->front().id, "");
  rig.world().init_resource<ui::InputFocus>().set(rig.prompt());
  for (auto code : {K::ControlLeft, K::Enter}) {
    window::KeyboardInput k;
    k.key_code = code;
    k.state = window::ButtonState::Pressed;
    rig.world().write_message(k);
  }
  rig.app.update();
  // One Save and no Submit: during an edit the chord must not send the prompt as a new message.
  EXPECT_EQ(keys.drain(), save) << "Ctrl+Return saves the edit too";
}

}  // namespace
