/*
 * Lays out one slide on the fixed 1920 x 1080 canvas. Each pass builds a fresh flex tree through
 * Builder, lets the layout engine size it with Measure, then reads back the rectangles, the
 * overflow and the auto-fit texts that spill out of their boxes. arrange_at runs a single pass
 * with the scales it is given. arrange starts without scales and, when texts spill, bisects a
 * scale for each over further passes, which share measured text sizes and resolved styles.
 */
#include "tsr_deck/arrange.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "deck_text/fonts.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_deck::layout {
namespace {

using flexgrid::Align;
using flexgrid::Alignment;
using flexgrid::Length;
using flexgrid::NodeId;
using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;

constexpr float kSlideW = 1920.0F, kSlideH = 1080.0F;

// Values other than 3, 4 and 7 pack the content at the start. stack_anchor switches on the same
// values and has to stay in step with this.
Alignment distribution(std::uint8_t justify, bool safe) {
  switch (justify) {
    case 3: return {Align::FlexEnd, safe};
    case 4: return {Align::Center, safe};
    case 7: return {Align::SpaceEvenly, safe};
    default: return {Align::FlexStart, safe};
  }
}

// Identifies a text by its address, which is enough within one pass because the leaf stays in the
// tree. The limit is held as the bits of the float, so equality is exact and even a NaN limit
// finds its own entry again.
struct MeasureKey {
  const deck_model::TextBlock* block;
  std::optional<std::uint32_t> limit;
  friend bool operator==(const MeasureKey&, const MeasureKey&) = default;
};
struct MeasureHash {
  std::size_t operator()(const MeasureKey& k) const {
    const auto a = std::hash<const void*>{}(k.block);
    // The added 1 separates a limit whose hash is 0 from having no limit.
    const auto b = k.limit ? std::hash<std::uint32_t>{}(*k.limit) + 1 : 0;
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

// Sizes measured in earlier passes of one arrangement, by the text block's
// content and the limit: the auto-fit passes rebuild every leaf, but all
// texts except the fitted ones come out the same in each.
class SharedSizes {
 public:
  // The hash only narrows the search; the full comparison decides, because hash_of reads just the
  // text and size of each run and blocks differing in anything else share a bucket. The returned
  // pointer may dangle after the next add, so copy the size at once.
  const std::array<float, 2>* find(const deck_model::TextBlock& block, std::optional<std::uint32_t> limit,
                                   std::size_t hash) const {
    const auto found = entries_.find(hash);
    if (found == entries_.end()) return nullptr;
    for (const auto& entry : found->second) {
      if (entry.limit == limit && entry.block == block) return &entry.size;
    }
    return nullptr;
  }
  void add(const deck_model::TextBlock& block, std::optional<std::uint32_t> limit, std::size_t hash,
           std::array<float, 2> size) {
    // Stores a copy of the block, since the leaf it came from is gone when the next pass looks it
    // up. Duplicates are not checked for: call this only after find has failed.
    entries_[hash].push_back({block, limit, size});
  }
  static std::size_t hash_of(const deck_model::TextBlock& block, std::optional<std::uint32_t> limit) {
    std::size_t h = limit ? std::hash<std::uint32_t>{}(*limit) + 1 : 0;
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    for (const auto& run : block.runs) {
      mix(std::hash<std::string_view>{}(run.text));
      mix(std::hash<float>{}(run.style.size));
    }
    return h;
  }

 private:
  struct Entry {
    deck_model::TextBlock block;
    std::optional<std::uint32_t> limit;
    std::array<float, 2> size;
  };
  std::unordered_map<std::size_t, std::vector<Entry>> entries_;
};

// Sizes text leaves through the font system, once per block and limit in
// a pass: the engine asks for the same leaf many times while it sizes flex
// lines and grid tracks.
class Measure {
 public:
  // Keeps a reference to the fonts and a pointer to the shared sizes, so both must outlive the
  // tree that holds this object.
  Measure(deck_text::Fonts& fonts, float column_length, SharedSizes& shared)
      : fonts_(fonts), column_length_(column_length), shared_(&shared) {}

  flexgrid::Size<float> operator()(const flexgrid::MeasureInput& in) {
    const auto* leaf = std::any_cast<TextLeaf>(&in.payload);
    // A node whose payload is no text leaf takes no room.
    if (leaf == nullptr) return {0.0F, 0.0F};
    const auto& block = leaf->block;
    const auto& known = in.known_dimensions;
    std::optional<float> limit;
    // Vertical text wraps along its height, so the limit is a column length: the known height,
    // else the definite available height, else the slide height between the paddings. A maximum
    // height in pixels caps it, and it never drops below 1.
    if (deck_model::is_vertical(block.flow.writing_mode)) {
      float l = known.height ? *known.height
                             : (in.available_space.height.is_definite() ? in.available_space.height.value
                                                                        : column_length_);
      if (in.style.max_size.height.unit == Length::Unit::Px) l = std::min(l, in.style.max_size.height.value);
      limit = std::max(l, 1.0F);
    } else if (known.width) {
      limit = *known.width;
    } else if (in.available_space.width.is_definite()) {
      limit = in.available_space.width.value;
    }
    // With no known or definite width the limit stays empty and the text is measured without
    // wrapping to a width.
    const MeasureKey key{&block, limit ? std::optional(std::bit_cast<std::uint32_t>(*limit)) : std::nullopt};
    auto found = cache_.find(key);
    if (found == cache_.end()) {
      const auto hash = SharedSizes::hash_of(block, key.limit);
      std::array<float, 2> size{};
      // On a miss in this pass's cache, the sizes from earlier passes are tried by content before
      // the font system is asked.
      if (const auto* earlier = shared_->find(block, key.limit, hash)) {
        size = *earlier;
      } else {
        size = fonts_.measure(block, limit);
        shared_->add(block, key.limit, hash, size);
      }
      found = cache_.emplace(key, size).first;
    }
    const auto [w, h] = found->second;
    // A dimension the engine has already fixed wins over the measured one: a known width of 400
    // with text measuring 380 x 90 gives 400 x 90.
    return {known.width.value_or(w), known.height.value_or(h)};
  }

 private:
  deck_text::Fonts& fonts_;
  float column_length_;
  SharedSizes* shared_;
  std::unordered_map<MeasureKey, std::array<float, 2>, MeasureHash> cache_;
};

flexgrid::Style frame_style(const Frame& frame) {
  flexgrid::Style s;
  s.flex_direction = flexgrid::FlexDirection::Column;
  s.size = {Length::px(kSlideW), Length::px(kSlideH)};
  s.gap = gap(0.0F, frame.element_gap.value_or(36.0F));
  s.justify_content = distribution(frame.justify, frame.safe);
  s.padding = pad(frame.pad_left, frame.pad_right, frame.pad_top, frame.pad_bottom);
  return s;
}

flexgrid::Style row_style(const Frame& frame) {
  flexgrid::Style s;
  s.flex_direction = flexgrid::FlexDirection::Row;
  s.size = full_w();
  s.gap = gap(frame.column_gap, 0.0F);
  s.flex_basis = Length::auto_();
  s.flex_shrink = 1.0F;
  return s;
}

flexgrid::Style column_style(const Frame& frame, std::size_t index) {
  flexgrid::Style s;
  s.flex_direction = flexgrid::FlexDirection::Column;
  s.min_size = min_w0();
  s.gap = gap(0.0F, frame.element_gap.value_or(30.0F));
  s.flex_shrink = 1.0F;
  s.justify_content = distribution(frame.justify, frame.safe);
  // Starting from a zero basis, columns divide the row by their grow factors alone, whatever their
  // content. Shares of 2 and 1 over 1500 px give 1000 and 500. A column without an entry in
  // frame.columns counts as a share of 1.
  s.flex_basis = Length::zero();
  s.flex_grow = 1.0F;
  if (index < frame.columns.size()) {
    const auto& w = frame.columns[index];
    if (w.kind == ColumnWidth::Kind::Share) {
      s.flex_grow = w.value;
    } else {
      // Any other kind is a fixed percentage of the row and does not grow into leftover space.
      s.flex_basis = Length::percent(w.value);
      s.flex_grow = 0.0F;
    }
  }
  return s;
}

// Zero means the alignment is not a column layout, and arrange_pass then chooses between the
// horizontal row and the plain stack.
std::size_t column_count(std::string_view alignment) {
  if (alignment == "two_column") return 2;
  if (alignment == "three_column") return 3;
  if (alignment == "four_column") return 4;
  return 0;
}

bool is_headline_element(const Item& item) {
  const auto* element = std::get_if<const Element*>(&item.value);
  return element != nullptr && (*element)->kind.tag == ElementKind::Headline;
}

}  // namespace

// Vertical anchor of the k-th of n stacked items, with k counted from 1: -1 is the top, 0 the
// centre, 1 the bottom. Even spacing spreads the anchors inside that range, so three items get
// -0.5, 0 and 0.5.
float stack_anchor(std::uint8_t justify, std::size_t k, std::size_t n) {
  switch (justify) {
    case 3: return 1.0F;
    case 4: return 0.0F;
    case 7: return 2.0F * static_cast<float>(k) / static_cast<float>(n + 1) - 1.0F;
    default: return -1.0F;
  }
}

// Pixels by which the box passes the top or bottom padding, whichever is worse; negative while it
// lies inside both. With paddings of 80, a box at y = 900 of height 150 ends at 1050, past the
// limit of 1000, and gives 50.
float box_overflow(const NodeRect& rect, float top, float bottom) {
  return std::max(top - rect[1], rect[1] + rect[3] - (kSlideH - bottom));
}

bool content_overflows(const flexgrid::Layout& layout) {
  // The half pixel of tolerance keeps rounding in the layout from counting as overflow.
  return layout.content_size.width + layout.border.right > layout.size.width + 0.5F ||
         layout.content_size.height + layout.border.bottom > layout.size.height + 0.5F;
}

std::size_t column_index(std::optional<double> column, std::size_t position, std::size_t count) {
  if (count == 0) return 0;
  // Without a column of their own, items are dealt out in turn by position: position 4 of 3
  // columns goes to column 1.
  std::size_t index = position % count;
  if (column) {
    // An explicit column is truncated and clamped: 1.9 gives 1, while NaN and negative values give
    // 0. The comparison with count comes before the cast because converting a double too large for
    // size_t is undefined.
    const double v = std::isnan(*column) ? 0.0 : std::max(*column, 0.0);
    index = v >= static_cast<double>(count) ? count - 1 : static_cast<std::size_t>(std::trunc(v));
  }
  return std::min(index, count - 1);
}

namespace {

// Runs one complete layout. The scales in fitted apply to the texts listed there; sizes is read
// and extended, so the caller can hand it to the next pass. styles may be null, as it is from
// arrange_at.
Arranged arrange_pass(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                      const tsr_model::props::Props& props, const look::Look& look, const Frame& frame,
                      ConvertContext& context, float layout_scale, const FittedBoxes& fitted, SharedSizes& sizes,
                      StyleMemo* styles) {
  const std::size_t count = column_count(frame.alignment);
  Builder b(props, blocks, look, fitted, context, slide.key, layout_scale);
  b.styles = styles;

  std::vector<std::uint64_t> ids;
  // Free elements are left out of the flow here and get their own wrappers further down.
  for (const auto id : slide.group_member_ids(props)) {
    if (!tsr_model::arrange::is_free(props, id)) ids.push_back(id);
  }
  const auto flows = tsr_model::groups::flow(props, ids);
  const auto items = Item::of(flows, slide, props, context.show_hidden);

  std::vector<NodeId> children;
  const auto add = [&](std::optional<NodeId> node) {
    if (node) children.push_back(*node);
  };
  if (count >= 2) {
    std::vector<const Item*> header, body, footer;
    std::vector<std::optional<double>> body_columns;
    for (const auto& item : items) {
      const auto column = Item::column(item, props);
      // Column -1 marks the header and -2 the footer, both outside the column row. A headline with
      // no column also goes to the header, while one with an explicit column stays in the body.
      if (column == -1.0) {
        header.push_back(&item);
      } else if (column == -2.0) {
        footer.push_back(&item);
      } else if (!column && is_headline_element(item)) {
        header.push_back(&item);
      } else {
        body.push_back(&item);
        body_columns.push_back(column);
      }
    }
    for (const auto* item : header) add(b.item(*item, frame.title_master, false, -1.0F));
    std::vector<NodeId> columns;
    for (std::size_t c = 0; c < count; ++c) {
      std::vector<const Item*> mine;
      for (std::size_t i = 0; i < body.size(); ++i) {
        // The position i counts every body item, including those with an explicit column, so such
        // an item still uses up a turn in the dealing.
        if (column_index(body_columns[i], i, count) == c) mine.push_back(body[i]);
      }
      std::vector<NodeId> nodes;
      for (std::size_t k = 0; k < mine.size(); ++k) {
        if (const auto node = b.item(*mine[k], 0, false, stack_anchor(frame.justify, k + 1, mine.size()))) {
          nodes.push_back(*node);
        }
      }
      // A column is made even when it has no items, so that the others keep their places and
      // widths.
      columns.push_back(b.tree.new_node(column_style(frame, c), std::span<const NodeId>(nodes)));
    }
    if (!body.empty()) {
      auto style = row_style(frame);
      // The row takes the free height of the slide, which leaves the footer at the bottom.
      style.flex_grow = 1.0F;
      const bool all_fractions =
          !frame.columns.empty() && std::ranges::all_of(frame.columns, [](const ColumnWidth& w) {
            return w.kind == ColumnWidth::Kind::Fraction;
          });
      // Fraction columns do not grow, so the unused width goes between them: two columns of 40
      // percent leave 20 percent in the middle.
      if (all_fractions) style.justify_content = Alignment{Align::SpaceBetween, false};
      add(b.tree.new_node(std::move(style), std::span<const NodeId>(columns)));
    }
    for (const auto* item : footer) add(b.item(*item, frame.title_master, false, -1.0F));
  } else if (frame.alignment == "horizontal") {
    std::vector<NodeId> nodes;
    for (std::size_t k = 0; k < items.size(); ++k) {
      // The row is a single item in the slide's column, and even spacing centres a single item:
      // stack_anchor for 1 of 1 is also 0.
      const float anchor = frame.justify == 7 ? 0.0F : stack_anchor(frame.justify, k + 1, items.size());
      if (const auto node = b.item(items[k], 1, true, anchor)) nodes.push_back(*node);
    }
    auto style = row_style(frame);
    style.flex_grow = 0.0F;
    style.align_items = Alignment{Align::Center, false};
    style.justify_content = Alignment{Align::Center, false};
    add(b.tree.new_node(std::move(style), std::span<const NodeId>(nodes)));
  } else {
    for (std::size_t k = 0; k < items.size(); ++k) {
      add(b.item(items[k], frame.title_master, false, stack_anchor(frame.justify, k + 1, items.size())));
    }
  }

  // Free elements sit centred in full-slide wrappers, outside the flow.
  for (const auto& element : slide.elements) {
    if (!tsr_model::arrange::is_free(props, element.id)) continue;
    const auto node = b.element(element, frame.title_master, false, 0.0F);
    if (!node) continue;
    auto style = b.tree.style(*node);
    style.align_self = Alignment{Align::Center, false};
    b.tree.set_style(*node, std::move(style));
    // Relies on b.element having just appended its record, so this has to run before another
    // element is built.
    b.built.back().anchor = {0.0F, 0.0F};
    flexgrid::Style wrapper;
    wrapper.flex_direction = flexgrid::FlexDirection::Column;
    wrapper.justify_content = Alignment{Align::Center, false};
    // Absolute position keeps the wrapper from taking space or a gap in the flow, and the zero
    // insets stretch it over the slide.
    wrapper.position = flexgrid::Position::Absolute;
    wrapper.inset = {Length::zero(), Length::zero(), Length::zero(), Length::zero()};
    // The smaller padding is used on both sides so that the centre stays that of the slide: 100
    // and 200 become 100 and 100.
    const float side = std::min(frame.pad_left, frame.pad_right);
    wrapper.padding = pad(side, side, 0.0F, 0.0F);
    children.push_back(b.tree.new_node(std::move(wrapper), {*node}));
  }

  const auto root = b.tree.new_node(frame_style(frame), std::span<const NodeId>(children));
  b.tree.set_measure(Measure(context.fonts, kSlideH - frame.pad_top - frame.pad_bottom, sizes));
  b.tree.compute_layout(root, {flexgrid::AvailableSpace::definite(kSlideW), flexgrid::AvailableSpace::definite(kSlideH)});

  Arranged out;
  rects(b.tree, root, out.rects, 0.0F, 0.0F);
  // Keeps the worst overflow over all boxes it is called for; a node without a rectangle is
  // skipped.
  const auto measure_box = [&](NodeId node) {
    const auto rect = out.rects.find(node);
    if (rect != out.rects.end()) out.overflow = std::max(out.overflow, box_overflow(rect->second, frame.pad_top, frame.pad_bottom));
  };
  for (const auto& record : b.built) {
    // Free elements may reach past the paddings without counting as overflow.
    if (!tsr_model::arrange::is_free(props, record.element->id)) measure_box(record.node);
  }
  for (const auto& container : b.containers) measure_box(container.node);
  for (const auto& record : b.built) {
    if (!record.auto_fit) continue;
    const auto& laid = b.tree.layout(record.node);
    // The width is kept with the id because arrange holds the text to this width while it searches
    // for a scale. It must be read while the tree still exists.
    if (content_overflows(laid)) out.overflowing.emplace(record.element->id, laid.size.width);
  }
  // The measure function goes with the tree; nothing of the pass survives
  // but its result and the text sizes it measured.
  out.built = std::move(b.built);
  out.containers = std::move(b.containers);
  out.warnings = std::move(b.warnings);
  return out;
}

}  // namespace

Arranged arrange_at(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                    const tsr_model::props::Props& props, const look::Look& look, const Frame& frame,
                    ConvertContext& context, float layout_scale, const FittedBoxes& fitted) {
  // These sizes serve one pass only, so nothing is reused between calls.
  SharedSizes sizes;
  return arrange_pass(slide, blocks, props, look, frame, context, layout_scale, fitted, sizes, nullptr);
}

Arranged arrange(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                 const tsr_model::props::Props& props, const look::Look& look, const Frame& frame,
                 ConvertContext& context, float layout_scale) {
  FittedBoxes fitted;
  SharedSizes sizes;
  // The fitting passes differ only in the fitted texts' scales, applied
  // after an element's style is resolved.
  StyleMemo styles;
  // With fitted still empty, this pass shows which auto-fit texts spill when no scale is applied.
  // If none do, it is already the result.
  auto pass = arrange_pass(slide, blocks, props, look, frame, context, layout_scale, fitted, sizes, &styles);
  if (pass.overflowing.empty()) return pass;

  std::map<std::uint64_t, std::array<float, 2>> brackets;  // lower, upper
  for (const auto& [id, width] : pass.overflowing) {
    const auto record = std::ranges::find_if(pass.built, [&](const Built& b) { return b.element->id == id; });
    const float size = record == pass.built.end() ? 1.0F : record->style.text.size;
    // The lower bound is the scale that brings the text to size 1: a size of 40 gives 0.025. Sizes
    // of 1 or less, and a missing record, give 1, which leaves nothing to search.
    const float start = std::clamp(size > 0.0F ? 1.0F / size : 1.0F, 0.0F, 1.0F);
    fitted[id] = {width, start};
    brackets[id] = {start, 1.0F};
  }
  // Every text is bisected in the same passes, each within its own bracket. From 0.025 to 1 the
  // first trial is 0.5125; if that spills, the next is 0.26875. Seven halvings shrink the bracket
  // to 1/128 of its width, under 0.01.
  for (int step = 0; step < 7; ++step) {
    for (auto& [id, box] : fitted) box.scale = (brackets[id][0] + brackets[id][1]) / 2.0F;
    const auto trial = arrange_pass(slide, blocks, props, look, frame, context, layout_scale, fitted, sizes, &styles);
    for (auto& [id, bracket] : brackets) {
      (trial.overflowing.contains(id) ? bracket[1] : bracket[0]) = fitted[id].scale;
    }
  }
  // Takes the lower ends, the largest scales that fitted in a trial, or the starting bound where
  // none did. The layout has to run once more because the last trial used the midpoints.
  for (auto& [id, box] : fitted) box.scale = brackets[id][0];
  auto final_pass = arrange_pass(slide, blocks, props, look, frame, context, layout_scale, fitted, sizes, &styles);
  // A text can still spill here when even its lower bound was too large; it is kept at that scale
  // and reported.
  for (const auto& [id, width] : final_pass.overflowing) {
    final_pass.warnings.emplace_back(id, "the text does not fit its box at the smallest size");
  }
  return final_pass;
}

}  // namespace tsr_deck::layout
