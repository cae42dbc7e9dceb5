/*
 * Works out what the editor draws from blocks and text layout: which blocks are hidden, how tall
 * they are, where a byte range lies, and which decorations go with it. The calculations leave the
 * world alone; only quad, prune_quads and place_gutter change it. Decorations are entities listed
 * in a QuadMap under their owner and a key, so drawing the same key again reuses the entity.
 * code_gutter computes quads with keys from kGutterKeys on, and place_gutter draws them and
 * removes those of that key range that were not drawn this time.
 */
#include "tessarine/editor/render.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "tsr_blocks/structure.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tessarine::editor::render {

// With one_block set, every other block is hidden, and an index past the end hides them all.
// Blocks before first_editable are hidden last, so they stay hidden even when one_block names one
// of them.
std::vector<bool> hidden_blocks(std::span<const tsr_blocks::Block> blocks,
                                std::optional<std::size_t> one_block, std::size_t first_editable) {
  std::vector<bool> hidden;
  if (one_block) {
    hidden.assign(blocks.size(), true);
    if (*one_block < blocks.size()) hidden[*one_block] = false;
  } else {
    hidden = tsr_blocks::structure::hidden_blocks(blocks);
    // Callers index the result by block, so its length must equal the block count.
    hidden.resize(blocks.size(), false);
  }
  for (std::size_t i = 0; i < std::min(first_editable, hidden.size()); ++i) hidden[i] = true;
  return hidden;
}

std::vector<std::size_t> separator_indices(std::span<const tsr_blocks::Block> blocks,
                                           std::size_t first_editable) {
  std::vector<std::size_t> out;
  for (std::size_t i = first_editable; i < blocks.size(); ++i) {
    if (blocks[i].is_separator()) out.push_back(i);
  }
  return out;
}

// Carries measured heights over by block id, so that inserting or moving blocks does not lose
// them. The outer paddings belong to a position, not to a block: they are taken off the old first
// and last block and added to the new ones. With a top padding of 10, a first block stored as 30
// is kept as 20; once it moves down it counts 20, and the new first block gets the 10.
tsr_editor_ui::heights::Heights carry_heights(std::span<const tsr_blocks::Block> blocks,
                                              const HeightInputs& in,
                                              std::vector<std::uint64_t>& stored_ids_out) {
  std::unordered_map<std::uint64_t, float> measured;
  if (in.stored) {
    const std::size_t n = std::min(in.stored_ids.size(), in.stored->len());
    for (std::size_t i = 0; i < n; ++i) {
      float h = in.stored->height(i);
      if (i == in.first_editable) h -= in.padding_top;
      if (i + 1 == in.stored_ids.size()) h -= in.padding_bottom;
      measured[in.stored_ids[i]] = h;
    }
  }
  std::vector<float> heights;
  heights.reserve(blocks.size());
  for (std::size_t j = 0; j < blocks.size(); ++j) {
    const bool first = j == in.first_editable;
    const bool last = j + 1 == blocks.size();
    float h = 0;
    const auto found = measured.find(blocks[j].id);
    // full_estimate sets all measurements aside. Without a measurement or an estimate function the
    // height is 0 before valid_height sees it.
    if (found != measured.end() && !in.full_estimate) {
      h = found->second + (first ? in.padding_top : 0.0f) + (last ? in.padding_bottom : 0.0f);
    } else if (in.estimate) {
      const std::uint8_t level = j < in.list_levels.size() ? in.list_levels[j] : 0;
      h = in.estimate(blocks[j], level, first, last);
    }
    heights.push_back(tsr_editor_ui::heights::valid_height(h));
  }
  // Filled only after in.stored_ids was last read, so the caller may pass the same list as input
  // and output.
  stored_ids_out.clear();
  for (const auto& block : blocks) stored_ids_out.push_back(block.id);
  return tsr_editor_ui::heights::Heights(heights);
}

// Only collects; the caller can then remove rows without changing the map while it is being
// walked.
std::vector<std::pair<std::uint64_t, ecs::Entity>> stale_rows(
    const std::map<std::uint64_t, ecs::Entity>& rows, const std::set<std::uint64_t>& wanted) {
  std::vector<std::pair<std::uint64_t, ecs::Entity>> out;
  for (const auto& [id, entity] : rows) {
    if (!wanted.contains(id)) out.emplace_back(id, entity);
  }
  return out;
}

// Only the box is divided by the scale; the origin must already be in logical pixels. With origin
// 10 and scale 2, an x of 40 lands at 30. The scale must not be zero, which range_rects sees to.
Rect box_rect(float origin_x, float origin_y, double x0, double y0, double x1, double y1,
              float scale) {
  const float ax = origin_x + static_cast<float>(x0) / scale;
  const float bx = origin_x + static_cast<float>(x1) / scale;
  const float ay = origin_y + static_cast<float>(y0) / scale;
  const float by = origin_y + static_cast<float>(y1) / scale;
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// a and b may come in either order, and offsets past the end are clamped. An empty range gives
// exactly one rectangle, a caret one pixel wide. Clamping can cause that too: 8 to 12 in a text of
// 5 bytes becomes the caret at 5.
std::vector<Rect> range_rects(const ui::TextLayoutInfo& layout, ui::Vec2 origin, std::size_t a,
                              std::size_t b) {
  const std::size_t size = layout.text.size();
  a = std::min(a, size);
  b = std::min(b, size);
  const float s = layout.scale_factor > 0 ? layout.scale_factor : 1.0f;
  std::vector<Rect> out;
  if (a == b) {
    const ui::Rect caret = layout.caret(static_cast<std::uint32_t>(a), false);
    const float x = origin.x + caret.min.x / s;
    const float y0 = origin.y + caret.min.y / s, y1 = origin.y + caret.max.y / s;
    out.push_back({x, std::min(y0, y1), x + 1, std::max(y0, y1)});
    return out;
  }
  for (const ui::RangeBox& box : layout.range_boxes(static_cast<std::uint32_t>(std::min(a, b)),
                                                    static_cast<std::uint32_t>(std::max(a, b))))
    out.push_back(box_rect(origin.x, origin.y, box.rect.min.x, box.rect.min.y, box.rect.max.x,
                           box.rect.max.y, s));
  return out;
}

// Removes the owner's quads whose key is at least from and not in used, and tells whether any
// went. Entries of entities already despawned are dropped as well.
bool prune_quads(ecs::World& world, QuadMap& quads, ecs::Entity owner, std::uint64_t from,
                 const std::set<std::uint64_t>& used) {
  bool gone = false;
  for (auto it = quads.begin(); it != quads.end();) {
    if (it->first.first != owner || it->first.second < from || used.contains(it->first.second)) {
      ++it;
      continue;
    }
    if (world.is_alive(it->second)) world.despawn(it->second);
    // erase gives the next entry; advancing the erased iterator would be invalid.
    it = quads.erase(it);
    gone = true;
  }
  return gone;
}

ecs::Entity quad(ecs::World& world, QuadMap& quads, ecs::Entity owner, std::uint64_t key, Rect rect,
                 ui::Color color, float radius) {
  ecs::Entity e{};
  // An entry can outlive its entity. A dead one is replaced by a new entity under the same key.
  if (const auto found = quads.find({owner, key});
      found != quads.end() && world.is_alive(found->second))
    e = found->second;
  if (e.is_null()) {
    e = world.spawn(DecorationQuad{}, ui::Pickable::ignore());
    quads[{owner, key}] = e;
  }
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(rect.x0);
  node.top = ui::Val::px(rect.y0);
  // At least two pixels wide, so the one-pixel caret from range_rects is drawn as two.
  node.width = ui::Val::px(std::max(rect.x1 - rect.x0, 2.0f));
  node.height = ui::Val::px(rect.y1 - rect.y0);
  // Each component is compared first and inserted only if it differs, so a quad that stays put is
  // not marked as changed.
  if (const auto* now = world.get<ui::Node>(e); !now || !(*now == node))
    world.insert(e, std::move(node));
  const ui::BackgroundColor background{color};
  if (const auto* now = world.get<ui::BackgroundColor>(e); !now || !(*now == background))
    world.insert(e, background);
  const ui::BorderRadius corners = ui::BorderRadius::px(radius);
  if (const auto* now = world.get<ui::BorderRadius>(e); !now || !(*now == corners))
    world.insert(e, corners);
  return e;
}

void place_gutter(ecs::World& world, QuadMap& quads, ecs::Entity owner,
                  std::span<const GutterQuad> gutter) {
  std::set<std::uint64_t> drawn;
  for (const GutterQuad& q : gutter) {
    quad(world, quads, owner, q.key, q.rect, q.color, q.radius);
    drawn.insert(q.key);
  }
  // Relies on the map being ordered by owner, then key: the walk starts at the owner's first
  // gutter key and stops at the end of that key range, leaving the owner's other quads alone.
  for (auto it = quads.lower_bound({owner, kGutterKeys});
       it != quads.end() && it->first.first == owner && it->first.second < 2 * kGutterKeys;) {
    if (drawn.contains(it->first.second)) {
      ++it;
      continue;
    }
    if (world.is_alive(it->second)) world.despawn(it->second);
    it = quads.erase(it);
  }
}

// Turns line stages, removed places and marks into quads left and right of the code. rects gives
// the rectangles of a byte range; a range without any draws nothing. Each stage owns eight keys,
// so its quads keep their identity while others come and go.
std::vector<GutterQuad> code_gutter(
    const GutterDecor& decor, float x,
    const std::function<std::vector<Rect>(std::size_t, std::size_t)>& rects,
    ui::Color code_background, ui::Color highlight) {
  using tsr_model::walkthrough::LineStage;
  constexpr ui::Color kGreen = ui::Color::srgba(0.13f, 0.62f, 0.33f, 1.0f);
  constexpr ui::Color kRed = ui::Color::srgba(0.86f, 0.2f, 0.18f, 1.0f);
  constexpr std::size_t kDimmedLines = 5;
  std::vector<GutterQuad> out;
  const auto ordered = [](float ax, float ay, float bx, float by) {
    return Rect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  };
  for (std::size_t i = 0; i < decor.stages.size(); ++i) {
    const auto& [range, stage] = decor.stages[i];
    const auto lines = rects(range.first, range.second);
    if (lines.empty()) continue;
    float top = lines.front().y0, bottom = lines.front().y1;
    for (const Rect& r : lines) {
      top = std::min(top, r.y0);
      bottom = std::max(bottom, r.y1);
    }
    // Sorting the corners matters for lines less than two pixels high, where top + 1 lies below
    // bottom - 1.
    const Rect bar = ordered(x - 9, top + 1, x - 6, bottom - 1);
    std::optional<float> dim;
    if (stage == LineStage::New) out.push_back({kGutterKeys + 8 * i, bar, kGreen, 1.5f});
    if (stage == LineStage::Partly) {
      ui::Color faded = kGreen;
      faded.a = 0.35f;
      out.push_back({kGutterKeys + 8 * i, bar, faded, 1.5f});
    }
    // Later decides the shade before focus is looked at. Otherwise a stage is dimmed when it lies
    // wholly outside the half-open focus: with focus [10, 20), a stage at [20, 25) is dimmed.
    if (stage == LineStage::Later) {
      dim = 0.68f;
    } else if (decor.focus &&
               (range.second <= decor.focus->first || range.first >= decor.focus->second)) {
      dim = 0.38f;
    }
    if (!dim) continue;
    ui::Color shade = code_background;
    shade.a = *dim;
    // Key 0 of the eight is the bar and keys 1 to 5 are the shades, so stage 2 uses offsets 16 and
    // 17 to 21. More than seven shades would run into the next stage's keys.
    for (std::size_t k = 0; k < std::min(lines.size(), kDimmedLines); ++k) {
      const Rect& r = lines[k];
      out.push_back(
          {kGutterKeys + 8 * i + 1 + k, {r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1}, shade, 0});
    }
  }
  // Starts past the keys of all stages. Below, a key is used up even when nothing is drawn, so
  // that the following marks keep theirs.
  std::uint64_t key = kGutterKeys + 8 * decor.stages.size();
  for (const auto& place : decor.removed) {
    // The line goes where the removed text was; the whole range is the fallback when the empty
    // range there has no rectangle.
    const auto at = rects(place.first, place.first);
    const auto whole = rects(place.first, place.second);
    const std::uint64_t this_key = key++;
    if (at.empty() && whole.empty()) continue;
    const float y = (at.empty() ? whole : at).front().y0;
    out.push_back({this_key, {x - 12, y - 1, x - 3, y + 1}, kRed, 1});
  }
  for (const auto& mark : decor.marks) {
    const auto lines = rects(mark.first, mark.second);
    const std::uint64_t this_key = key++;
    if (lines.empty()) continue;
    const Rect& last = lines.back();
    const float cy = (last.y0 + last.y1) / 2;
    out.push_back({this_key, {last.x1 + 8, cy - 2.5f, last.x1 + 13, cy + 2.5f}, highlight, 2.5f});
  }
  return out;
}

// Gives one label for each peer, in the same order. A peer equal to a previous one keeps its start
// time; one that differs in what the comparison covers starts afresh and is shown in full again.
std::vector<RemoteLabel> remote_labels(std::span<const Peer> previous_peers,
                                       std::span<const RemoteLabel> previous_labels,
                                       std::span<const Peer> peers, ecs::Instant now, bool reduced,
                                       tsr_ui_schedule::Deadlines& deadlines) {
  using namespace std::chrono;
  constexpr auto kShown = seconds(2);
  constexpr auto kFade = milliseconds(200);
  constexpr auto kFrame = milliseconds(16);
  std::vector<RemoteLabel> out;
  out.reserve(peers.size());
  for (const Peer& peer : peers) {
    RemoteLabel label{now, 0};
    for (std::size_t i = 0; i < previous_peers.size() && i < previous_labels.size(); ++i) {
      if (previous_peers[i] == peer) {
        label.since = previous_labels[i].since;
        break;
      }
    }
    const ecs::Instant shown_until = label.since + kShown;
    const ecs::Instant fade_end = reduced ? shown_until : shown_until + kFade;
    // A label that is out asks for no deadline, so it causes no more frames.
    if (!peer.caret || now >= fade_end) {
      label.alpha = 0;
    } else if (now < shown_until) {
      label.alpha = 255;
      deadlines.request(shown_until);
    } else {
      deadlines.request(std::min(fade_end, now + kFrame));
      const double left = duration<double>(fade_end - now).count();
      // Opacity falls evenly over the 0.2 seconds: with 50 ms left, 0.05 * 255 / 0.2 is 63.75,
      // rounded to 64. The cap keeps the value within a byte.
      label.alpha = static_cast<std::uint8_t>(std::min(std::round(left * 255.0 / 0.2), 255.0));
    }
    out.push_back(label);
  }
  return out;
}

// Gives nothing until the entity has both a computed size and a transform. Corner and size are
// both multiplied by the inverse scale factor, so the rectangle is in logical pixels.
std::optional<ui::Rect> laid_out_rect(const ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (!node || !transform) return std::nullopt;
  const ui::Vec2 min =
      tsr_editor_ui::render::text_origin(node->size, transform->translation()) * node->inverse_scale_factor;
  return ui::Rect{min, min + node->size * node->inverse_scale_factor};
}

}  // namespace tessarine::editor::render
