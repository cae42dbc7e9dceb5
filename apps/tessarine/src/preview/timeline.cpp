// The timeline row under the live preview: one chip per build of the
// current slide's steps, the current step accented, each chip a click away
// from showing its build.
#include "tessarine/preview/timeline.hpp"

#include <string>
#include <vector>

#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::preview {

namespace tokens = tsr_design::tokens;
using tokens::Tok;

namespace {

ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn();
  world.set_parent(e, parent);
  world.insert(e, std::move(node));
  return e;
}

// Inserting the text comes first, because the layout changed on the next line is looked up on the
// entity. The colour is also stored as a token beside the text itself. Text ignores the pointer,
// so clicks and hovers reach the chip under it.
void text(ecs::World& world, ecs::Entity e, std::string content, ui::TextFont font, Tok colour) {
  tokens::text(std::move(content), font, tokens::tok(colour, false)).insert_into(world, e);
  if (auto layout = world.get_mut<ui::TextLayout>(e)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{colour});
  world.insert(e, ui::Pickable::ignore());
}

// The step's state as the chip shows it.
enum class Stage { Current, Past, Coming };
// Current wins if both flags are set.
Stage stage_of(bool current, bool past) {
  return current ? Stage::Current : past ? Stage::Past : Stage::Coming;
}

Tok label_colour(Stage s) {
  switch (s) {
    case Stage::Current: return Tok(23);
    case Stage::Past: return Tok(15);
    case Stage::Coming: break;
  }
  return Tok(16);
}

void despawn_children(ecs::World& world, ecs::Entity parent) {
  // The child list is copied before anything is despawned, since removing a child may change the
  // parent's own list while the loop walks it.
  std::vector<ecs::Entity> children;
  if (const auto* c = world.get<ecs::Children>(parent)) children = c->entities;
  for (const ecs::Entity e : children) world.despawn(e);
}

}  // namespace

// Returns one list per step, even an empty one, so index i always belongs to step i + 1. Within a
// step the order is video, cues, then builds, and the first label becomes the numbered chip.
std::vector<std::vector<std::string>> step_labels(const Playback& playback) {
  std::vector<std::vector<std::string>> out;
  out.reserve(playback.steps.size());
  for (const auto& step : playback.steps) {
    auto& labels = out.emplace_back();
    if (step.media) labels.emplace_back("Play Video");
    for (const auto& cue : step.cues) labels.push_back(cue.label);
    for (const auto& build : step.builds)
      labels.push_back(tsr_model::catalog::effect_title(build.anim.effect));
  }
  return out;
}

std::string chip_tooltip(std::uint32_t step) {
  return step == 0 ? std::string("Nothing built yet") : "Show build " + std::to_string(step);
}

// Builds one clickable chip and returns its entity. The step is both what the tooltip names and
// what a click asks for; 0 means the start, and several chips may share one step. A missing badge
// leaves the label alone with wider padding in front.
ecs::Entity chip(ecs::World& world, ecs::Entity parent, std::optional<std::string> badge,
                 std::string label, bool current, bool past, std::uint32_t step) {
  ui::Node n;
  n.height = ui::Val::px(24);
  n.column_gap = ui::Val::px(6);
  n.align_items = ui::Align::Center;
  n.flex_shrink = 0;
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.padding = ui::UiRect{ui::Val::px(badge ? 4.0F : 10.0F), ui::Val::px(10), ui::Val::zero(),
                         ui::Val::zero()};
  const ecs::Entity e = child(world, parent, n);
  world.insert(e, ui::BorderRadius::px(12));
  world.insert(e, tokens::Bg{Tok(current ? 24 : 4)});
  world.insert(e, tokens::HoverBg{Tok(current ? 25 : 5)});
  world.insert(e, tokens::BorderTok{Tok(current ? 26 : 11)});
  world.insert(e, tsr_design::tooltip::Tooltip::new_(chip_tooltip(step)));
  world.insert(e, TimelineChip{step});
  // The step is captured by value because the observer outlives this call. The click stops here
  // instead of travelling to the row, and it only sends a command; the chips change later, when
  // update_timeline sees a different step in the playback clock.
  world.observe(e, [step](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    t.propagate(false);
    (void)w.write_message(tsr_app_commands::command::Command::BuildStep(step));
  });
  const Stage s = stage_of(current, past);
  const Tok fg = label_colour(s);
  if (badge) {
    // A plus marks a further label of the same step. It is drawn as an outline in the label's
    // colour, while a number gets a filled circle.
    const bool plus = *badge == "+";
    ui::Node circle;
    circle.width = ui::Val::px(16);
    circle.height = ui::Val::px(16);
    circle.flex_shrink = 0;
    circle.align_items = ui::Align::Center;
    circle.justify_content = ui::Align::Center;
    if (plus) circle.border = ui::UiRect::all(ui::Val::px(1));
    const ecs::Entity b = child(world, e, circle);
    world.insert(b, ui::BorderRadius::px(8));
    world.insert(b, ui::Pickable::ignore());
    // These defaults serve a numbered step that is still to come; the branches below replace them
    // for the other cases.
    Tok badge_bg = Tok(6), badge_fg = Tok(15);
    if (plus) {
      badge_bg = Tok(4);
      badge_fg = fg;
      world.insert(b, tokens::BorderTok{fg});
    } else if (s == Stage::Current) {
      badge_bg = Tok(19);
      badge_fg = Tok(22);
    } else if (s == Stage::Past) {
      badge_bg = Tok(16);
      badge_fg = Tok(22);
    }
    world.insert(b, tokens::Bg{badge_bg});
    const ecs::Entity t = child(world, b, ui::Node{});
    text(world, t, *badge, tokens::font_bold(10), badge_fg);
  }
  const ecs::Entity l = child(world, e, ui::Node{});
  text(world, l, std::move(label), tokens::ty::body(), fg);
  return e;
}

// Keeps the timeline row in line with the playback by comparing what it should show with what the
// memo says was drawn last, and rebuilding the whole row only on a difference. The row has two
// modes, code animation strip and build chips, and switching between them empties it first so
// their entities never mix.
void update_timeline(ecs::World& world, ecs::Local<TimelineMemo> memory) {
  std::vector<ecs::Entity> rows;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::Timeline>>()) rows.push_back(e);
  // With no row, or more than one, nothing is drawn and the memo stays as it was.
  if (rows.size() != 1) return;
  const ecs::Entity row = rows.front();
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  const auto* studio = entity ? world.get<state::Studio>(*entity) : nullptr;
  const auto* playback = world.get_resource<Playback>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (chrome && chrome->code_animations) {
    // Entering strip mode also forgets the chip key, so the chips are rebuilt on return even if
    // the slide and step are the same as before.
    if (!memory->strip_mode) {
      memory->strip_mode = true;
      memory->key.reset();
      memory->strip.reset();
      despawn_children(world, row);
    }
    std::optional<code_strip::Strip> wanted;
    if (studio && playback) wanted = code_strip::strip(**studio, *playback, memory->cache);
    // Two empty values count as equal, so a missing strip costs no work on later runs. The memo is
    // updated before the row is cleared, which also covers a strip that has just disappeared.
    if (wanted == memory->strip) return;
    memory->strip = wanted;
    despawn_children(world, row);
    if (!wanted) return;
    const auto& session = **studio;
    tsr_document_session::Selection selection = session.selection();
    // The edit scope is worked out only when the strip is drawn anew.
    const auto scope = tsr_inspector_ui::edit_scope(session, selection, session.selected_nodes());
    code_strip::spawn(world, row, *wanted, scope);
    return;
  }
  // Leaving strip mode removes the strip here, because the key was already cleared on entry and
  // the branch below would find nothing to remove.
  if (memory->strip_mode) {
    memory->strip_mode = false;
    memory->strip.reset();
    despawn_children(world, row);
  }
  if (studio == nullptr || playback == nullptr || !playback->has_build_controls()) {
    // The key doubles as the sign that chips exist. Clearing it makes them come back when build
    // controls return, and keeps the row from being emptied again on each run.
    if (memory->key) {
      memory->key.reset();
      despawn_children(world, row);
    }
    return;
  }
  // Holds what the chips depend on: session, slide, labels and current step. Clock time is left
  // out on purpose, so a playing build does not rebuild the row on every update. A new dependency
  // of the chips has to join this key, or they would go stale.
  TimelineKey key{(*studio)->id.value,
                  playback->builds_key ? std::optional(playback->builds_key->slide) : std::nullopt,
                  step_labels(*playback), playback->clock.step};
  if (memory->key && *memory->key == key) return;
  memory->key = key;
  despawn_children(world, row);
  const std::uint32_t at = key.step;
  (void)chip(world, row, std::nullopt, "Start", at == 0, at > 0, 0);
  // Steps are numbered from 1, as 0 is the Start chip. At step 2 of three, Start and 1 are past, 2
  // is current and 3 is coming. If step 2 has two labels, it shows a chip marked 2 and one marked
  // +, both accented and both leading to step 2.
  for (std::size_t i = 0; i < key.labels.size(); ++i) {
    const auto n = static_cast<std::uint32_t>(i + 1);
    ui::Node line;
    line.width = ui::Val::px(8);
    line.height = ui::Val::px(1);
    line.flex_shrink = 0;
    line.margin = ui::UiRect::horizontal(ui::Val::px(4));
    // The short line separates one step from the chip before it and ignores the pointer, as it has
    // no action of its own.
    const ecs::Entity connector = child(world, row, line);
    world.insert(connector, tokens::Bg{Tok(12)});
    world.insert(connector, ui::Pickable::ignore());
    const auto& labels = key.labels[i];
    for (std::size_t j = 0; j < labels.size(); ++j) {
      // Chips of the same step sit 2 pixels apart without a line, so they read as one group.
      if (j > 0) {
        ui::Node gap;
        gap.width = ui::Val::px(2);
        gap.flex_shrink = 0;
        (void)child(world, row, gap);
      }
      (void)chip(world, row, j == 0 ? std::to_string(n) : std::string("+"), labels[j], n == at,
                 n < at, n);
    }
  }
}

void PreviewPlugin::build(ecs::App& app) {
  // A Playback already placed in the world is kept, so its settings survive; otherwise a fresh one
  // at rest is inserted. The update system tolerates a missing resource, but then draws no chips.
  if (!app.world().contains_resource<Playback>()) app.insert_resource(Playback::fresh());
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::preview::update_timeline", &update_timeline)
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Chrome)));
}

}  // namespace tessarine::preview
