// The Clips tab: the slide's builds, code cues and video starts as bars on
// their elements' rows, with the elements' keys as diamonds, lit while a
// rehearsal has passed them.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "tessarine/arrange.hpp"
#include "tessarine/keyframes/clips.hpp"
#include "parts.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/keyframes/titles.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::keyframes::dock::clips {

namespace {

namespace tokens = tsr_design::tokens;
namespace kf = tsr_model::keyframes;
using tokens::Tok;
using C = commands::KeyframeCommand;
using layout::nodes::child;
using tsr_design::form::spec::format_num;
using tsr_design::tooltip::Tooltip;

constexpr std::string_view kDot = " \u00b7 ";

using tessarine::keyframes::dock::parts::text_node;

using tessarine::keyframes::dock::parts::write;

using tessarine::keyframes::dock::parts::icon;

// Frame to pixel inside a row's bar area: zoom is pixels per frame, scroll is the frame at the
// left, and 10 px of margin come before it. At zoom 6 and scroll 0, frame 20 lands at 130 px.
// Bars, the key line and the diamonds go through this one mapping, so they stay aligned with each
// other.
float x_of(const KeyframeView& view, double f) { return view.zoom * static_cast<float>(f - view.scroll) + 10; }

}  // namespace

// Takes the offset and duration in seconds and stores frames; click.start is already a frame
// number, so it is added without conversion. A duration of zero or less becomes length 0, which
// the rest of the tab treats as a moment rather than a span. The click index counts from 0 and is
// stored counting from 1 for display.
Clip Clip::new_(const Click& click, std::uint8_t trigger, std::string label, double offset, double duration) {
  Clip c;
  c.label = std::move(label);
  c.start = static_cast<double>(click.start) + kf::seconds_to_frames(offset);
  c.length = duration > 0 ? kf::seconds_to_frames(duration) : 0.0;
  c.click = click.index + 1;
  c.trigger = trigger;
  return c;
}

// The three trigger tables share one index order, so a new trigger needs an entry at the same
// position in each of them. A trigger above 3 is clamped to the last entry instead of reading past
// the array.
std::string_view short_name(std::uint8_t trigger) {
  static constexpr std::string_view kNames[] = {"Click", "With", "After", "Arrival"};
  return kNames[std::min<std::uint8_t>(trigger, 3)];
}
std::string_view long_name(std::uint8_t trigger) {
  static constexpr std::string_view kNames[] = {"On click", "With previous", "After previous", "After transition"};
  return kNames[std::min<std::uint8_t>(trigger, 3)];
}
std::string_view icon_name(std::uint8_t trigger) {
  static constexpr std::string_view kNames[] = {"pointer", "link", "next", "transition"};
  return kNames[std::min<std::uint8_t>(trigger, 3)];
}

// A clip with a length reads as a range from its start to its start plus length, so start 12 and
// length 30 give 12 to 42. A zero-length clip names its single frame.
std::string frame_text(const Clip& clip) {
  if (clip.length > 0)
    return "frames " + format_num(2, clip.start) + "\u2013" + format_num(2, clip.start + clip.length);
  return "frame " + format_num(2, clip.start);
}

// Pairs steps with clicks by index and stops at the shorter list, then files each clip under the
// element it acts on. One element can collect clips from several steps, in step order. The parts
// callback supplies the part count that a build's duration depends on.
std::map<std::uint64_t, std::vector<Clip>> element_clips(std::span<const tsr_model::anim::Step> steps,
                                                         std::span<const Click> clicks,
                                                         const std::function<std::size_t(std::uint64_t)>& parts) {
  std::map<std::uint64_t, std::vector<Clip>> out;
  for (std::size_t i = 0; i < steps.size() && i < clicks.size(); ++i) {
    const auto& step = steps[i];
    const auto& click = clicks[i];
    // A video start has no known span here, so it gets trigger 0 and zero duration and is drawn at
    // the minimum bar width.
    if (step.media) out[*step.media].push_back(Clip::new_(click, 0, "Play video", 0, 0));
    for (const auto& cue : step.cues)
      out[cue.element].push_back(Clip::new_(click, static_cast<std::uint8_t>(cue.trigger), cue.label, cue.offset,
                                            cue.duration));
    for (const auto& build : step.builds) {
      std::string label = std::string(tsr_model::anim::title(build.anim.phase)) + std::string(kDot) +
                          tsr_model::catalog::effect_title(build.anim.effect);
      // The range's first index counts from 0, so a build starting at index 2 is labelled Entry 3.
      if (build.range) label += std::string(kDot) + "Entry " + std::to_string(build.range->first + 1);
      const double delay = build.anim.delay;
      const double total = tsr_model::anim::Build::duration(build, parts(build.element));
      // The delay moves into the start and comes off the total, so the bar covers the motion and
      // still ends at the same time. With build start 1 s, delay 0.5 s and total 2 s, the bar
      // starts 1.5 s after the click, lasts 1.5 s and ends at 3 s.
      out[build.element].push_back(Clip::new_(click, static_cast<std::uint8_t>(build.anim.trigger), std::move(label),
                                              static_cast<double>(build.start) + delay, total - delay));
    }
  }
  return out;
}

// Spreads one element's clips over as few sub-rows as a first-fit pass finds: clips are taken by
// start, and each goes to the first row whose last bar has ended on screen. The result depends on
// zoom, because short clips are widened to a minimum pixel width and may collide only when zoomed
// out.
std::vector<std::vector<Clip>> pack(std::vector<Clip> clips, float zoom) {
  // Sorting by start is what makes it enough to test the last clip of a row below. The stable sort
  // keeps clips with equal starts in their incoming order, and strong_order gives a total order
  // for doubles, NaN included, as a sort needs.
  std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) {
    return std::strong_order(a.start, b.start) < 0;
  });
  const double z = zoom;
  std::vector<std::vector<Clip>> rows;
  for (auto& clip : clips) {
    bool placed = false;
    for (auto& row : rows) {
      const Clip& last = row.back();
      // Compares the pixel gap between starts with the drawn width of the last bar, where 14 is
      // the floor also used by bar_width; the two must change together or bars in a row overlap.
      // The 0.25 px slack lets touching clips share a row despite rounding. At zoom 6, after a
      // clip of start 0 and length 10 (60 px), a start of 10 fits, but 9 gives 54.25 and goes
      // elsewhere.
      if ((clip.start - last.start) * z + 0.25 >= std::max(z * last.length, 14.0)) {
        row.push_back(std::move(clip));
        placed = true;
        break;
      }
    }
    // A row is created holding one clip, so row.back() above has an element to return.
    if (!placed) rows.push_back({std::move(clip)});
  }
  return rows;
}

// 24 px for each sub-row of bars plus a 14 px strip for diamonds, with a floor of 24. Two sub-rows
// with keys give 62; a row with keys alone would be 14 and is raised to 24.
float row_height(std::size_t sub_rows, bool keys) {
  return std::max(static_cast<float>(sub_rows) * 24 + (keys ? 14.0F : 0.0F), 24.0F);
}

float bar_width(float zoom, double length) { return std::max(zoom * static_cast<float>(length), 14.0F); }

// Estimates 5 px per letter plus 24 px for the icon, gap and padding. "Click" therefore needs a
// bar of 49 px and "Arrival" one of 59; narrower bars show the icon alone.
bool shows_name(float width, std::uint8_t trigger) {
  return width >= 5.0F * static_cast<float>(short_name(trigger).size()) + 24;
}

// Builds one lane per element that has clips or keys. Slide elements come first in slide order,
// followed by other elements that own keys or clips, in ascending id order. Returns an empty list
// when there is no current slide.
std::vector<ElementLane> element_lanes(const state::Studio& studio) {
  std::vector<ElementLane> out;
  const auto* slide = studio->current_slide();
  if (!slide) return out;
  const auto steps = tsr_deck::steps(studio->props, *slide);
  const auto parts = tsr_deck::parts(studio->props, *slide);
  const auto clicks = scheduled_clicks(*studio, steps, [&](std::uint64_t id) { return parts_of(parts, id); });
  auto clip_map = element_clips(steps, clicks, [&](std::uint64_t id) { return parts_of(parts, id); });
  std::vector<std::uint64_t> ids;
  std::set<std::uint64_t> on_slide;
  for (const auto& e : slide->elements) {
    ids.push_back(e.id);
    on_slide.insert(e.id);
  }
  std::set<std::uint64_t> more;
  // Owners found through their keys, and below through their clips, may be missing from the
  // slide's element list; the set removes duplicates between the two sources.
  for (const auto& owner : sampling::slide_owners(*studio, *slide))
    if (owner.kind == tsr_model::props::Owner::Element && !on_slide.contains(owner.id)) more.insert(owner.id);
  for (const auto& [id, list] : clip_map)
    if (!on_slide.contains(id)) more.insert(id);
  ids.insert(ids.end(), more.begin(), more.end());
  for (std::size_t p = 0; p < ids.size(); ++p) {
    const std::uint64_t id = ids[p];
    ElementLane lane;
    if (auto it = clip_map.find(id); it != clip_map.end()) lane.clips = std::move(it->second);
    const auto owner = tsr_model::props::Owner::element(id);
    for (const auto& stored : kf::tracks(studio->props, owner)) {
      // Keys are grouped by frame across the element's tracks, so tracks keyed on the same frame
      // share one diamond whose tooltip lists their titles.
      const auto title = tsr_document_session::keyframes::lane_title(*studio, owner, stored.track.address).title;
      for (const auto f : stored.track.frames()) lane.keys[f].push_back(title);
    }
    if (lane.clips.empty() && lane.keys.empty()) continue;
    lane.name = arrange::layer_name(*studio, id);
    lane.element = id;
    // The index is the position in the full id list, counted before empty lanes are skipped. It
    // picks the accent colour, so a slide element keeps its colour when a neighbour gains or loses
    // its clips.
    lane.index = p;
    out.push_back(std::move(lane));
  }
  return out;
}

// Builds the ruler first, then either a centred message or the scrolling list of rows. Without a
// current slide nothing is spawned.
void spawn(ecs::World& world, ecs::Entity body, const KeyframeView& view, const state::Studio& studio) {
  if (!studio->current_slide()) return;
  spawn_ruler(world, body, view, "Element clips and keys", schedule(studio));
  const auto rows = element_lanes(studio);
  if (rows.empty()) {
    ui::Node n;
    n.flex_grow = 1;
    n.justify_content = ui::Align::Center;
    n.align_items = ui::Align::Center;
    const ecs::Entity box = child(world, body, n);
    (void)text_node(world, box, "This slide has no element builds or keyframes.", tokens::ty::body(), Tok(16));
    return;
  }
  ui::Node cn;
  cn.flex_grow = 1;
  // Zero basis and zero minimum height let the list shrink to the space left in the column, so
  // long content scrolls instead of stretching the dock.
  cn.flex_basis = ui::Val::zero();
  cn.min_height = ui::Val::zero();
  cn.flex_direction = ui::FlexDirection::Column;
  cn.overflow = ui::Overflow{ui::OverflowAxis::Clip, ui::OverflowAxis::Scroll};
  const ecs::Entity list = child(world, body, cn);
  // scroll_rows stores its result in clip_scroll; seeding the new list from it keeps the position
  // when the tab is rebuilt.
  world.insert(list, ui::ScrollPosition{ui::Vec2{0, view.clip_scroll}});
  world.insert(list, ClipRows{});
  world.insert(list, ui::Hovered{});

  for (const auto& row : rows) {
    const auto subs = pack(row.clips, view.zoom);
    const bool keyed = !row.keys.empty();
    const float h = row_height(subs.size(), keyed);
    // Vertical centre of the strip below the bars. Two sub-rows with keys have h 62, giving (48 +
    // 62) / 2 = 55; a row with keys alone has h 24, giving 12.
    const float key_y = (static_cast<float>(subs.size()) * 24 + h) / 2;
    const Tok accent = Tok::participant(row.index);
    ui::Node rn;
    // The extra pixel holds the bottom border, leaving the full computed height for bars and
    // diamonds.
    rn.height = ui::Val::px(h + 1);
    rn.border = ui::UiRect::bottom_(ui::Val::px(1));
    rn.flex_shrink = 0;
    const ecs::Entity r = child(world, list, rn);
    world.insert(r, tokens::BorderTok{Tok(11)});

    ui::Node ln;
    ln.width = ui::Val::px(232);
    ln.flex_shrink = 0;
    ln.align_items = ui::Align::Center;
    ln.padding = ui::UiRect::horizontal(ui::Val::px(12));
    ln.column_gap = ui::Val::px(6);
    ln.border = ui::UiRect::right_(ui::Val::px(1));
    const ecs::Entity label = child(world, r, ln);
    world.insert(label, tokens::BorderTok{Tok(11)});
    world.insert(label, Tooltip::new_(row.name));
    ui::Node dn;
    dn.width = ui::Val::px(7);
    dn.height = ui::Val::px(7);
    dn.flex_shrink = 0;
    const ecs::Entity dot = child(world, label, dn);
    world.insert(dot, ui::BorderRadius::px(3.5F));
    world.insert(dot, tokens::Bg{accent});
    world.insert(dot, ui::Pickable::ignore());
    ui::Node nb;
    nb.flex_grow = 1;
    nb.flex_shrink = 1;
    nb.min_width = ui::Val::zero();
    nb.overflow = ui::Overflow::clip();
    const ecs::Entity name_box = child(world, label, nb);
    world.insert(name_box, ui::Pickable::ignore());
    (void)text_node(world, name_box, row.name, tokens::ty::small(), Tok(14));
    if (keyed) {
      // The same title recurs on each frame its track has a key, so a set reduces the tooltip to
      // one mention per title, sorted alphabetically.
      std::set<std::string> titles;
      for (const auto& [f, list_titles] : row.keys) titles.insert(list_titles.begin(), list_titles.end());
      std::string joined;
      for (const auto& t : titles) joined += (joined.empty() ? "" : ", ") + t;
      ui::Node kb;
      kb.width = ui::Val::px(16);
      kb.height = ui::Val::px(16);
      kb.flex_shrink = 0;
      kb.justify_content = ui::Align::Center;
      kb.align_items = ui::Align::Center;
      const ecs::Entity kbox = child(world, label, kb);
      world.insert(kbox, Tooltip::new_("Keyframes" + std::string(kDot) + joined));
      icon(world, kbox, "diamond", accent, 12);
    }

    ui::Node an;
    an.flex_grow = 1;
    an.min_width = ui::Val::zero();
    an.overflow = ui::Overflow::clip();
    const ecs::Entity area = child(world, r, an);
    world.insert(area, tokens::Bg{Tok(63)});

    for (std::size_t k = 0; k < subs.size(); ++k)
      for (const auto& clip : subs[k]) {
        const float w = bar_width(view.zoom, clip.length);
        const bool named = shows_name(w, clip.trigger);
        ui::Node bn;
        bn.position_type = ui::PositionType::Absolute;
        bn.left = ui::Val::px(x_of(view, clip.start));
        // An 18 px bar with 3 px above and below fills the 24 px slot that row_height reserves per
        // sub-row.
        bn.top = ui::Val::px(24.0F * static_cast<float>(k) + 3);
        bn.width = ui::Val::px(w);
        bn.height = ui::Val::px(18);
        bn.border = ui::UiRect::all(ui::Val::px(1));
        bn.overflow = ui::Overflow::clip();
        bn.align_items = ui::Align::Center;
        bn.column_gap = ui::Val::px(3);
        bn.padding = ui::UiRect::horizontal(ui::Val::px(named ? 4 : 1));
        const ecs::Entity bar = child(world, area, bn);
        world.insert(bar, ui::BorderRadius::px(4));
        world.insert(bar, tokens::BorderTok{accent});
        world.insert(bar, tokens::Bg{Tok::participant_fill(row.index, false)});
        world.insert(bar, tokens::HoverBg{Tok::participant_fill(row.index, true)});
        world.insert(bar, Tooltip::new_(clip.label + std::string(kDot) + std::string(long_name(clip.trigger)) +
                                        std::string(kDot) + frame_text(clip) + std::string(kDot) + "click " +
                                        std::to_string(clip.click)));
        // sync_bars later compares the stored start with the current frame and uses the stored
        // accent to recolour the bar, so the bar spawned unlit here is lit without a rebuild.
        world.insert(bar, ClipBar{row.element, clip.start, clip.length, row.index, clip.trigger});
        icon(world, bar, icon_name(clip.trigger), Tok(14), 10);
        if (named) {
          const ecs::Entity t = text_node(world, bar, std::string(short_name(clip.trigger)), tokens::ty::micro(), Tok(14));
          world.insert(t, ui::Pickable::ignore());
        }
        // Captured by value, because the handler runs long after this loop's clip is gone.
        const double start = clip.start;
        // A primary click switches rehearsal on and then goes to the bar's start. Other buttons
        // return before propagation is stopped, so they still bubble to the parents.
        world.observe(bar, [start](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& wd) {
          if (t->event.button != ui::PointerButton::Primary) return;
          t.propagate(false);
          write(wd, C::Rehearse{true});
          write(wd, C::GoTo{start});
        });
      }
    if (!keyed) continue;
    // The map is ordered by frame, so its two ends are the first and last keys; the check above
    // has ruled out an empty map.
    const auto first = row.keys.begin()->first, last = row.keys.rbegin()->first;
    // The connecting line needs two distinct frames; a lone key would give it zero width.
    if (first != last) {
      ui::Node kl;
      kl.position_type = ui::PositionType::Absolute;
      kl.left = ui::Val::px(x_of(view, first));
      kl.width = ui::Val::px(x_of(view, last) - x_of(view, first));
      kl.top = ui::Val::px(key_y - 0.5F);
      kl.height = ui::Val::px(1);
      const ecs::Entity line = child(world, area, kl);
      world.insert(line, tokens::Bg{accent});
      world.insert(line, ui::Pickable::ignore());
    }
    for (const auto& [f, titles] : row.keys) {
      ui::Node kn;
      kn.position_type = ui::PositionType::Absolute;
      // Offsets by half the 8 px size so that the square's centre, and thus the diamond after the
      // eighth turn below, sits exactly on the frame.
      kn.left = ui::Val::px(x_of(view, f) - 4);
      kn.top = ui::Val::px(key_y - 4);
      kn.width = ui::Val::px(8);
      kn.height = ui::Val::px(8);
      const ecs::Entity key = child(world, area, kn);
      ui::UiTransform turn;
      turn.rotation = std::numbers::pi_v<float> / 4;
      world.insert(key, turn);
      world.insert(key, tokens::Bg{accent});
      std::string joined;
      for (const auto& t : titles) joined += (joined.empty() ? "" : ", ") + t;
      world.insert(key, Tooltip::new_("Keyframes at frame " + std::to_string(f) + std::string(kDot) + joined));
      world.insert(key, ClipKey{});
      const double frame = f;
      // Unlike a bar, a key moves to its frame without touching the rehearsal state.
      world.observe(key, [frame](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& wd) {
        if (t->event.button != ui::PointerButton::Primary) return;
        t.propagate(false);
        write(wd, C::GoTo{frame});
      });
    }
  }
}

// Recolours bars as the frame or the rehearsal state changes. Changes are collected first and
// inserted after the query ends, since inserting a component can disturb the storage being
// iterated.
void sync_bars(ecs::World& world) {
  const auto* view = world.get_resource<KeyframeView>();
  if (!view) return;
  const bool rehearse = view->rehearse;
  const auto frame = static_cast<double>(view->frame());
  std::vector<std::pair<ecs::Entity, Tok>> writes;
  for (auto [e, bar, bg] : world.query<ecs::Entity, const ClipBar, ecs::Opt<const tokens::Bg>>()) {
    // A bar counts as passed from its start frame on, that frame included, and stays lit after its
    // end. Moving back before the start, or leaving rehearsal, returns it to the plain fill.
    const Tok wanted = Tok::participant_fill(bar.accent, rehearse && frame >= bar.start);
    // Skipping bars that already have the wanted fill avoids needless component writes.
    if (!bg || !(bg->tok == wanted)) writes.emplace_back(e, wanted);
  }
  for (const auto& [e, tok] : writes) world.insert(e, tokens::Bg{tok});
}

// Claims a wheel event only when it is mainly vertical, has no modifier held and there is
// something to scroll; equal dx and dy are refused, and the negated test also refuses a NaN range.
// On false, neither y nor the view changes. Line units move 24 px, one sub-row: from scroll 30
// with range 60, dy of -2 lines asks for 78 and stops at 60.
bool scroll_rows(KeyframeView& view, float dx, float dy, bool line_units, bool modifiers, float range, float& y) {
  if (std::fabs(dy) <= std::fabs(dx) || modifiers || !(range > 0)) return false;
  y = std::clamp(view.clip_scroll - dy * (line_units ? 24.0F : 1.0F), 0.0F, range);
  view.clip_scroll = y;
  return true;
}

}  // namespace tessarine::keyframes::dock::clips
