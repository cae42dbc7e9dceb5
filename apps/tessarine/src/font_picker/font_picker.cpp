/*
 * Offers font families in the pickers and shows sample text in the rows that are in view. At
 * startup desktop_fonts reads the installed families and set_choices groups them with the shipped
 * ones for the font fields. After layout show_samples compares the rows with their lists, fills
 * the ones in view and publishes their family names in VisibleFontSamples. Filling rows late means
 * a long list doesn't have to lay out all its fonts at once.
 */
#include "tessarine/font_picker.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "tessarine/engine.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::font_picker {

namespace spec = tsr_design::form::spec;

namespace {

std::string full_lower(std::string_view s) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Folds A to Z only; bytes outside ASCII must match exactly.
bool ascii_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

// Keeps the theme order, drops exact repeats, then adds the two own families unless the themes
// already brought them.
std::vector<std::string> shipped_families() {
  std::vector<std::string> out;
  for (auto& family : tsr_deck::theme_assets::families())
    if (std::find(out.begin(), out.end(), family) == out.end()) out.push_back(std::move(family));
  for (const char* own : {"Fira Sans", "Fira Mono"})
    if (std::find(out.begin(), out.end(), own) == out.end()) out.emplace_back(own);
  return out;
}

// Sorts without regard to case and merges names that differ only in case. Inter, arial, INTER
// becomes arial, INTER. The sort must be stable, since the order of the input decides which
// spelling is the last of its run.
std::vector<spec::Choice> family_choices(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> keyed;  // (key, name)
  keyed.reserve(names.size());
  for (const auto& name : names) keyed.emplace_back(full_lower(name), name);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<spec::Choice> out;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    // The last of a run of equal keys stands for the run.
    if (i + 1 < keyed.size() && keyed[i + 1].first == keyed[i].first) continue;
    const std::string& name = keyed[i].second;
    out.push_back(spec::Choice::new_(name, name).with_sample_family(name));
  }
  return out;
}

std::vector<tsr_design::form::field::FieldId> font_fields() {
  namespace bindings = tsr_inspector_ui::bindings;
  return {bindings::property(bindings::Scope::Element, "font"), bindings::property(bindings::Scope::Deck, "theme.font"),
          bindings::property(bindings::Scope::Deck, "theme.heading-font")};
}

// A desktop family that is also shipped is listed under Shipped alone. The Installed group is left
// out when nothing remains for it.
std::vector<spec::ChoiceGroup> family_groups(const std::vector<std::string>& shipped,
                                             const std::vector<std::string>& desktop) {
  auto shipped_choices = family_choices(shipped);
  std::vector<std::string> others;
  for (const auto& name : desktop) {
    const bool listed = std::any_of(shipped_choices.begin(), shipped_choices.end(),
                                    [&](const spec::Choice& c) { return ascii_equal(c.value, name); });
    if (!listed) others.push_back(name);
  }
  std::vector<spec::ChoiceGroup> groups{spec::ChoiceGroup{"Shipped", std::move(shipped_choices)}};
  if (auto installed = family_choices(others); !installed.empty())
    groups.push_back(spec::ChoiceGroup{"Installed", std::move(installed)});
  return groups;
}

void set_choices(tsr_design::popover::PickerChoices& choices, const std::vector<std::string>& desktop) {
  choices.set(font_fields(), family_groups(shipped_families(), desktop));
}

void desktop_fonts(ecs::World& world) {
  auto* engine = world.get_resource<engine::Engine>();
  if (engine == nullptr) return;
  std::vector<std::string> desktop;
  {
    // The guard lives in this block only, so the engine's fonts are released before the picker
    // choices are written.
    auto guard = engine->fonts();
    desktop = guard.fonts.collection().family_names();
  }
  auto choices = world.resource_mut<tsr_design::popover::PickerChoices>();
  if (!choices) return;
  set_choices(choices->get(), desktop);
}

namespace {

// The node's vertical centre and height on screen, physical px; none
// without layout data.
std::optional<std::pair<float, float>> extent(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* at = world.get<ui::UiGlobalTransform>(e);
  if (node == nullptr || at == nullptr) return std::nullopt;
  return std::pair{at->translation().y, node->size.y};
}

}  // namespace

// Rows are gathered first, so the loop below can write to the world without a query still running
// over it. A filled row keeps its text after it scrolls out of view.
void show_samples(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, std::string>> rows;
  for (auto [e, sample] : world.query<ecs::Entity, const tsr_design::popover::PickerFontSample>())
    rows.emplace_back(e, sample.family);
  std::vector<std::string> visible;
  auto* fonts = world.get_resource<ui::UiFonts>();
  bool filled = false;
  for (const auto& [row, family] : rows) {
    const auto* sample = world.get<tsr_design::popover::PickerFontSample>(row);
    const auto own = extent(world, row);
    const auto list = sample ? extent(world, sample->list) : std::nullopt;
    if (!own || !list || !(own->second > 0)) continue;
    // Two spans overlap when their centres are closer than half the sum of their heights. A 40 px
    // row centred at 520 and a 400 px list centred at 300 are 220 apart with a limit of 220: they
    // merely touch, so the row is skipped.
    const float d = std::abs(own->first - list->first), h = (own->second + list->second) / 2;
    if (!(d < h)) continue;
    // Recorded before the text checks, so rows filled in earlier frames still count as visible.
    visible.push_back(family);
    const auto children = world.children(row);
    if (children.empty()) continue;
    const ecs::Entity text = children.front();
    const auto* shown = world.get<ui::Text>(text);
    // Text that isn't empty has been filled already, so a row is written once.
    if (shown == nullptr || !shown->text.empty()) continue;
    // A family the collection doesn't know leaves the row empty, and it is tried again on the next
    // run.
    if (fonts == nullptr || !fonts->collection().family_by_name(family)) continue;
    if (auto t = world.get_mut<ui::Text>(text)) t->get().text = std::string(kSample);
    if (auto f = world.get_mut<ui::TextFont>(text)) f->get().family = family;
    filled = true;
  }
  // Written after this frame's layout: the next frame lays the samples out.
  if (filled) world.write_message(ecs::RequestRedraw{});
  // Sorted and without repeats, the list can be compared with the stored one whatever order the
  // rows came in.
  std::sort(visible.begin(), visible.end());
  visible.erase(std::unique(visible.begin(), visible.end()), visible.end());
  const auto* now = world.get_resource<VisibleFontSamples>();
  // Leaving here keeps the resource untouched while the same families stay in view.
  if (now != nullptr && now->names == visible) return;
  if (auto res = world.resource_mut<VisibleFontSamples>()) res->get().names = std::move(visible);
  else world.insert_resource(VisibleFontSamples{std::move(visible)});
}

void FontPickerPlugin::build(ecs::App& app) {
  app.init_resource<VisibleFontSamples>();
  app.init_resource<tsr_design::popover::PickerChoices>();
  // It has to follow layout, because it reads the computed sizes and positions of this frame.
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::font_picker::show_samples", &show_samples)
                                       .after(ui::UiSystems::post_layout()));
  app.add_systems(ecs::Startup, ecs::system("tessarine::font_picker::desktop_fonts", &desktop_fonts));
}

}  // namespace tessarine::font_picker
