/*
 * Works out the layout of one block and spawns the entities that draw it. block_box() holds the
 * spacing that both estimate() and spawn_row() start from, so a guessed height and a drawn row
 * follow the same numbers. spawn_row() merges text being composed into a copy of the block, then
 * builds the row node, the text node, the decorations for the kind, and last the text runs, with
 * spawn_embed() drawing embeds among them. The finished row keeps the stored block and its box,
 * which Row uses to map offsets back to the document.
 */
#include "tsr_editor_ui/render/row.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_design/fonts.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/render/runs.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_editor_ui::render {

namespace {

using tsr_blocks::BlockKind;

constexpr std::string_view kUiFamily = "Public Sans";
constexpr std::string_view kMonoFamily = "Fira Mono";
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";
// Height of a separator's band: block_box() counts it in the fixed height and spawn_row() draws
// the slide band with it.
constexpr float kBand = 36;

ui::Node absolute(float left, float top, float width, float height) {
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(left);
  n.top = ui::Val::px(top);
  n.width = ui::Val::px(width);
  n.height = ui::Val::px(height);
  return n;
}

// Counts code points by skipping UTF-8 continuation bytes, which have the form 10xxxxxx, so "é"
// counts as 1 although it takes two bytes.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// A text node's components: the text, its font, line height, spacing and colour.
void insert_text(ecs::World& w, ecs::Entity e, std::string text, ui::TextFont font, ui::LineHeight line_height,
                 ui::Color color, ui::LineBreak linebreak = ui::LineBreak::WordOrCharacter) {
  // The spacing is derived from the font, so it must be read before the font is moved into the
  // entity.
  const ui::LetterSpacing spacing = tsr_design::tokens::ui_letter_spacing(font);
  w.insert(e, ui::Text{std::move(text)});
  w.insert(e, std::move(font));
  w.insert(e, line_height);
  w.insert(e, spacing);
  w.insert(e, ui::TextColor{color});
  w.insert(e, ui::TextLayout{ui::Justify::Left, linebreak});
}

void spawn_part(ecs::World& w, ecs::Entity parent, float left, float top, float width, float height, float radius,
                ui::Color color, bool outline, float border) {
  ui::Node n = absolute(left, top, width, height);
  const ecs::Entity e = w.spawn(n, ui::BorderRadius::px(radius), ui::Pickable::ignore(), ecs::ChildOf{parent});
  if (outline) {
    n.border = ui::UiRect::all(ui::Val::px(border));
    // The border was added after the spawn, so the node is inserted again to carry it.
    w.insert(e, n);
    w.insert(e, ui::BorderColor::all(color));
  } else {
    w.insert(e, ui::BackgroundColor{color});
  }
}

// The 12 x 12 icon of a chip other than a video.
void spawn_chip_icon(ecs::World& w, ecs::Entity chip, const tsr_blocks::EmbedKind& kind, ui::Color color) {
  ui::Node n;
  n.width = ui::Val::px(12);
  n.height = ui::Val::px(12);
  n.flex_shrink = 0;
  const ecs::Entity box = w.spawn(n, ui::Pickable::ignore(), ecs::ChildOf{chip});
  // Two bars crossing at the centre of the box: 1.5 + 9 / 2 and 5.25 + 1.5 / 2 are both 6.
  if (kind.is<tsr_blocks::EmbedKind::Like>()) {
    spawn_part(w, box, 1.5f, 5.25f, 9, 1.5f, 0.75f, color, false, 0);
    spawn_part(w, box, 5.25f, 1.5f, 1.5f, 9, 0.75f, color, false, 0);
  } else if (kind.is<tsr_blocks::EmbedKind::Shape>()) {
    spawn_part(w, box, 0.5f, 4, 7.5f, 7.5f, 1.5f, color, true, 1.25f);
    spawn_part(w, box, 5, 0.5f, 6.5f, 6.5f, 1.5f, color, false, 0);
  } else {
    spawn_part(w, box, 2, 0.5f, 8, 11, 2, color, true, 1.25f);
    spawn_part(w, box, 4.25f, 4.5f, 3.5f, 1.25f, 0, color, false, 0);
    spawn_part(w, box, 4.25f, 7, 3.5f, 1.25f, 0, color, false, 0);
  }
}

// Draws one embed as a child of the text node, so it takes its place between the runs. An embed
// with rows becomes a table, an image becomes an empty frame, and the others become a chip or a
// video card.
void spawn_embed(ecs::World& w, ecs::Entity text, std::size_t index, std::uint64_t block_id,
                 const tsr_blocks::Embed& embed, const RowLook& look, const style::EditorStyle& style, float text_width, float font_size) {
  using K = tsr_blocks::EmbedKind;
  // The card applies to the single embed that the look names; other embeds in the block keep the
  // size of their kind.
  const bool card = look.video && look.video->embed == embed.id;
  VideoCardSize size;
  if (card) {
    size = video_card_size(*look.video, style, text_width);
  } else {
    const auto [ew, eh] = embed_size(embed.kind, style, text_width);
    size.width = ew;
    size.height = eh;
  }
  ui::Node n;
  n.width = ui::Val::px(size.width);
  n.height = ui::Val::px(size.height);
  n.flex_shrink = 0;
  n.overflow = ui::Overflow::clip();
  // The box starts without a layout node, because the branches below give it different ones.
  const ecs::Entity box = w.spawn(EmbedControl{index, embed.id}, ecs::ChildOf{text});
  const bool picture = embed.kind.is<K::Image>() || embed.kind.is<K::InlineImage>();
  // Rows without table formatting are drawn with the chart title.
  if (const auto* rows = embed.kind.rows()) {
    const auto* formatting = embed.kind.table_formatting();
    spawn_table(w, box, block_id, embed.id, *rows, formatting, style, size.width, size.height,
                formatting ? std::nullopt : std::optional<std::string>(kChartTitle),
                look.composition ? &*look.composition : nullptr);
    return;
  }
  if (picture) {
    n.border = ui::UiRect::all(ui::Val::px(1));
    w.insert(box, n);
    w.insert(box, ui::BorderRadius::px(6));
    w.insert(box, ui::BorderColor::all(style.border));
    w.insert(box, ui::BackgroundColor{ui::Color::none()});
    // The host attaches the picture to this node.
    ui::Node image;
    image.width = ui::Val::percent(100);
    image.height = ui::Val::percent(100);
    w.spawn(image, ui::Pickable::ignore(), ecs::ChildOf{box});
    return;
  }
  const bool thumb = card && look.video->poster;
  // A chip takes only its width by the font size in the line and rises
  // above and below it, so a line of text with chips keeps its height: the
  // inline box holds that line space and the chip's body is centred on it.
  ecs::Entity body = box;
  // A card with a poster skips this step: its body is the box itself, so the line grows to the
  // card's full height.
  if (!thumb) {
    ui::Node line;
    line.width = ui::Val::px(size.width);
    line.height = ui::Val::px(font_size);
    line.flex_shrink = 0;
    w.insert(box, line);
    // With a font size of 16 and a chip 24 high the top is (16 - 24) / 2 = -4, so the chip reaches
    // 4 px above and below its line space.
    n = absolute(0, (font_size - size.height) * 0.5f, size.width, size.height);
    n.overflow = ui::Overflow::clip();
    body = w.spawn(ecs::ChildOf{box});
  }
  n.padding = {ui::Val::px(thumb ? 0 : 8), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
  n.column_gap = ui::Val::px(6);
  n.align_items = ui::Align::Center;
  w.insert(body, n);
  w.insert(body, ui::BorderRadius::px(5));
  w.insert(body, ui::BackgroundColor{style.chip_background});
  if (thumb) {
    ui::Node t;
    t.width = ui::Val::px(size.thumb_width);
    t.height = ui::Val::px(size.thumb_height);
    t.flex_shrink = 0;
    const ecs::Entity image = w.spawn(t, ui::Pickable::ignore(), ecs::ChildOf{body});
    // The sized node is there even without a texture, so the label does not shift when the picture
    // is absent.
    if (look.video->poster->texture.impl) w.insert(image, ui::ImageNode{look.video->poster->texture});
  }
  const auto* media = std::get_if<K::Media>(&embed.kind.value);
  if (media && media->kind == tsr_blocks::MediaKind::Video) {
    if (auto icon = tsr_design::icons::Icon::from_name("video"))
      tsr_design::icons::spawn_icon(w, body, *icon, tsr_design::tokens::Tok(15), 14);
  } else {
    spawn_chip_icon(w, body, embed.kind, style.muted);
  }
  const std::string label = card ? look.video->label : embed_label(embed.kind);
  auto [f, lh] = font(kUiFamily, style.chip.size, style.chip.line_height);
  const ecs::Entity l = w.spawn(ui::Node{}, ui::Pickable::ignore(), ecs::ChildOf{body});
  insert_text(w, l, label, std::move(f), lh, style.text, ui::LineBreak::NoWrap);
}

}  // namespace

// A separator ignores the text height, as its text lies in a band of fixed height. Elsewhere
// code_pad counts twice, above and below the text.
float BlockBox::height(float text_height) const {
  if (separator) return fixed_height;
  return text_height + top + bottom + 2 * code_pad;
}

// Maps an offset in the displayed text back to the stored block. Only a composition that
// displayed_block() merges needs mapping, so the condition here must stay the same as the one
// there. The clamp keeps the result inside the stored text.
std::size_t Row::document_offset(std::size_t offset) const {
  if (look.composition && !look.composition->extra) offset = look.composition->document_offset(offset);
  return std::min(offset, block.text.size());
}

// Gives the outer spacing, the text position and the text width for a block. Here top and bottom
// are space around the content, indent leaves room for markers and nesting, and inset and code_pad
// are the inner margins of a code box.
BlockBox block_box(const tsr_blocks::Block& block, std::uint8_t level, bool first, bool last,
                   const style::EditorStyle& style, float view_width) {
  const auto [col_x, col_w] = style.column(view_width);
  const float gap = style.block_gap;
  BlockBox bb;
  style::FontMetrics m = style.body;
  switch (block.kind.tag) {
    case BlockKind::Heading:
      if (block.kind.level == 1) {
        m = style.heading_1;
        bb.top = 20;
        bb.bottom = 6;
      } else if (block.kind.level == 2) {
        m = style.heading_2;
        bb.top = 14;
        bb.bottom = 4;
      } else {
        m = style.heading_3;
        bb.top = 12;
        bb.bottom = 4;
      }
      break;
    case BlockKind::Code:
      m = style.code;
      bb.top = 6;
      bb.bottom = 6;
      bb.inset = 13;
      bb.code_pad = 11;
      break;
    case BlockKind::Table:
      bb.top = 6;
      bb.bottom = 6;
      break;
    case BlockKind::Quote:
      bb.top = gap;
      bb.bottom = gap;
      bb.indent = 14;
      break;
    case BlockKind::ListItem:
    case BlockKind::Task:
    case BlockKind::Toggle:
      bb.top = gap;
      bb.bottom = gap;
      bb.indent = 22;
      break;
    case BlockKind::NumberedList:
      bb.top = gap;
      bb.bottom = gap;
      bb.indent = 48;
      break;
    case BlockKind::Paragraph:
    case BlockKind::Image:
      bb.top = gap;
      bb.bottom = gap;
      break;
  }
  // Nesting comes on top of the indent of the kind: a list item at level 2 gets 22 + 2 * 20 = 62
  // px.
  bb.indent += static_cast<float>(level) * 20;
  bb.font_size = m.size;
  bb.line_height = m.line_height;
  // The padding of the view belongs to the first and last rows, so the stacked row heights already
  // include it.
  if (first) bb.top += style.padding_top;
  if (last) bb.bottom += style.padding_bottom;
  if (is_separator(block)) {
    bb.separator = true;
    // Replaces the ordinary gap but keeps any view padding added above. In mid-document, with a
    // gap of 3, the top is 3 - 3 + 10 = 10, the bottom is 0 and the fixed height is 10 + 36 + 0 =
    // 46.
    bb.top = (bb.top - gap) + 10;
    bb.bottom = bb.bottom - gap;
    bb.fixed_height = bb.top + kBand + bb.bottom;
    bb.font_size = style.code.size;
    bb.line_height = style.code.line_height;
    // A separator spans the whole column, whatever its level.
    bb.indent = bb.inset = bb.code_pad = 0;
    bb.x = col_x;
    bb.width = col_w;
    bb.text_y = bb.top + (kBand - bb.line_height) * 0.5f;
    return bb;
  }
  bb.x = col_x + bb.indent + bb.inset;
  bb.text_y = bb.top + bb.code_pad;
  // The inset is taken off both sides: code at level 0 in a 700 px column has 700 - 26 = 674 px
  // for text. The lower limit of 20 keeps the width positive in a narrow view.
  bb.width = std::max(col_w - bb.indent - 2 * bb.inset, 20.0f);
  return bb;
}

// Guesses the row height without laying out text, from an average character width of half the font
// size.
float estimate(const tsr_blocks::Block& block, std::uint8_t level, bool first, bool last,
               const style::EditorStyle& style, float view_width) {
  const BlockBox bb = block_box(block, level, first, last, style, view_width);
  if (bb.separator) return bb.fixed_height;
  // A width of 640 at font size 16 gives 80 characters per line, so a piece of 200 takes ceil(2.5)
  // = 3 lines. The minimum of 8 keeps a very narrow view from producing huge estimates.
  const float per_line = std::max(bb.width / (bb.font_size * 0.5f), 8.0f);
  float lines = 0;
  std::string_view rest = block.text;
  while (true) {
    const std::size_t lf = rest.find('\n');
    const std::string_view piece = rest.substr(0, lf);
    // An empty piece still takes one line, so a trailing line break adds a line.
    lines += std::max(std::ceil(static_cast<float>(scalar_count(piece)) / per_line), 1.0f);
    if (lf == std::string_view::npos) break;
    rest = rest.substr(lf + 1);
  }
  float embeds = 0;
  // The tallest embed sets a lower limit for the content height; embeds are not added up.
  for (const auto& e : block.embeds) embeds = std::max(embeds, embed_size(e.kind, style, bb.width).second);
  return std::max(lines * bb.line_height, embeds) + bb.top + bb.bottom + 2 * bb.code_pad;
}

tsr_blocks::Block displayed_block(const tsr_blocks::Block& block, const RowLook& look) {
  if (look.composition && !look.composition->extra)
    return block.with_preedit(look.composition->start, look.composition->end, look.composition->text);
  return block;
}

// Treats translation as the centre of the node, so half the size leads back to the top left
// corner.
ui::Vec2 text_origin(ui::Vec2 size, ui::Vec2 translation) { return translation - size * 0.5f; }

// Builds the row at y and returns its entity. Layout and text come from the displayed copy, while
// the Row component stores the original block, so offsets read from the screen need
// Row::document_offset().
ecs::Entity spawn_row(ecs::World& w, ecs::Entity parent, const tsr_blocks::Block& block, std::size_t index,
                      RowLook look, const style::EditorStyle& style, float view_width, float y) {
  const tsr_blocks::Block shown = displayed_block(block, look);
  const auto [col_x, col_w] = style.column(view_width);
  const float gap = style.block_gap;

  // 1. Box.
  BlockBox bb = block_box(shown, look.level, look.first, look.last, style, view_width);
  if (look.table_space) {
    // text_y was computed from top, so both must move by the same amount.
    bb.top += 34;
    bb.text_y += 34;
  }
  const BlockKind::Tag kind = shown.kind.tag;
  const bool band = bb.separator && look.slide.has_value();

  // 2. Row node.
  ui::Node row_node;
  row_node.position_type = ui::PositionType::Absolute;
  row_node.left = ui::Val::px(0);
  row_node.top = ui::Val::px(y);
  row_node.width = ui::Val::px(view_width);
  // Other rows take their height from their content and padding.
  if (bb.separator) row_node.height = ui::Val::px(bb.fixed_height);
  const float right_pad = std::max(view_width - col_x - col_w, 0.0f);
  // The inset is left out here because the code box adds it through its own padding and border.
  row_node.padding = {ui::Val::px(col_x + bb.indent), ui::Val::px(right_pad), ui::Val::px(bb.top),
                      ui::Val::px(bb.bottom)};
  const ecs::Entity row = w.spawn(row_node);
  if (parent != ecs::Entity{} && w.is_alive(parent)) w.insert(row, ecs::ChildOf{parent});

  // 3. Highlight.
  if (look.highlight) {
    // Reaches 8 px past the column on each side, within the view. It is the first child of the
    // row, so the later ones paint over it.
    ui::Node h;
    h.position_type = ui::PositionType::Absolute;
    h.left = ui::Val::px(std::max(col_x - 8, 0.0f));
    h.right = ui::Val::px(std::max(right_pad - 8, 0.0f));
    h.top = ui::Val::px(std::max(bb.top - 6, 1.0f));
    h.bottom = ui::Val::px(std::max(bb.bottom - 6, 1.0f));
    w.spawn(h, RowHighlight{}, ui::BorderRadius::px(7),
            ui::BackgroundColor{style.highlight.with_alpha(style.dark ? 0.14f : 0.07f)}, ui::Pickable::ignore(),
            ecs::ChildOf{row});
  }

  // 4. Colour and family.
  ui::Color color = style.text;
  std::string_view family = kUiFamily;
  if (kind == BlockKind::Quote) {
    color = style.muted;
  } else if (kind == BlockKind::Code) {
    family = kMonoFamily;
  } else if (band) {
    family = kMonoFamily;
    // The raw "---" stays in the layout for the caret, invisible under the band.
    color = look.active ? style.faint : ui::Color::none();
  }
  auto [row_font, row_lh] = font(family, bb.font_size, bb.line_height);

  // 5. Text node.
  ui::Node text_node;
  text_node.width = ui::Val::px(bb.width);
  text_node.flex_shrink = 0;
  if (band) {
    // The row of a band has a fixed height, so its text is placed by coordinates instead of taking
    // part in the flow.
    text_node.position_type = ui::PositionType::Absolute;
    text_node.left = ui::Val::px(bb.x);
    text_node.top = ui::Val::px(bb.text_y);
  }
  const ecs::Entity text = w.spawn(text_node, BlockText{});
  insert_text(w, text, std::string(), row_font, row_lh, color);

  // 6. Code box.
  if (kind == BlockKind::Code && !bb.separator) {
    ui::Node code;
    code.width = ui::Val::px(col_w);
    code.flex_shrink = 0;
    // The 1 px border makes up the difference: 12 + 1 gives the inset of 13 that block_box() used
    // for the text position.
    code.padding = ui::UiRect::axes(ui::Val::px(bb.inset - 1), ui::Val::px(bb.code_pad - 1));
    code.border = ui::UiRect::all(ui::Val::px(1));
    const ecs::Entity box = w.spawn(code, CodeBox{}, ui::BorderColor::all(style.border), ui::BorderRadius::px(6),
                                    ui::BackgroundColor{style.code_background}, ecs::ChildOf{row});
    w.insert(text, ecs::ChildOf{box});
  } else {
    w.insert(text, ecs::ChildOf{row});
  }

  // 7. Markers.
  if (kind == BlockKind::NumberedList || kind == BlockKind::Task || kind == BlockKind::Toggle) {
    auto [mf, mlh] = font(kUiFamily, bb.font_size, bb.line_height);
    ui::Node m;
    m.position_type = ui::PositionType::Absolute;
    // A number starts at the left edge of its 48 px indent. The other markers start 24 px before
    // the text although their indent is 22, so they stand 2 px further left than the indent.
    m.left = ui::Val::px(bb.x - (kind == BlockKind::NumberedList ? 48 : 24));
    m.top = ui::Val::px(bb.text_y);
    const ecs::Entity marker = w.spawn(m, ui::Pickable::ignore(), ecs::ChildOf{row});
    if (kind == BlockKind::NumberedList) w.insert(marker, ListNumber{});
    if (kind == BlockKind::Task) w.insert(marker, TaskCheckbox{});
    if (kind == BlockKind::Toggle) w.insert(marker, ToggleDisclosure{});
    insert_text(w, marker, look.marker, std::move(mf), mlh, style.muted, ui::LineBreak::NoWrap);
  } else if (kind == BlockKind::Quote) {
    ui::Node q;
    q.position_type = ui::PositionType::Absolute;
    q.left = ui::Val::px(col_x);
    q.width = ui::Val::px(2);
    // Taking off the gap leaves the view padding alone, so the bar keeps 5 px from the row edge
    // and, in the first row, does not run up into the padding.
    q.top = ui::Val::px(bb.top - gap + 5);
    q.bottom = ui::Val::px(bb.bottom - gap + 5);
    w.spawn(q, QuoteBar{}, ui::BorderRadius::px(1), ui::BackgroundColor{style.quote_bar}, ui::Pickable::ignore(),
            ecs::ChildOf{row});
  } else if (kind == BlockKind::ListItem) {
    struct Shape {
      float w, h, radius;
      bool ring;
    };
    static constexpr Shape kBullets[4] = {{5, 5, 2.5f, false}, {5, 5, 2.5f, true}, {4, 4, 0.5f, false},
                                          {6, 1.5f, 0.75f, false}};
    // Bullets repeat every four levels: filled dot, ring, small square, dash, and at level 4 the
    // dot again.
    const Shape s = kBullets[look.level % 4];
    // Shapes of any width share one centre, 12.5 px before the text, since -15 + 5 / 2 = -12.5.
    ui::Node b = absolute(col_x + bb.indent - 15 + (5 - s.w) * 0.5f,
                          bb.text_y + bb.line_height * 0.5f + 1.5f - s.h * 0.5f, s.w, s.h);
    const ecs::Entity bullet = w.spawn(Bullet{}, ui::BorderRadius::px(s.radius), ui::Pickable::ignore(),
                                       ecs::ChildOf{row});
    if (s.ring) {
      b.border = ui::UiRect::all(ui::Val::px(1));
      w.insert(bullet, ui::BorderColor::all(style.muted));
    } else {
      w.insert(bullet, ui::BackgroundColor{style.muted});
    }
    // The node goes in last because a ring adds its border to it first.
    w.insert(bullet, b);
  }

  // 8. Slide band.
  if (band && !look.active) {
    const SlideLabel& label = *look.slide;
    const ui::Color band_color = label.current ? style.accent : style.faint;
    ui::Node bn = absolute(col_x, bb.top, col_w, kBand);
    bn.align_items = ui::Align::Center;
    bn.column_gap = ui::Val::px(8);
    const ecs::Entity band_node = w.spawn(bn, SlideBand{}, ui::Pickable::ignore(), ecs::ChildOf{row});
    auto [regular, small_lh] = font(kUiFamily, style.small.size, style.small.line_height);
    ui::TextFont bold = tsr_design::tokens::font_bold(style.small.size);
    bold.size = regular.size;
    const ecs::Entity slide = w.spawn(ui::Node{}, ui::Pickable::ignore(), ecs::ChildOf{band_node});
    insert_text(w, slide, "Slide ", regular, small_lh, band_color, ui::LineBreak::NoWrap);
    w.spawn(ui::TextSpan{std::to_string(label.number)}, bold, ecs::ChildOf{slide});
    if (label.skipped) w.spawn(ui::TextSpan{" · Skipped"}, regular, ecs::ChildOf{slide});
    ui::Node rule;
    rule.height = ui::Val::px(1);
    rule.min_width = ui::Val::px(8);
    // The rule takes up the free width, which pushes the label to the right end of the band.
    rule.flex_grow = 1;
    w.spawn(rule, SlideRule{}, ui::BackgroundColor{style.border}, ui::Pickable::ignore(), ecs::ChildOf{band_node});
    if (!label.label.empty()) {
      const ecs::Entity l = w.spawn(ui::Node{}, ui::Pickable::ignore(), ecs::ChildOf{band_node});
      insert_text(w, l, label.label, regular, small_lh, band_color, ui::LineBreak::NoWrap);
    }
  }

  // 9. Placeholder.
  if (!look.slide && look.active && shown.text.empty()) {
    // The test reads the displayed text, so the placeholder goes away as soon as composed text
    // appears.
    ui::Node p;
    p.position_type = ui::PositionType::Absolute;
    p.left = ui::Val::px(bb.x);
    p.top = ui::Val::px(bb.text_y);
    const ecs::Entity ph = w.spawn(p, Placeholder{}, ui::Pickable::ignore(), ecs::ChildOf{row});
    insert_text(w, ph, kPlaceholderText, row_font, row_lh, style.faint, ui::LineBreak::NoWrap);
  }

  // 10. Runs and embeds.
  ui::TextFont run_font = row_font;
  if (kind == BlockKind::Heading) {
    run_font = tsr_design::tokens::font_bold(bb.font_size);
    run_font.size = ui::Val::px(bb.font_size);
  }
  if (kind == BlockKind::Quote) run_font.italic = true;
  // Runs and embeds are spawned in text order as children of the text node, whose own string is
  // empty; that order is the reading order.
  for (const TextRun& r : cut_runs(shown)) {
    if (r.embed) {
      spawn_embed(w, text, index, shown.id, shown.embeds[*r.embed], look, style, bb.width, bb.font_size);
      continue;
    }
    ui::Color c = color;
    if (kind == BlockKind::Code && r.token) {
      switch (*r.token) {
        case TokenClass::Keyword: c = style.code_keyword; break;
        case TokenClass::Call: c = style.code_call; break;
        case TokenClass::String: c = style.code_string; break;
      }
    }
    spawn_styled_text_span(w, text, shown, r.start, r.end, run_font, row_lh, c, bb.font_size, bb.line_height, style);
  }

  // 11. An empty row keeps one line and a caret place.
  if (shown.text.empty()) w.insert(text, ui::Text{std::string(kZeroWidthSpace)});

  // 12. What the row was built from.
  w.insert(row, Row{std::move(look), block, bb, text, index});
  return row;
}

}  // namespace tsr_editor_ui::render
