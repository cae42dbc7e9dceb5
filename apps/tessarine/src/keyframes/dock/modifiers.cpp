// The modifiers sidebar: its nodes, the form rebuilt from the track every
// frame (replaced only on change), and the edits and actions it sends.
#include "tessarine/keyframes/dock/modifiers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock/curves.hpp"
#include "tessarine/keyframes/lanes.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::keyframes::dock::modifiers {

namespace {

namespace tokens = tsr_design::tokens;
namespace kf = tsr_model::keyframes;
namespace m = tsr_model::keyframes::modifiers;
namespace spec = tsr_design::form::spec;
using tokens::Tok;
using layout::nodes::child;

// The first string of each pair is the enum's position as text: section() shows
// static_cast<std::size_t>(mod.blend) through std::to_string, and apply_edit casts the parsed
// digits straight back to m::Blend. The rows must follow the enum's order, and a fifth row would
// also need the bound in position(3) raised, or its edits would be dropped.
const std::pair<std::string_view, std::string_view> kBlend[] = {
    {"0", "Replace"}, {"1", "Add"}, {"2", "Subtract"}, {"3", "Multiply"}};
// Keyed by position like kBlend, here for m::Waveform. The matching bound in apply_edit is
// position(5).
const std::pair<std::string_view, std::string_view> kWave[] = {{"0", "Sine"},     {"1", "Cosine"},   {"2", "Square"},
                                                               {"3", "Tangent"},  {"4", "Triangle"}, {"5", "Sawtooth"}};
// Keyed by position for m::NoiseAlgorithm, with position(2) as the bound in apply_edit.
const std::pair<std::string_view, std::string_view> kNoise[] = {{"0", "Smooth Value"}, {"1", "Gradient"}, {"2", "White"}};

// Puts the whole table into a single ChoiceGroup, so the three pickers differ only in the pairs
// they are given.
spec::Control choice(std::span<const std::pair<std::string_view, std::string_view>> table) {
  spec::control::Picker p;
  p.groups.push_back(spec::ChoiceGroup{"", spec::Choice::from_pairs(table)});
  return p;
}

// Reads a plain unsigned decimal, for the modifier id inside a form key and for a picker's
// position. "7" and "+7" give 7; an empty text, "+", "-1", " 7" and "7a" give nothing.
std::optional<std::uint32_t> digits(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The digit check above has already turned away stray characters, so what fails here is a number
  // too large for 32 bits, such as 4294967296.
  if (ec != std::errc{} || p != text.data() + text.size()) return std::nullopt;
  return v;
}

// Finds the lane the sidebar works on. The index from active_numeric counts into the lanes just
// collected, so both steps must use the same list. form(), sync() and the Add action share this
// lookup, which keeps the buttons, the form and the edited curve in agreement.
std::optional<lanes::Lane> active(const state::Studio& studio, const KeyframeView& view) {
  auto shown = curves::shown_lanes(studio, view);
  const auto i = lanes::active_numeric(shown, view);
  if (!i) return std::nullopt;
  return shown[*i];
}

// Null when the track's body holds something other than numbers, so callers test it before use.
// The pointer reaches into t and is good only as long as t is.
kf::NumberTrack* numbers(kf::Track& t) { return std::get_if<kf::NumberTrack>(&t.body.value); }

// The scope's track as stored now: same item and numeric, or nothing.
std::optional<kf::Track> scoped(const state::Studio& studio, const CurveScope& scope) {
  // Edits and actions carry the scope of the form that sent them, and another document may be
  // active by the time they are read. Without this test the same owner and address could match a
  // track in the wrong document.
  if (scope.session != studio->id.value) return std::nullopt;
  auto stored = kf::track(studio->props, scope.owner, scope.address);
  // The item number must still be the one the form was built from; otherwise the address now holds
  // a different track and the modifier ids in the message mean nothing there.
  if (!stored || stored->item != scope.item || !numbers(stored->track)) return std::nullopt;
  // The caller gets a track of its own to change. Nothing reaches the document until that track is
  // handed to commands::store.
  return std::move(stored->track);
}

// Builds one modifier's section and fills in the values for its rows in the same pass. A row and
// its value are tied only by their key, which apply_edit later takes apart to find the modifier
// and the field. The SectionSpec builder calls consume the section, hence the repeated move and
// assignment back into s.
spec::SectionSpec section(const CurveScope& scope, const m::Modifier& mod, spec::FormValues& values) {
  const bool wave = std::holds_alternative<m::ModifierEffect::Function>(mod.effect.value());
  spec::SectionSpec s = spec::SectionSpec::new_(
      "modifier-" + std::to_string(scope.item) + "-" + std::to_string(mod.id), wave ? "Function" : "Noise");
  // The message names the modifier by id and not by its place in the list, so it still removes the
  // right one if the list has shifted before the message is read.
  s = std::move(s).action(tsr_design::action::Action::message(ModifierAction{ModifierAction::Remove{scope, mod.id}}),
                          "icon:close Remove Modifier");
  // For id 3 and "amplitude" the key is "curve-modifier/3/amplitude". apply_edit relies on this
  // exact prefix and on the slash after the id, so the format has to change in both places
  // together.
  const auto key = [&](std::string_view k) { return "curve-modifier/" + std::to_string(mod.id) + "/" + std::string(k); };
  const auto number = [&](std::string_view k, std::string label, double lo, double hi, double step, std::uint8_t dec,
                          std::string unit, double v) {
    spec::control::Number n;
    n.unit = std::move(unit);
    n.min = lo;
    n.max = hi;
    n.step = step;
    n.decimals = dec;
    values.set(key(k), spec::Shown::own(spec::Value::Num(v)));
    s = std::move(s).row(spec::RowSpec::new_(std::move(label), key(k), n));
  };
  const auto pick = [&](std::string_view k, std::string label, std::span<const std::pair<std::string_view, std::string_view>> t,
                        std::size_t pos) {
    // The picker matches on the first string of each pair, so the enum position goes in as text:
    // position 2 becomes "2".
    values.set(key(k), spec::Shown::own(spec::Value::Text(std::to_string(pos))));
    s = std::move(s).row(spec::RowSpec::new_(std::move(label), key(k), choice(t)));
  };
  values.set(key("enabled"), spec::Shown::own(spec::Value::Bool(mod.enabled)));
  s = std::move(s).row(spec::RowSpec::new_("Enabled", key("enabled"), spec::control::Switch{}));
  pick("blend", "Blend", kBlend, static_cast<std::size_t>(mod.blend));
  if (const auto* f = std::get_if<m::ModifierEffect::Function>(&mod.effect.value())) {
    pick("waveform", "Waveform", kWave, static_cast<std::size_t>(f->waveform));
    number("amplitude", "Amplitude", -100000, 100000, 0.1, 3, "", f->amplitude);
    number("frequency", "Frequency", 0, 100, 0.1, 3, " Hz", f->frequency);
    number("phase", "Phase", -3600, 3600, 1, 1, "\u00b0", f->phase);
    number("offset", "Value Offset", -100000, 100000, 0.1, 3, "", f->offset);
  } else if (const auto* n = std::get_if<m::ModifierEffect::Noise>(&mod.effect.value())) {
    pick("algorithm", "Algorithm", kNoise, static_cast<std::size_t>(n->algorithm));
    number("strength", "Strength", 0, 100000, 0.1, 3, "", n->strength);
    number("frequency", "Frequency", 0, 100, 0.1, 3, " Hz", n->frequency);
    number("offset", "Noise Offset", -100000, 100000, 0.1, 3, "", n->offset);
    // The upper limit is the largest 32-bit unsigned value, which a double holds exactly;
    // apply_edit brings the number back to that type.
    number("seed", "Seed", 0, 4294967295.0, 1, 0, "", n->seed);
  }
  return s;
}

}  // namespace

// Prints just the session and the item; the owner and the address are left out.
std::string CurveScope::debug() const {
  return "CurveScope { session: " + std::to_string(session) + ", item: " + std::to_string(item) + " }";
}

std::string ModifierAction::debug() const {
  if (const auto* r = std::get_if<Remove>(&value)) return "ModifierAction::Remove { id: " + std::to_string(r->id) + " }";
  return "ModifierAction::Add";
}

// Builds the form and its values from the track as stored now. A first section names the curve and
// its owner, then one section follows per modifier, in list order. With no active lane, no stored
// track or a track that isn't numeric, the result is only the form's empty text.
std::pair<spec::Form, spec::FormValues> form(const state::Studio& studio, const KeyframeView& view) {
  spec::Form f;
  spec::FormValues values;
  const auto lane = active(studio, view);
  auto stored = lane ? kf::track(studio->props, lane->owner, lane->address()) : std::nullopt;
  if (!lane || !stored || !numbers(stored->track)) {
    f.empty = "Select a numeric property.";
    return {std::move(f), std::move(values)};
  }
  // This scope travels with the form and with each Remove button, and comes back in their
  // messages, where scoped() checks it against the document.
  const CurveScope scope{studio->id.value, lane->owner, lane->address(), stored->item};
  spec::SectionSpec curve = spec::SectionSpec::new_("modifier-curve", lane->title);
  values.set(curve.summary_key(), spec::Shown::own(spec::Value::Text(lanes::owner_title(studio, lane->owner))));
  f.sections.push_back(std::move(curve));
  const auto& mods = numbers(stored->track)->modifiers;
  for (std::size_t i = 0; i < mods.size(); ++i) {
    auto s = section(scope, mods[i], values);
    // Only the last section is left open: with three modifiers, the first two are closed. A new
    // modifier is pushed to the end of the list, so it is the one that shows open.
    if (i + 1 < mods.size()) s = std::move(s).closed();
    f.sections.push_back(std::move(s));
  }
  // The empty form above returns without a scope, and apply_edit refuses an edit that has none.
  f.scope = spec::FormScope::new_(scope);
  return {std::move(f), std::move(values)};
}

// Applies one field change and returns true only if a changed track was stored. It splits the key,
// reads the track afresh through scoped(), changes the matching field in that copy and compares
// the result with the start. For "curve-modifier/3/amplitude" with 2.5 it sets the amplitude of
// the modifier with id 3, provided that modifier is a Function.
bool apply_edit(state::Studio& studio, const spec::FormEdit& edit) {
  if (!edit.scope) return false;
  // The cast gives null when the scope is of another type, so edits meant for other forms pass by
  // untouched.
  const auto* scope = edit.scope->get<CurveScope>();
  if (!scope) return false;
  std::string_view field = edit.key.as_str();
  constexpr std::string_view kPrefix = "curve-modifier/";
  if (!field.starts_with(kPrefix)) return false;
  field.remove_prefix(kPrefix.size());
  // With the prefix gone, "3/amplitude" is left: the part before the first slash is the id and the
  // rest is the field.
  const auto slash = field.find('/');
  if (slash == std::string_view::npos) return false;
  const auto id = digits(field.substr(0, slash));
  const std::string_view key = field.substr(slash + 1);
  if (!id || !edit.value) return false;
  auto track = scoped(studio, *scope);
  if (!track) return false;
  auto& mods = numbers(*track)->modifiers;
  const auto it = std::ranges::find_if(mods, [&](const m::Modifier& x) { return x.id == *id; });
  if (it == mods.end()) return false;
  // Kept for the comparison at the end, which decides whether anything needs storing.
  const m::Modifier before = *it;
  const auto& value = *edit.value;
  // Turns picker text into an enum position no higher than the given bound. With a bound of 3, "3"
  // passes while "4" and "x" give nothing, so the casts below never see a position the tables
  // don't list.
  const auto position = [&](std::uint32_t most) -> std::optional<std::uint32_t> {
    const auto text = value.as_str();
    if (!text) return std::nullopt;
    const auto p = digits(*text);
    return p && *p <= most ? p : std::nullopt;
  };
  // Only a number sets a number field (as_bool answers for numbers too).
  const auto num = [&](double& into) {
    if (const auto v = value.as_f64(); v && value.is_number()) into = *v;
  };
  if (key == "enabled") {
    if (const auto b = value.as_bool()) it->enabled = *b;
  } else if (key == "blend") {
    if (const auto p = position(3)) it->blend = static_cast<m::Blend>(*p);
  } else if (auto* f = std::get_if<m::ModifierEffect::Function>(&it->effect.value())) {
    // The stored effect decides which keys count. "frequency" and "offset" exist for both effects
    // and land in whichever one the modifier holds, while "strength" sent to a Function matches
    // nothing and leaves it as it was.
    if (key == "waveform") {
      if (const auto p = position(5)) f->waveform = static_cast<m::Waveform>(*p);
    } else if (key == "amplitude") num(f->amplitude);
    else if (key == "frequency") num(f->frequency);
    else if (key == "phase") num(f->phase);
    else if (key == "offset") num(f->offset);
  } else if (auto* n = std::get_if<m::ModifierEffect::Noise>(&it->effect.value())) {
    if (key == "algorithm") {
      if (const auto p = position(2)) n->algorithm = static_cast<m::NoiseAlgorithm>(*p);
    } else if (key == "strength") num(n->strength);
    else if (key == "frequency") num(n->frequency);
    else if (key == "offset") num(n->offset);
    else if (key == "seed") {
      if (value.is_number() && value.as_f64()) {
        const double v = *value.as_f64();
        // Converting a double outside the 32-bit range is undefined, so the ends are handled
        // first. Written as !(v > 0), the test sends NaN to 0 along with negatives; 4294967295 and
        // above give the largest seed, and 7.9 is cut to 7.
        n->seed = !(v > 0) ? 0 : v >= 4294967295.0 ? 4294967295U : static_cast<std::uint32_t>(v);
      }
    }
  }
  // Covers an unknown key, a value of the wrong kind and a repeat of the current value: none of
  // them changed the modifier, so nothing is stored.
  if (*it == before) return false;
  commands::store(studio, scope->owner, *track);
  return true;
}

// Remove acts on the curve named in its message, even if another lane is active now. Add carries
// only an effect, so it goes to the lane that is active when the action runs. Either way the
// result is true only after a store.
bool apply_action(state::Studio& studio, const KeyframeView& view, const ModifierAction& action) {
  if (const auto* r = std::get_if<ModifierAction::Remove>(&action.value)) {
    auto track = scoped(studio, r->curve);
    if (!track) return false;
    auto& mods = numbers(*track)->modifiers;
    const auto it = std::ranges::find_if(mods, [&](const m::Modifier& x) { return x.id == r->id; });
    if (it == mods.end()) return false;
    mods.erase(it);
    commands::store(studio, r->curve.owner, *track);
    return true;
  }
  const auto& add = std::get<ModifierAction::Add>(action.value);
  // An Add that arrives once the sidebar is no longer shown is dropped.
  if (!view.shows_modifiers()) return false;
  const auto lane = active(studio, view);
  if (!lane) return false;
  auto stored = kf::track(studio->props, lane->owner, lane->address());
  if (!stored || !numbers(stored->track)) return false;
  auto& mods = numbers(stored->track)->modifiers;
  // The new id is one above the highest in use: ids 1 and 4 give 5, and an empty list gives 1.
  // Gaps are not filled, so ids need not follow the list order.
  std::uint32_t id = 1;
  for (const auto& x : mods) id = std::max(id, x.id + 1);
  mods.push_back(m::Modifier{id, true, m::Blend::Add, add.effect});
  commands::store(studio, lane->owner, stored->track);
  return true;
}

// Builds the sidebar's fixed tree once: a header with the title and two add buttons, then a
// scrolling box around the entity that holds the form. The Sidebar, AddButton and ModifierForm
// markers are how sync() finds these parts again.
void spawn(ecs::World& world, ecs::Entity row) {
  namespace buttons = tsr_design::form::controls::buttons;
  ui::Node n;
  // The 38 percent cap takes over when the row is narrower than 700 px: at 600 px the sidebar gets
  // 228 px, and from 700 px up it has its full 266.
  n.width = ui::Val::px(266);
  n.min_width = ui::Val::zero();
  n.max_width = ui::Val::percent(38);
  n.flex_shrink = 0;
  n.flex_direction = ui::FlexDirection::Column;
  n.overflow = ui::Overflow::clip();
  n.border = ui::UiRect::left_(ui::Val::px(1));
  // Starts hidden; sync() shows it once the view asks for modifiers.
  n.display = ui::Display::None;
  const ecs::Entity bar = child(world, row, n);
  world.insert(bar, tokens::BorderTok{Tok(11)});
  world.insert(bar, tokens::Bg{Tok(2)});
  world.insert(bar, Sidebar{});
  ui::Node h;
  h.height = ui::Val::px(32);
  h.flex_shrink = 0;
  h.align_items = ui::Align::Center;
  h.column_gap = ui::Val::px(2);
  h.padding = ui::UiRect::horizontal(ui::Val::px(8));
  h.border = ui::UiRect::bottom_(ui::Val::px(1));
  const ecs::Entity header = child(world, bar, h);
  world.insert(header, tokens::BorderTok{Tok(11)});
  world.insert(header, tsr_design::tooltip::Tooltip::new_("Modifiers run from the curve\u2019s first key to its last key"));
  const ecs::Entity title = child(world, header, ui::Node{});
  tokens::text("Modifiers", tokens::ty::strong(), tokens::tok(Tok(14), false)).insert_into(world, title);
  if (auto layout = world.get_mut<ui::TextLayout>(title)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(title, tokens::Fg{Tok(14)});
  // An empty node that takes up the spare width and so pushes the add buttons to the right edge.
  ui::Node grow;
  grow.flex_grow = 1;
  (void)child(world, header, grow);
  for (const auto& [effect, label] : {std::pair{m::ModifierEffect::function(), "icon:plus Function"},
                                      std::pair{m::ModifierEffect::noise(), "icon:plus Noise"}}) {
    const ecs::Entity b = buttons::spawn_message_button(world, header, ModifierAction{ModifierAction::Add{effect}}, label,
                                                        buttons::ButtonStyle::Plain());
    layout::nodes::edit_node(world, b, [](ui::Node& bn) {
      bn.padding.left = ui::Val::px(4);
      bn.padding.right = ui::Val::px(4);
    });
    world.insert(b, AddButton{});
    // Starts disabled until sync() finds an active numeric lane for the button to act on.
    world.insert(b, tokens::Disabled{true});
  }
  ui::Node sc;
  sc.flex_grow = 1;
  // Without a zero minimum, a flex item won't shrink below its content, and a long form would
  // stretch the sidebar instead of scrolling.
  sc.min_height = ui::Val::zero();
  sc.flex_direction = ui::FlexDirection::Column;
  sc.overflow = ui::Overflow{ui::OverflowAxis::Clip, ui::OverflowAxis::Scroll};
  const ecs::Entity scroll = child(world, bar, sc);
  world.insert(scroll, ui::ScrollPosition{});
  world.insert(scroll, tsr_design::popover::Scrollable{});
  ui::Node fn;
  fn.flex_direction = ui::FlexDirection::Column;
  const ecs::Entity f = child(world, scroll, fn);
  world.insert(f, ModifierForm{});
  // Both components start empty and are replaced by sync(), which treats a missing component and a
  // different one alike.
  world.insert(f, spec::Form{});
  world.insert(f, spec::InstanceValues{});
}

void sync(ecs::World& world) {
  const auto* view = world.get_resource<KeyframeView>();
  const auto entity = tsr_document_session::document::active_document_entity(world);
  const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  if (!view) return;
  const bool shown = view->shows_modifiers();
  // Done before the document is needed, so the sidebar opens and closes with the view even when no
  // document is active.
  for (const ecs::Entity e : layout::nodes::marked<Sidebar>(world))
    layout::nodes::edit_node(world, e, [&](ui::Node& n) { n.display = shown ? ui::Display::Flex : ui::Display::None; });
  if (!shown || !studio) return;
  const bool none = !active(*studio, *view);
  // The flag is inserted only when it is missing or wrong, which avoids replacing the component
  // each frame.
  for (const ecs::Entity e : layout::nodes::marked<AddButton>(world))
    if (const auto* d = world.get<tokens::Disabled>(e); !d || d->value != none) world.insert(e, tokens::Disabled{none});
  auto [f, values] = form(*studio, *view);
  for (const ecs::Entity e : layout::nodes::marked<ModifierForm>(world)) {
    // The form and its values are compared separately: a changed number alone replaces
    // InstanceValues and leaves the form's structure in place.
    if (const auto* now = world.get<spec::Form>(e); !now || !(*now == f)) world.insert(e, f);
    if (const auto* now = world.get<spec::InstanceValues>(e); !now || !(now->values == values))
      world.insert(e, spec::InstanceValues{values});
  }
}

void apply(ecs::World& world, ecs::Local<ecs::MessageCursor<spec::FormEdit>> edits,
           ecs::Local<ecs::MessageCursor<ModifierAction>> actions) {
  // Messages are copied out first because the queues live in the world, which is changed further
  // down.
  std::vector<spec::FormEdit> es;
  std::vector<ModifierAction> as;
  if (auto* q = world.messages<spec::FormEdit>()) (*edits).read(*q, [&](const spec::FormEdit& e) { es.push_back(e); });
  if (auto* q = world.messages<ModifierAction>()) (*actions).read(*q, [&](const ModifierAction& a) { as.push_back(a); });
  if (es.empty() && as.empty()) return;
  const auto entity = tsr_document_session::document::active_document_entity(world);
  // The cursors have already moved on by now, so messages that arrive with no document or no view
  // are consumed here and don't run later against another document.
  if (!entity || !world.get<state::Studio>(*entity) || !world.get_resource<KeyframeView>()) return;
  const KeyframeView view = *world.get_resource<KeyframeView>();
  auto studio = world.get_mut<state::Studio>(*entity);
  // Edits run before actions, so a field change and a removal of the same modifier in one frame
  // are handled in that order.
  for (const auto& e : es) (void)apply_edit(studio->get(), e);
  for (const auto& a : as) (void)apply_action(studio->get(), view, a);
}

void build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  app.add_message<ModifierAction>();
  app.add_message<spec::FormEdit>();
  app.add_systems(ecs::Update, ecs::system("tessarine::keyframes::dock::modifiers::apply", &apply)
                                   .after("tessarine::keyframes::commands::apply")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  // Ordered after the dock's mount, which builds the sidebar, so a dock mounted this frame already
  // has its nodes when sync() looks for them. The names are plain strings and must match the ones
  // given at registration.
  app.add_systems(ecs::Update, ecs::system("tessarine::keyframes::dock::modifiers::sync", &sync)
                                   .after("tessarine::keyframes::dock::mount")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Chrome)));
}

}  // namespace tessarine::keyframes::dock::modifiers
