// The AI Models and Account settings pages: built once, then only shown,
// hidden, enabled and refreshed from `SettingsView`, each value written
// only when it differs so a quiet frame marks nothing changed.
#include "tsr_agent/settings.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "panel_nodes.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"

namespace tsr_agent::settings {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using tsr_design::nodes::node;

constexpr std::string_view kWhite = " \t\n\r\f\v";

std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(kWhite);
  // Blank text has no start, and substr would throw on npos. For "  a b " the start is 2 and the
  // last mark is at 4, so 4 - 2 + 1 = 3 bytes remain.
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kWhite) - start + 1);
}

// The first `n` code points of UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n) {
  // at counts bytes and count counts code points, so the cut falls between characters and not
  // inside one.
  std::size_t at = 0, count = 0;
  while (at < text.size() && count < n) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The high bits of the first byte give the length of the sequence: 0xC3 >> 5 is 0x6, so two
    // bytes. A byte that cannot start a sequence counts as one character of one byte, which keeps
    // the loop moving on bad input.
    std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A sequence cut short at the end of the text would otherwise carry at past it.
    at = std::min(text.size(), at + len);
    ++count;
  }
  return std::string(text.substr(0, at));
}

// An edit without a value empties the preference. Blanks are trimmed before the cut, so leading
// ones do not use up the limit.
std::string text_preference(const spec::FormEdit& edit, std::size_t limit) {
  if (!edit.value) return {};
  return first_chars(trimmed(edit.value->display()), limit);
}

ecs::Entity text_line(ecs::World& world, ecs::Entity parent, std::string content, ui::TextFont font, Tok fg,
                      tsr_design::nodes::Wrap wrap = tsr_design::nodes::Wrap::Yes) {
  return tsr_design::nodes::text(world, parent, std::move(content), std::move(font), fg, wrap);
}

using tsr_agent::composer::marked;
using tsr_agent::composer::set_display;

// The comparison goes through get, and get_mut is taken on a real difference. An entity without
// ui::Text is left alone.
void set_text(ecs::World& world, ecs::Entity e, const std::string& want) {
  const auto* t = world.get<ui::Text>(e);
  if (t != nullptr && t->text != want) world.get_mut<ui::Text>(e)->get().text = want;
}

void set_disabled(ecs::World& world, ecs::Entity e, bool disabled) {
  composer::set_flag<tokens::Disabled>(world, e, disabled);
}

void set_selected(ecs::World& world, ecs::Entity e, bool selected) {
  composer::set_flag<tokens::Selected>(world, e, selected);
}

// A one-line entry that is not a form field: named after its row, between
// 120 and 320 px wide, 6 px padding, clipped, body font.
ecs::Entity entry(ecs::World& world, ecs::Entity parent, std::string_view tooltip, std::optional<std::uint32_t> limit,
                  bool masked) {
  ui::Node n;
  n.flex_grow = 1;
  n.min_width = ui::Val::px(120);
  n.max_width = ui::Val::px(320);
  // 20 for the line, 2 * 6 for the padding and 2 for the borders make 34 px. The last two repeat
  // the padding and border set below, so they change together.
  n.min_height = ui::Val::px(20 + 2 * 6 + 2);
  n.padding = ui::UiRect::all(ui::Val::px(6));
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.overflow = ui::Overflow::clip();
  const ecs::Entity e = node(world, parent, n);
  ui::EditableText field;
  // No limit means no cap on length, as in the two email fields.
  field.max_chars = limit;
  field.masked = masked;
  world.insert(e, std::move(field));
  world.insert(e, tokens::ty::body());
  // Long text stays on one line and is cut off by the clipping set above.
  world.insert(e, ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap});
  world.insert(e, tokens::Fg{Tok(14)});
  world.insert(e, tokens::Bg{Tok(3)});
  world.insert(e, tokens::BorderTok{Tok(11)});
  world.insert(e, ui::BorderRadius::px(6));
  world.insert(e, tsr_design::tooltip::Tooltip::new_(tooltip));
  return e;
}

ecs::Entity button_row(ecs::World& world, ecs::Entity parent, float gap) {
  return detail::wrapping_row(world, parent, gap, gap);
}

// 0 is filled, 3 is plain and other numbers are outlined; the callers here pass 2 for outlined.
spec::ButtonStyle style_of(int kind) {
  switch (kind) {
    case 0: return spec::ButtonStyle::Filled();
    case 3: return spec::ButtonStyle::Plain();
    default: return spec::ButtonStyle::Outlined();
  }
}

// The button sends action when pressed, and the AccountButton component keeps a second copy from
// which show_account_forms decides whether to show it. The move comes last because the spawn call
// still needs action.
ecs::Entity account_button(ecs::World& world, ecs::Entity parent, Action action, std::string_view label, int kind) {
  const ecs::Entity b = buttons::spawn_message_button(world, parent, action, label, style_of(kind));
  world.insert(b, AccountButton{std::move(action)});
  return b;
}

// Enter in the code field verifies the code; the address field leaves it
// to the toolkit.
void code_keys(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& t, ecs::World& world) {
  const window::KeyboardInput& key = t->input;
  // A key press also has a release; without this test one Enter would verify twice.
  if (key.state != window::ButtonState::Pressed) return;
  if (key.logical_key.kind != window::Key::Kind::Named || key.logical_key.value != "Enter") return;
  // An input method's composition takes its own Enter.
  if (const auto* field = world.get<ui::EditableText>(t.target()); field && !field->preedit.empty()) return;
  // The key is used up here, so it does not travel on to the entities above the field.
  t.propagate(false);
  // The same message as the Verify Code button sends, so both ways end in one handler.
  world.write_message(Action{Action::VerifyEmailCode{}});
}

}  // namespace

// The cast makes the index print as a number; a byte-sized one would print as a character.
std::ostream& operator<<(std::ostream& os, const SelectModelsTab& select) {
  return os << "SelectModelsTab(" << static_cast<int>(select.index) << ")";
}

// ---- AI Models

spec::ChoiceGroup group(std::vector<spec::Choice> choices) {
  spec::ChoiceGroup g;
  g.choices = std::move(choices);
  return g;
}

// Lays out one settings row: a label in a box of fixed width, then whatever content adds to the
// row. The return value is the row itself, not the label.
ecs::Entity labeled(ecs::World& world, ecs::Entity parent, std::string label, const Content& content) {
  ui::Node row;
  row.align_items = ui::Align::Center;
  row.column_gap = ui::Val::px(10);
  row.flex_shrink = 0;
  const ecs::Entity r = node(world, parent, row);
  ui::Node box;
  // The fixed width, together with no shrinking, makes the fields of successive rows start at the
  // same place.
  box.width = ui::Val::px(124);
  box.flex_shrink = 0;
  const ecs::Entity b = node(world, r, box);
  (void)text_line(world, b, std::move(label), tokens::ty::body(), Tok(15));
  // Called after the label is spawned, so the controls stand to its right.
  content(world, r);
  return r;
}

// The row label is empty because labeled has already drawn one. The field id must be a key known
// to both apply_preference and shown_values: the first stores what is chosen, the second supplies
// what is shown.
void picker(ecs::World& world, ecs::Entity parent, std::string_view field, std::string prompt,
            std::vector<spec::Choice> choices) {
  spec::Control::Picker p;
  p.groups.push_back(group(std::move(choices)));
  p.placeholder = std::move(prompt);
  tsr_design::form::controls::spawn_control(
      world, parent, spec::RowSpec::new_("", spec::FieldId(std::string(field)), spec::Control(std::move(p))));
}

// Wraps the settings of one provider. The blocks for all providers exist side by side, and
// provider_fields_ui displays the one whose ProviderFields matches the chosen provider.
ecs::Entity provider_fields(ecs::World& world, ecs::Entity parent, Provider provider, const Content& content) {
  ui::Node block;
  block.flex_direction = ui::FlexDirection::Column;
  block.row_gap = ui::Val::px(9);
  block.flex_shrink = 0;
  const ecs::Entity b = node(world, parent, block);
  world.insert(b, ProviderFields{provider});
  content(world, b);
  return b;
}

namespace {

void text_field(ecs::World& world, ecs::Entity parent, std::string_view field) {
  tsr_design::form::controls::spawn_control(
      world, parent, spec::RowSpec::new_("", spec::FieldId(std::string(field)), spec::Control::Text{}));
}

}  // namespace

void mount_openrouter_key(ecs::World& world, ecs::Entity parent) {
  (void)labeled(world, parent, "API key", [](ecs::World& w, ecs::Entity row) {
    // The key is a plain entry and not a form field, so it is absent from apply_preference and
    // shown_values. Its text is masked, and the OpenRouterKey component is what marks the entry
    // for lookup.
    const ecs::Entity key = entry(w, row, "Paste a new OpenRouter API key, then select Save Key.", kKeyFieldChars, true);
    w.insert(key, OpenRouterKey{});
  });
  // Empty until provider_fields_ui copies openrouter_status into it.
  const ecs::Entity status = text_line(world, parent, "", tokens::ty::small(), Tok(15));
  world.insert(status, OpenRouterStatus{});
  const ecs::Entity row = button_row(world, parent, 8);
  (void)buttons::spawn_message_button(world, row, Action{Action::SaveOpenRouterKey{}}, "Save Key", style_of(2));
  (void)buttons::spawn_message_button(world, row, Action{Action::ClearOpenRouterKey{}}, "Remove Key", style_of(2));
}

void mount_agent_settings(ecs::World& world, ecs::Entity parent, const Content& acp_fields) {
  (void)labeled(world, parent, "Provider", [](ecs::World& w, ecs::Entity row) {
    std::vector<spec::Choice> choices;
    for (const Provider p : {Provider::Cloud, Provider::Acp, Provider::OpenRouter}) {
      // Indexed by the value of the provider, not by the turn of the loop: ACP Agent is the last
      // label although the loop takes Acp second. The loop sets the order in the list; this array
      // has to follow the values.
      static constexpr std::array<std::string_view, 3> kLabels{"Vandrel Cloud", "OpenRouter", "ACP Agent"};
      // The id is what comes back as the text of the edit, where Provider::from_id reads it.
      choices.push_back(spec::Choice::new_(std::string(p.id()), std::string(kLabels[p.value()])));
    }
    picker(w, row, "ai.default.provider", "Choose agent provider", std::move(choices));
  });
  (void)provider_fields(world, parent, Provider::Cloud, [](ecs::World& w, ecs::Entity block) {
    (void)labeled(w, block, "Scripting model",
                  [](ecs::World& w2, ecs::Entity row) { text_field(w2, row, "ai.default.script-model"); });
    (void)text_line(w, block, "Leave the scripting model empty to let Vandrel Cloud choose.", tokens::ty::small(),
                    Tok(15));
  });
  (void)provider_fields(world, parent, Provider::OpenRouter, [](ecs::World& w, ecs::Entity block) {
    (void)labeled(w, block, "Model ID",
                  [](ecs::World& w2, ecs::Entity row) { text_field(w2, row, "ai.default.openrouter-model"); });
    (void)text_line(w, block, "Enter the ID of an OpenRouter model that supports tool calling.",
                    tokens::ty::small(), Tok(15));
    mount_openrouter_key(w, block);
  });
  (void)provider_fields(world, parent, Provider::Acp, acp_fields);
}

void mount_generation_settings(ecs::World& world, ecs::Entity parent) {
  (void)labeled(world, parent, "Image model", [](ecs::World& w, ecs::Entity row) {
    // The id "automatic" is also what shown_values supplies when no image model is set, so the
    // picker shows this choice.
    picker(w, row, "ai.default.model", "Choose image model", {spec::Choice::new_("automatic", "Automatic")});
  });
}

// Builds the tab bar and all panes at once; later only display and selection change. Without
// mcp_pane the MCP tab is left out, and this works because it stands last: the other two keep
// their indexes.
void mount_models(ecs::World& world, ecs::Entity parent, const Content& acp_fields,
                  const std::optional<McpPane>& mcp_pane) {
  ui::Node column;
  column.flex_direction = ui::FlexDirection::Column;
  column.row_gap = ui::Val::px(14);
  column.flex_grow = 1;
  // A zero minimum lets the column become shorter than its contents. Without it here and on body,
  // the page would grow with a long pane and not scroll.
  column.min_height = ui::Val::zero();
  const ecs::Entity root = node(world, parent, column);
  world.insert(root, ModelValues{});
  // Starts empty; model_values fills it on its next run because the component is newly added.
  world.insert(root, spec::InstanceValues{});

  static constexpr std::array<std::string_view, 3> kTabs{"Agent", "Vandrel Cloud generation", "MCP"};
  const std::size_t tabs = mcp_pane ? 3 : 2;
  const ecs::Entity bar = button_row(world, root, 4);
  for (std::size_t i = 0; i < tabs; ++i) {
    const auto index = static_cast<std::uint8_t>(i);
    const ecs::Entity b =
        buttons::spawn_message_button(world, bar, SelectModelsTab{index}, kTabs[i], style_of(3));
    // The same index goes into the message, the button and the pane further down, and
    // models_tab_ui matches them by it.
    world.insert(b, ModelsTabButton{index});
    world.insert(b, tokens::Selected{i == 0});
  }
  ui::Node body;
  body.flex_direction = ui::FlexDirection::Column;
  body.flex_grow = 1;
  body.min_height = ui::Val::zero();
  body.overflow = ui::Overflow::scroll_y();
  const ecs::Entity b = node(world, root, body);
  for (std::size_t i = 0; i < tabs; ++i) {
    ui::Node pane;
    pane.flex_direction = ui::FlexDirection::Column;
    pane.row_gap = ui::Val::px(10);
    // Panes keep their full height, so a long one overflows body and can be scrolled instead of
    // being squeezed.
    pane.flex_shrink = 0;
    pane.display = i == 0 ? ui::Display::Flex : ui::Display::None;
    const ecs::Entity p = node(world, b, pane);
    world.insert(p, ModelsTab{static_cast<std::uint8_t>(i)});
    if (i == 0) mount_agent_settings(world, p, acp_fields);
    if (i == 1) mount_generation_settings(world, p);
    // mcp_pane holds a value here, as i reaches 2 only when there are three tabs.
    if (i == 2) (*mcp_pane)(world, p, kMcpField);
  }
}

// Stores one edited field, chosen by its key; an unknown key changes nothing. An edit without a
// value clears the three free-text preferences but is ignored for the provider, the ACP agent, the
// MCP switch and the image model.
void apply_preference(Preferences& preferences, const spec::FormEdit& edit) {
  const std::string_view key = edit.key.as_str();
  const std::string text = edit.value ? edit.value->display() : std::string();
  if (key == "ai.default.provider") {
    if (!edit.value) return;
    // An id that names no provider leaves the current one in place.
    if (const auto provider = Provider::from_id(text)) preferences.provider = *provider;
  } else if (key == "ai.default.script-model") {
    preferences.script_model = text_preference(edit, kTextPreferenceChars);
  } else if (key == "ai.default.openrouter-model") {
    preferences.openrouter_model = text_preference(edit, kTextPreferenceChars);
  } else if (key == "ai.default.acp-command") {
    preferences.acp_command = text_preference(edit, kAcpCommandChars);
  } else if (key == "ai.default.acp-agent") {
    if (edit.value) preferences.select_acp_agent(text);
  } else if (key == kMcpField) {
    if (!edit.value) return;
    if (const auto on = edit.value->as_bool()) preferences.mcp_enabled = *on;
  } else if (key == "ai.default.model") {
    if (!edit.value) return;
    // Text that is not a UUID, such as "automatic", leaves no image model set, which shown_values
    // turns back into "automatic".
    preferences.image_model = common::Uuid::parse(text);
  }
}

// The way back from apply_preference, covering the same seven keys. A preference added to one
// needs adding to the other, or its field would not show what is stored.
spec::FormValues shown_values(const Preferences& preferences) {
  spec::FormValues values;
  const auto text = [&](std::string_view id, std::string value) {
    values.set(spec::FieldId(std::string(id)), spec::Shown::own(spec::Value::Text(std::move(value))));
  };
  text("ai.default.model", preferences.image_model ? preferences.image_model->to_string() : "automatic");
  text("ai.default.provider", std::string(preferences.provider.id()));
  text("ai.default.openrouter-model", preferences.openrouter_model);
  text("ai.default.acp-command", preferences.acp_command);
  // No selection is shown as empty text.
  text("ai.default.acp-agent", preferences.acp_registry_selection.value_or(""));
  values.set(spec::FieldId(std::string(kMcpField)), spec::Shown::own(spec::Value::Bool(preferences.mcp_enabled)));
  text("ai.default.script-model", preferences.script_model);
  return values;
}

// Pushes the preferences into the form of each mounted models page. It acts when SettingsView
// changed, on its own first run, and for a page that has just been added while the view was quiet.
void model_values(ecs::World& world, ecs::Local<ValuesMemory> memory) {
  auto view = world.resource_mut<SettingsView>();
  if (!view) return;
  // The first run counts as a change, whatever the view says about itself.
  const bool changed = view->is_changed() || !memory->seen;
  memory->seen = true;
  std::optional<spec::FormValues> values;
  for (const ecs::Entity e : marked<ModelValues>(world)) {
    auto instance = world.get_mut<spec::InstanceValues>(e);
    if (!instance) continue;
    if (!changed && !instance->is_added()) continue;
    // Built for the first page that needs it and reused for the rest, so a quiet frame builds
    // nothing.
    if (!values) values = shown_values(world.get_resource<SettingsView>()->preferences);
    if (!(instance->read().values == *values)) (*instance)->values = *values;
  }
}

void provider_fields_ui(ecs::World& world) {
  const auto* view = world.get_resource<SettingsView>();
  if (view == nullptr) return;
  const Provider provider = view->preferences.provider;
  // Copied, as is the provider, because the loops change the world and must not depend on the view
  // pointer while they do.
  const std::string status = view->openrouter_status;
  // Blocks of other providers are hidden, not removed, so they come back as they were.
  for (const ecs::Entity e : marked<ProviderFields>(world))
    set_display(world, e, world.get<ProviderFields>(e)->provider == provider);
  for (const ecs::Entity e : marked<OpenRouterStatus>(world)) set_text(world, e, status);
}

// Moves the tab choice from messages into ActiveModelsTab, then draws buttons and panes from that
// resource. An index without a mounted pane would leave all panes hidden.
void models_tab_ui(ecs::World& world, ecs::Local<TabsMemory> memory) {
  std::optional<std::uint8_t> chosen;
  // Each message overwrites the one before, so with 1 and then 2 in the queue tab 2 is shown.
  if (const auto* queue = world.messages<SelectModelsTab>())
    memory->selects.read(*queue, [&](const SelectModelsTab& s) { chosen = s.index; });
  if (chosen) {
    auto active = world.resource_mut<ActiveModelsTab>();
    if (active && active->read().index != *chosen) (*active)->index = *chosen;
  }
  const auto* active = world.get_resource<ActiveModelsTab>();
  // Without the resource the first tab is shown.
  const std::uint8_t index = active != nullptr ? active->index : 0;
  for (const ecs::Entity e : marked<ModelsTabButton>(world))
    set_selected(world, e, world.get<ModelsTabButton>(e)->index == index);
  for (const ecs::Entity e : marked<ModelsTab>(world)) set_display(world, e, world.get<ModelsTab>(e)->index == index);
}

// ---- Account

std::string_view availability() { return "Sign in with your Vandrel account."; }

// Puts the account line above the message. An account without an email and the message "Offline"
// give "Signed in\nOffline"; a message without an account stands alone, and with neither the
// sign-in invitation appears.
std::string account_details(const std::optional<tsr_cloud_client::cloud::Account>& account, std::string_view message) {
  std::vector<std::string> lines;
  if (account) lines.push_back(account->email.value_or("Signed in"));
  if (!message.empty()) lines.emplace_back(message);
  if (lines.empty()) return std::string(availability());
  // At least one line exists after the return above, so front is valid, and the loop puts line
  // breaks between lines but not after the last.
  std::string out = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) out += "\n" + lines[i];
  return out;
}

// AccountName starts with nothing filled, which makes show_account_forms write the stored name
// into the entry as soon as an account is there. Save Name is an account button, so it is hidden
// and disabled along with the others.
void mount_account_name(ecs::World& world, ecs::Entity parent) {
  ui::Node form;
  form.flex_direction = ui::FlexDirection::Column;
  form.flex_shrink = 0;
  const ecs::Entity f = node(world, parent, form);
  world.insert(f, AccountNameForm{});
  (void)labeled(world, f, "Account name", [](ecs::World& w, ecs::Entity row) {
    const ecs::Entity name =
        entry(w, row, "Name shown to collaborators. Clear it to use the part of your email before @.",
              kAccountNameChars, false);
    w.insert(name, AccountName{});
    (void)account_button(w, row, Action{Action::SaveAccountName{}}, "Save Name", 2);
  });
}

// Both entries carry CodeField, and its value tells the address from the code. The form is
// displayed while the cloud is ready and nobody is signed in.
void mount_email_code(ecs::World& world, ecs::Entity parent) {
  ui::Node form;
  form.flex_direction = ui::FlexDirection::Column;
  form.row_gap = ui::Val::px(8);
  form.flex_shrink = 0;
  const ecs::Entity f = node(world, parent, form);
  world.insert(f, CodeForm{});
  (void)text_line(world, f, "Continue with an email code", tokens::ty::strong(), Tok(14));
  (void)labeled(world, f, "Email address", [](ecs::World& w, ecs::Entity row) {
    const ecs::Entity e = entry(w, row, "Address used to request the email", std::nullopt, false);
    w.insert(e, CodeField{CodeField::kEmail});
  });
  (void)labeled(world, f, "Email code", [](ecs::World& w, ecs::Entity row) {
    const ecs::Entity e = entry(w, row, "Code from your latest email", std::nullopt, false);
    w.insert(e, CodeField{CodeField::kCode});
    // The observer sits on the code entry alone, so Enter in the address entry does not verify.
    w.observe(e, &code_keys);
  });
  const ecs::Entity row = button_row(world, f, 8);
  (void)account_button(world, row, Action{Action::VerifyEmailCode{}}, "Verify Code", 2);
}

void mount_account(ecs::World& world, ecs::Entity parent) {
  ui::Node column;
  column.flex_direction = ui::FlexDirection::Column;
  column.row_gap = ui::Val::px(12);
  const ecs::Entity page = node(world, parent, column);
  world.insert(page, tsr_design::tab::TabScope{});

  ui::Node card;
  card.align_items = ui::Align::Center;
  card.padding = ui::UiRect::all(ui::Val::px(16));
  card.column_gap = ui::Val::px(12);
  card.border = ui::UiRect::all(ui::Val::px(1));
  card.flex_shrink = 0;
  const ecs::Entity c = node(world, page, card);
  world.insert(c, ui::BorderRadius::px(7));
  world.insert(c, tokens::BorderTok{Tok(11)});
  // If no icon has this name, the card goes without one.
  if (const auto icon = tsr_design::icons::Icon::from_name("account"))
    (void)tsr_design::icons::spawn_icon(world, c, *icon, Tok(15), 26);
  ui::Node lines;
  lines.flex_direction = ui::FlexDirection::Column;
  lines.row_gap = ui::Val::px(5);
  // Lets the text column become narrower than its longest line, so it can shrink inside the card
  // and not push past the edge.
  lines.min_width = ui::Val::zero();
  lines.flex_shrink = 1;
  const ecs::Entity l = node(world, c, lines);
  (void)text_line(world, l, "Vandrel Cloud", tokens::ty::title(), Tok(14));
  // A starting text, replaced by account_text from the view through the AccountText component.
  const ecs::Entity description = text_line(world, l, std::string(availability()), tokens::ty::body(), Tok(15));
  world.insert(description, AccountText{});

  const ecs::Entity row = button_row(world, page, 8);
  // All five buttons are spawned regardless of the sign-in state, which show_account_forms applies
  // later. The number is the style: Sign In is filled, the others are outlined.
  const std::pair<Action, std::pair<std::string_view, int>> kButtons[] = {
      {Action{Action::SignIn{}}, {"Sign In", 0}},          {Action{Action::CreateAccount{}}, {"Create Account", 2}},
      {Action{Action::Refresh{}}, {"Refresh", 2}},         {Action{Action::SignOut{}}, {"Sign Out", 2}},
      {Action{Action::DeleteAccount{}}, {"Delete Account", 2}}};
  for (const auto& [action, look] : kButtons) {
    const ecs::Entity b = account_button(world, row, action, look.first, look.second);
    // Set after spawning, so this size replaces the one the button came with.
    auto n = world.get_mut<ui::Node>(b);
    (*n)->height = ui::Val::px(28);
    (*n)->min_width = ui::Val::px(144);
  }
  mount_account_name(world, page);
  mount_email_code(world, page);
}

// Brings the account page in line with SettingsView. Buttons follow signed_in, whereas the name
// form and its text follow account, so the two need not change in the same frame.
void show_account_forms(ecs::World& world) {
  const auto* view = world.get_resource<SettingsView>();
  if (view == nullptr) return;
  // A full copy, so changing components below cannot disturb what is being read.
  const SettingsView v = *view;
  for (const ecs::Entity e : marked<AccountText>(world)) set_text(world, e, v.account_text);
  for (const ecs::Entity e : marked<AccountButton>(world)) {
    // A reference into the component, so the tests below finish with it before display and
    // disabled flags are written.
    const Action& action = world.get<AccountButton>(e)->action;
    const bool signed_out_button = std::holds_alternative<Action::SignIn>(action.kind) ||
                                   std::holds_alternative<Action::CreateAccount>(action.kind) ||
                                   std::holds_alternative<Action::VerifyEmailCode>(action.kind);
    // Shown when exactly one of the two holds. Signed out, Sign In gives true != false and shows,
    // while Sign Out gives false != false and hides; signed in, it is the other way round.
    set_display(world, e, signed_out_button != v.signed_in);
    set_disabled(world, e, !v.cloud_ready || v.busy);
  }
  for (const ecs::Entity e : marked<CodeForm>(world)) set_display(world, e, v.cloud_ready && !v.signed_in);
  for (const ecs::Entity e : marked<AccountNameForm>(world)) set_display(world, e, v.account.has_value());
  for (const ecs::Entity e : marked<AccountName>(world)) {
    const AccountName& record = *world.get<AccountName>(e);
    if (!v.account) {
      // Nothing filled means the entry was cleared already, or was not yet written to.
      if (!record.filled) continue;
      // Forgetting the account makes the same one fill the entry again at its next sign-in, and
      // clearing the text keeps the old name from staying behind.
      world.get_mut<AccountName>(e)->get().filled.reset();
      if (auto field = world.get_mut<ui::EditableText>(e)) {
        (*field)->text.clear();
        (*field)->cursor = (*field)->anchor = 0;
      }
      continue;
    }
    // filled remembers the account last written into the entry. While it equals the current one
    // the entry is left alone, which keeps what the user is typing; without this test each run
    // would overwrite it.
    if (record.filled == v.account) continue;
    // Recorded along with the write, so the next run finds them equal and stops above.
    world.get_mut<AccountName>(e)->get().filled = v.account;
    if (auto field = world.get_mut<ui::EditableText>(e)) {
      (*field)->text = v.account->second;
      (*field)->cursor = (*field)->anchor = static_cast<std::uint32_t>(v.account->second.size());
    }
  }
}

// Both resources are created before the systems that read them can run. The order among the four
// systems does not matter: none reads a component or resource that another of them writes.
void AgentSettingsPlugin::build(ecs::App& app) {
  app.init_resource<SettingsView>();
  app.init_resource<ActiveModelsTab>();
  app.add_message<SelectModelsTab>();
  tsr_design::wake::wake_on<SelectModelsTab>(app);
  app.configure_sets(ecs::Update, ecs::SetConfigs(SettingsWidgets::set())
                                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell)));
  app.add_systems(ecs::Update, ecs::group(ecs::system("tsr_agent::settings::model_values", &model_values),
                                          ecs::system("tsr_agent::settings::provider_fields_ui", &provider_fields_ui),
                                          ecs::system("tsr_agent::settings::models_tab_ui", &models_tab_ui),
                                          ecs::system("tsr_agent::settings::show_account_forms", &show_account_forms))
                                   .in_set(SettingsWidgets::set()));
}

}  // namespace tsr_agent::settings
