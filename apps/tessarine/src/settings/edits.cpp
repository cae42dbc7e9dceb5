// The settings forms: every edit of the window applied in one place, the
// form values filled from the preferences, and the three values that
// follow the preferences every frame (the root text size, the presenter
// layout, the Toolbar checkbox).
#include <charconv>

#include "tessarine/settings/systems.hpp"
#include "tsr_agent/settings.hpp"
#include "tessarine/settings/webcam.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::settings {

namespace {

namespace doc = tsr_document_session::document;
namespace spec = tsr_design::form::spec;
using tsr_model::props::PropValue;

// fill builds its keys with this prefix and apply_edits cuts it off again, so
// "settings.presenter.notes-size" reaches edit_presenter_layout as "notes-size".
constexpr std::string_view kPresenterPrefix = "settings.presenter.";

// Gives nothing for a missing value or one of another kind, so the caller keeps what is stored
// instead of reading it as false.
std::optional<bool> only_bool(const spec::FormEdit& edit) {
  if (!edit.value || !edit.value->is_bool()) return std::nullopt;
  return edit.value->as_bool();
}

// A missing value becomes an empty string, which the lookups then treat like any unknown text.
std::string text_of(const spec::FormEdit& edit) { return edit.value ? edit.value->display() : std::string(); }

// Reads a whole decimal number and clamps it. With limits 14 to 48 and fallback 24, "30" gives 30
// and "200" gives 48, while "", "-5", "24px" and "70000" (too big for 16 bits) give 24.
std::uint16_t size_of(const std::string& text, std::uint16_t lo, std::uint16_t hi, std::uint16_t fallback) {
  std::uint16_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that is not a digit, so the end check is what refuses
  // "24px" instead of taking it as 24.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return fallback;
  return std::clamp(n, lo, hi);
}

spec::Shown own_bool(bool b) { return spec::Shown::own(spec::Value::Bool(b)); }
spec::Shown own_text(std::string_view t) { return spec::Shown::own(spec::Value::Text(std::string(t))); }

}  // namespace

// Changes one member of the layout, chosen by the key without its prefix. The result is false only
// for an edit without a value; an unknown suffix or an unusable value still returns true.
bool edit_presenter_layout(deck_runtime::present::PresenterLayout& layout, std::string_view suffix,
                           const spec::FormEdit& edit) {
  if (!edit.value) return false;
  using deck_runtime::present::PresenterTimerMode;
  // The keys are the hyphenated form names, which need not match the member: "builds-left" sets
  // show_builds_left. A new flag needs a row here and a matching line in fill.
  const std::pair<std::string_view, bool deck_runtime::present::PresenterLayout::*> flags[] = {
      {"current", &deck_runtime::present::PresenterLayout::current},
      {"next", &deck_runtime::present::PresenterLayout::next},
      {"notes", &deck_runtime::present::PresenterLayout::notes},
      {"clock", &deck_runtime::present::PresenterLayout::clock},
      {"ready-to-advance", &deck_runtime::present::PresenterLayout::ready_to_advance},
      {"builds-left", &deck_runtime::present::PresenterLayout::show_builds_left},
  };
  for (const auto& [key, field] : flags)
    if (suffix == key) {
      // A value that is not a boolean leaves the flag as it was, yet the suffix still counts as
      // handled.
      if (const auto b = only_bool(edit)) layout.*field = *b;
      return true;
    }
  const std::string text = text_of(edit);
  if (suffix == "timer-mode") {
    // Two separate tests, so any other text leaves the timer mode unchanged.
    if (text == "remaining") layout.timer_mode = PresenterTimerMode::Remaining;
    if (text == "elapsed") layout.timer_mode = PresenterTimerMode::Elapsed;
  } else if (suffix == "notes-size") {
    // These limits repeat the ones read_layout in prefs.cpp applies to the file and must stay
    // equal to them, or a size accepted here would change at the next load. Text that is no number
    // sets the fallback, not the previous size.
    layout.notes_size = size_of(text, 14, 48, 24);
  } else if (suffix == "clock-size") {
    layout.clock_size = size_of(text, 24, 64, 44);
  }
  return true;
}

// Collects the matching edits first and applies them afterwards, because applying one takes
// mutable resources and writes further messages, which should not happen while the queue is being
// read. Edits are applied in queue order, so for a stored preference the last edit of a key wins.
void apply_edits(ecs::World& world, ecs::Local<EditsMemory> memory) {
  std::vector<spec::FormEdit> edits;
  if (const auto* queue = world.messages<spec::FormEdit>())
    memory->edits.read(*queue, [&](const spec::FormEdit& e) {
      // Other forms share this message type, so only these three key families are taken. A key
      // that passes but has no branch below, such as "ui.appearance", changes nothing here.
      const auto key = e.key.as_str();
      if (key.starts_with("settings.") || key.starts_with("ui.") || key.starts_with("ai.default."))
        edits.push_back(e);
    });
  // The branches below dereference Settings without a check and rely on this return.
  if (edits.empty() || !world.get_resource<Settings>()) return;
  for (const auto& edit : edits) {
    const std::string_view key = edit.key.as_str();
    if (key == "settings.gray-toolbar-icons") {
      if (const auto b = only_bool(edit)) world.resource_mut<Settings>()->get().prefs.gray_toolbar_icons = *b;
    } else if (key == "settings.interface-text-size") {
      if (!edit.value) continue;
      // An unknown id gives no size and keeps the stored one. The comparison avoids taking
      // Settings mutably for an edit that changes nothing; the tab, webcam and model branches do
      // the same.
      if (const auto size = text_size_from_id(text_of(edit)))
        if (world.get_resource<Settings>()->prefs.interface_text_size != *size)
          world.resource_mut<Settings>()->get().prefs.interface_text_size = *size;
    } else if (key == "settings.tab") {
      if (!edit.value) continue;
      if (const auto tab = tab_from_id(text_of(edit)); tab && world.get_resource<Settings>()->tab != *tab)
        world.resource_mut<Settings>()->get().tab = *tab;
    } else if (key.starts_with(kPresenterPrefix)) {
      auto settings = world.resource_mut<Settings>();
      edit_presenter_layout((*settings)->prefs.presenter_layout, key.substr(kPresenterPrefix.size()), edit);
    } else if (key.starts_with("settings.webcam.")) {
      // The edit works on a copy, which replaces the stored record only if it came out different.
      webcam::WebcamPreferences next = world.get_resource<Settings>()->prefs.webcam;
      webcam::edit(next, edit);
      if (!(next == world.get_resource<Settings>()->prefs.webcam))
        world.resource_mut<Settings>()->get().prefs.webcam = std::move(next);
    } else if (key.starts_with("ai.default.")) {
      // Only a real change goes through `ai_mut`, which gives up an
      // unreadable stored record for this process's own.
      tsr_agent::Preferences next = world.get_resource<Settings>()->ai();
      tsr_agent::settings::apply_preference(next, edit);
      if (!(next == world.get_resource<Settings>()->ai())) world.resource_mut<Settings>()->get().ai_mut() = std::move(next);
    } else if (key == "ui.vim") {
      // The wish is compared with the live editor, not with prefs.vim, because the command carries
      // no wanted state. It is sent only when the two differ. Without an active editor the mode
      // counts as off, so a wish for "on" still sends the command and a wish for "off" sends
      // nothing.
      const auto wanted = edit.value ? edit.value->as_bool() : std::nullopt;
      if (!wanted) continue;
      const auto* active = world.get_resource<editor::host::ActiveEditor>();
      const auto* vim = active && active->view ? world.get<tsr_editor_ui::EditorVim>(*active->view) : nullptr;
      const bool now = vim != nullptr && vim->adapter.enabled();
      if (now != *wanted) world.write_message(tsr_app_commands::command::Command(tsr_app_commands::command::Command::Kind::Vim));
    } else if (key == "ui.presenter") {
      // presenter_from_id cannot fail: a missing or unknown value means Auto. The choice goes to
      // the Studio of the active document, not to the preferences, and is dropped if no document
      // is active.
      const auto wanted = presenter_from_id(text_of(edit));
      const auto entity = doc::active_document_entity(world);
      const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
      if (studio && (*studio)->presenter != wanted) (**world.get_mut<state::Studio>(*entity))->presenter = wanted;
    } else if (key == "ui.animate-background") {
      // Changes the running Playback resource; prefs.animate_background, which fill shows, is not
      // written here.
      const std::optional<bool> wanted = edit.value ? edit.value->as_bool() : std::nullopt;
      const auto* playback = world.get_resource<preview::Playback>();
      if (!wanted.has_value() || !playback) continue;
      const bool on = wanted.value_or(false);
      if (playback->animate_background != on) world.resource_mut<preview::Playback>()->get().animate_background = on;
    } else if (key == "ui.reduce-motion") {
      const auto wanted = tsr_design::motion::from_id(text_of(edit));
      const auto* motion = world.get_resource<tsr_design::motion::Motion>();
      if (motion && motion->preference != wanted)
        world.resource_mut<tsr_design::motion::Motion>()->get().preference = wanted;
    }
  }
}

// Turns the chosen text size into root pixels: 20 for Default, 20 * 1.25 = 25 for Large and 20 *
// 1.5 = 30 for Extra Large.
void sync_interface_text(ecs::World& world) {
  const auto* settings = world.get_resource<Settings>();
  if (!settings) return;
  const float target = 20.0f * scale(settings->prefs.interface_text_size);
  const auto* root = world.get_resource<ui::RootFontSize>();
  // Exact float comparison works because the stored value came from the same product. Without this
  // return a redraw would be requested on every run.
  if (root && root->px == target) return;
  if (root) {
    world.resource_mut<ui::RootFontSize>()->get().px = target;
  } else {
    world.insert_resource(ui::RootFontSize{target});
  }
  world.write_message(ecs::RequestRedraw{});
}

// Copies one way, from the preferences to the resource, so a change made directly to
// PresenterLayout is overwritten at the next run. Lasting changes have to go through the
// preferences.
void sync_presenter(ecs::World& world) {
  const auto* settings = world.get_resource<Settings>();
  const auto* layout = world.get_resource<deck_runtime::present::PresenterLayout>();
  if (!settings || !layout || *layout == settings->prefs.presenter_layout) return;
  world.resource_mut<deck_runtime::present::PresenterLayout>()->get() = settings->prefs.presenter_layout;
}

// Builds one complete set of values and gives it to each entity marked SettingsValues, then brings
// the tab buttons and pages in line with the current tab. It runs every frame, so each part writes
// only where something differs.
void fill(ecs::World& world) {
  const auto* settings = world.get_resource<Settings>();
  if (!settings) return;
  const Prefs& p = settings->prefs;
  spec::FormValues values;
  // The keys and value texts have to match what the edit handlers expect, since a control sends
  // back the same key with one of these texts.
  values.set("ui.appearance", own_text(tsr_app_commands::payloads::id(p.appearance)));
  values.set("settings.interface-text-size", own_text(id(p.interface_text_size)));
  values.set("ui.vim", own_bool(p.vim));
  values.set("ui.animate-background", own_bool(p.animate_background));
  values.set("ui.presenter", own_text(id(p.presenter_window)));
  values.set("ui.reduce-motion", own_text(tsr_design::motion::id(p.reduce_motion)));
  values.set("settings.tab", own_text(id(settings->tab)));
  const auto& l = p.presenter_layout;
  const std::string prefix(kPresenterPrefix);
  values.set(prefix + "current", own_bool(l.current));
  values.set(prefix + "next", own_bool(l.next));
  values.set(prefix + "notes", own_bool(l.notes));
  values.set(prefix + "clock", own_bool(l.clock));
  values.set(prefix + "ready-to-advance", own_bool(l.ready_to_advance));
  values.set(prefix + "builds-left", own_bool(l.show_builds_left));
  values.set(prefix + "timer-mode",
             own_text(l.timer_mode == deck_runtime::present::PresenterTimerMode::Remaining ? "remaining" : "elapsed"));
  // Sizes travel as text because size_of parses them from text on the way back.
  values.set(prefix + "notes-size", own_text(std::to_string(l.notes_size)));
  values.set(prefix + "clock-size", own_text(std::to_string(l.clock_size)));
  webcam::fill(p.webcam, values);
  // The entities are gathered before anything is inserted, so that the query is not running while
  // components are added. The buttons and pages below follow the same pattern.
  std::vector<ecs::Entity> forms;
  for (const auto& [e, marker] : world.query<ecs::Entity, const SettingsValues>()) {
    (void)marker;
    forms.push_back(e);
  }
  for (const ecs::Entity form : forms)
    if (const auto* held = world.get<spec::InstanceValues>(form); !held || !(held->values == values))
      world.insert(form, spec::InstanceValues{values});

  const Tab tab = settings->tab;
  std::vector<std::pair<ecs::Entity, bool>> buttons;
  for (const auto& [e, button] : world.query<ecs::Entity, const SettingsTabButton>())
    buttons.emplace_back(e, button.tab == tab);
  for (const auto& [e, selected] : buttons) {
    const auto* now = world.get<tsr_design::tokens::Selected>(e);
    if (!now || now->value != selected) world.insert(e, tsr_design::tokens::Selected{selected});
  }
  std::vector<std::pair<ecs::Entity, bool>> pages;
  for (const auto& [e, page] : world.query<ecs::Entity, const SettingsTab>()) pages.emplace_back(e, page.tab == tab);
  for (const auto& [e, shown] : pages) {
    // Pages of other tabs stay in the tree and are only taken out of the layout, so switching tabs
    // does not rebuild them.
    const auto want = shown ? ui::Display::Flex : ui::Display::None;
    if (const auto* node = world.get<ui::Node>(e); node && node->display != want)
      world.get_mut<ui::Node>(e)->get().display = want;
  }
}

// The CheckboxChecked marker records what a box currently shows. Only boxes whose marker disagrees
// with the preference are restyled, which also corrects a newly spawned box when the preference is
// already on.
void sync_gray_toolbar_checkbox(ecs::World& world) {
  const auto* settings = world.get_resource<Settings>();
  if (!settings) return;
  const bool on = settings->prefs.gray_toolbar_icons;
  std::vector<std::pair<ecs::Entity, GrayToolbarCheckbox>> boxes;
  for (const auto& [e, box] : world.query<ecs::Entity, const GrayToolbarCheckbox>())
    if (world.has<CheckboxChecked>(e) != on) boxes.emplace_back(e, box);
  using tsr_design::tokens::Bg;
  using tsr_design::tokens::BorderTok;
  for (const auto& [e, box] : boxes) {
    if (on) {
      world.insert(e, CheckboxChecked{});
    } else {
      world.remove<CheckboxChecked>(e);
    }
    // The values for off must equal the ones spawn_gray_toolbar_checkbox gives a new box, because
    // a new box that agrees with the preference is not touched here.
    world.insert(box.box, Bg{on ? tsr_design::tokens::Tok(19) : tsr_design::tokens::Tok(5)});
    world.insert(box.box, BorderTok{on ? tsr_design::tokens::Tok(19) : tsr_design::tokens::Tok(12)});
    world.insert(box.check, on ? ui::Visibility::Inherited : ui::Visibility::Hidden);
  }
}

}  // namespace tessarine::settings
