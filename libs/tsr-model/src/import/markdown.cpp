/*
 * Folds a stream of Markdown parser events into editor blocks. Blocks::parse_plain() normalises
 * the lines, guards tables, rebuilds the source and feeds its events to a Read. Read keeps at most
 * one open block, plus a table cell that takes text ahead of it, and tracks open styles by their
 * start offset in that text. Start events open things, end events close them, and finish() gives
 * the open block its final form and appends it. The free functions recognise fences, paths and
 * inline tags.
 */
#include "tsr_model/import/markdown.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "common/utf8.hpp"
#include "markdown_events.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_blocks/table.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::import::markdown {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::EmbedKind;
using tsr_blocks::Style;
using events::Event;
using events::Kind;
using events::Phase;

constexpr std::string_view kHorizontalBar = "\xE2\x80\x95";  // U+2015

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Markdown's surrounding white space is Unicode's.
std::string_view trim(std::string_view text) { return props::trim_unicode_space(text); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_case_blind(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

// Returns -1 for anything but a hex digit, which decode_local_path() uses to leave a stray "%" as
// it is.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::array<std::string_view, 19> kShapes = {
    "star",     "line",      "ring",        "check",      "cross",      "heart",      "cloud",
    "circle",   "bubble",    "polygon",     "chevron",    "triangle",   "arrow-up",   "rectangle",
    "lightning", "arrow-down", "arrow-left", "arrow-right", "rounded-rectangle"};

// The embed a paragraph made only of one link stands for, by its link text.
std::optional<EmbedKind> link_embed(std::string_view text, const std::string& url) {
  using tsr_blocks::MediaKind;
  using Media = EmbedKind::Media;
  if (text == "Video") return Media{MediaKind::Video, decode_local_path(url)};
  // A webcam link must have an empty address; with one it stays an ordinary link. An unknown shape
  // name is likewise left as a link.
  if (text == "Webcam") return url.empty() ? std::optional<EmbedKind>(Media{MediaKind::Webcam, ""}) : std::nullopt;
  if (text == "Window") return Media{MediaKind::Window, decode_local_path(url)};
  if (text == "Screen") return Media{MediaKind::Screen, decode_local_path(url)};
  if (text == "Web page") return Media{MediaKind::WebPage, url};
  if (text == "3D Object") return Media{MediaKind::Model, decode_local_path(url)};
  if (text == "Shape" && std::ranges::find(kShapes, url) != kShapes.end()) return EmbedKind::Shape{url};
  return std::nullopt;
}

std::string_view alignment_name(events::Alignment alignment) {
  switch (alignment) {
    case events::Alignment::Left: return "left";
    case events::Alignment::Center: return "center";
    case events::Alignment::Right: return "right";
    case events::Alignment::None: break;
  }
  return "";
}

// The state of one plain read: the event stream folded into blocks.
class Read {
 public:
  Read(Blocks& blocks, props::Props& props, std::string_view source)
      : blocks_(blocks), props_(props), source_(source), first_index_(blocks.blocks.size()) {}

  void event(const Event& e) {
    // The events between an image's start and end are its alternative text, which is dropped.
    // Images nested in that text are counted so that the outer end is the one that resumes
    // reading.
    if (image_depth_ > 0) {
      if (e.kind == Kind::Image) {
        if (e.phase == Phase::Start) ++image_depth_;
        if (e.phase == Phase::End) --image_depth_;
      }
      return;
    }
    if (e.phase == Phase::Start) return start(e);
    if (e.phase == Phase::End) return end(e);
    leaf(e);
  }

  void finish() {
    // Calling this with nothing open does nothing, so handlers can call it freely before they
    // change the list or quote state.
    if (!block_) return;
    Block block = std::move(*block_);
    block_.reset();
    styles_.clear();
    // Read and reset for whatever block is closing, so the mark can't carry over to a later
    // paragraph.
    const bool inline_image = std::exchange(inline_image_, false);

    // Takes off a single line end: "a\n" becomes "a", and a blank last line in "a\n\n" is kept as
    // "a\n".
    if (block.kind.tag == BlockKind::Code && block.text.ends_with('\n')) block.text.pop_back();
    if (block.kind.is_list()) {
      // Indent is the nesting depth less one, capped at 4: an outermost item gets 0, the third
      // level 2, the seventh 4.
      block.indent = static_cast<std::uint8_t>(std::min<std::size_t>(lists_.empty() ? 0 : lists_.size() - 1, 4));
      // Looks at the last stored block, which may come from an earlier parse, so a list resumed
      // right after another list block starts no new run. The outermost list decides whether the
      // run is numbered.
      const bool first_of_run =
          !lists_.empty() && (blocks_.blocks.empty() || !blocks_.blocks.back().kind.is_list());
      if (first_of_run && lists_.front().has_value()) {
        props_.set(props::Target::element(block.id), "layout", props::PropValue::text("numbered"));
      }
    }
    if (block.kind.tag == BlockKind::Paragraph) {
      // A paragraph holding just one image becomes an image block, or a paragraph with a video
      // embed when the path has a video extension. An image marked as inline stays in the text.
      if (!inline_image && block.text == tsr_blocks::kPlaceholder && block.embeds.size() == 1) {
        if (const auto* image = std::get_if<EmbedKind::InlineImage>(&block.embeds[0].kind.value)) {
          std::string path = image->path;
          if (is_video(path)) {
            block.embeds[0].kind = EmbedKind::Media{tsr_blocks::MediaKind::Video, std::move(path)};
          } else {
            block.embeds[0].kind = EmbedKind::Image{std::move(path)};
            block.kind = BlockKind::Image;
          }
        }
      }
      // The link has to cover the whole text: "[Video](a.mp4)" alone becomes a video, but with a
      // word before or after it the link stays.
      if (block.embeds.empty() && block.spans.size() == 1 && block.spans[0].style.tag == Style::Link &&
          block.spans[0].range.start == 0 && block.spans[0].range.end == block.text.size()) {
        if (auto embed = link_embed(block.text, block.spans[0].style.url)) {
          block.text = std::string(tsr_blocks::kPlaceholder);
          block.spans.clear();
          // The embed gets its own id from the counter that blocks use, and offset 0 because the
          // placeholder is now the whole text.
          block.embeds.push_back({++blocks_.last_id, 0, std::move(*embed)});
        }
      }
    }
    // An empty paragraph, quote or other unlisted kind is dropped here, and its id is not reused.
    // The listed kinds mean something even without text.
    if (block.text.empty()) {
      switch (block.kind.tag) {
        case BlockKind::Heading:
        case BlockKind::Code:
        case BlockKind::Toggle:
        case BlockKind::ListItem:
        case BlockKind::NumberedList:
        case BlockKind::Task: break;
        default: return;
      }
    }
    blocks_.blocks.push_back(std::move(block));
  }

 private:
  BlockKind context_kind() const {
    // A list takes precedence over a quote around it. Every item of an ordered list gets the
    // list's start number, not its own position.
    if (!lists_.empty()) {
      if (lists_.back()) return BlockKind::numbered_list(*lists_.back());
      return BlockKind::ListItem;
    }
    return quote_depth_ > 0 ? BlockKind::Quote : BlockKind::Paragraph;
  }

  void begin(BlockKind kind) {
    // Closing first lets the old block see the list state it was written under and keeps its id
    // below the new one's.
    finish();
    block_.emplace(++blocks_.last_id, kind, std::string());
  }

  Block& current() {
    // Text can arrive with no block open, for instance from raw HTML, whose start event closes the
    // previous block. It then gets a block of the surrounding kind.
    if (!block_) block_.emplace(++blocks_.last_id, context_kind(), std::string());
    return *block_;
  }

  Block& inline_target() { return cell_ ? *cell_ : current(); }

  void text(std::string_view text) { inline_target().text += text; }

  void embed(EmbedKind kind) {
    Block& block = current();
    // The offset is taken before the placeholder is appended, so it points at the placeholder
    // itself.
    const std::size_t offset = block.text.size();
    block.text += tsr_blocks::kPlaceholder;
    block.embeds.push_back({++blocks_.last_id, offset, std::move(kind)});
  }

  // The offset belongs to the cell or block that is the target now. For "a **b**" bold opens at 2
  // and closes at 3, giving the range 2 to 3 in "a b".
  void open_style(Style style) { styles_.emplace_back(inline_target().text.size(), std::move(style)); }

  // Closes the innermost open style the predicate accepts; false when none.
  template <typename Match>
  bool close_style(Match match) {
    for (auto it = styles_.rbegin(); it != styles_.rend(); ++it) {
      // Styles that don't match are passed over and stay open, so tags may overlap: "</u>" can
      // close an underline while an emphasis opened inside it continues.
      if (!match(it->second)) continue;
      auto [start, style] = std::move(*it);
      // A reverse iterator's base is one element further on, so it is advanced first to erase the
      // matched entry. The entry was moved out above, since erasing invalidates it.
      styles_.erase(std::next(it).base());
      Block& target = inline_target();
      // A style closed without any text in it leaves no span, but still counts as closed.
      if (start < target.text.size()) target.spans.push_back({{start, target.text.size()}, std::move(style)});
      return true;
    }
    return false;
  }
  bool close_tag(Style::Tag tag) {
    return close_style([tag](const Style& s) { return s.tag == tag; });
  }
  bool has_open(Style::Tag tag) const {
    return std::ranges::any_of(styles_, [tag](const auto& open) { return open.second.tag == tag; });
  }

  void start(const Event& e) {
    switch (e.kind) {
      case Kind::Paragraph:
        // The first paragraph of an item writes into the block the item opened. Its end closes
        // that block, so a further paragraph in the same item gets a block of its own with the
        // same list kind.
        if (!block_) begin(context_kind());
        return;
      case Kind::Heading: return begin(BlockKind::heading(e.level));
      case Kind::BlockQuote:
        finish();
        ++quote_depth_;
        return;
      case Kind::CodeBlock: {
        begin(BlockKind::Code);
        std::string_view info = trim(e.info);
        const auto word = info.substr(0, std::ranges::find_if(info, is_space) - info.begin());
        // Only the first word of a fence's info counts: "cpp extra" gives "cpp". The property
        // needs the block's id, so the block is opened before this.
        if (e.fenced && !word.empty()) {
          props_.set(props::Target::element(block_->id), "language", props::PropValue::text(std::string(word)));
        }
        return;
      }
      case Kind::HtmlBlock: return finish();
      case Kind::List:
        // Closes the parent item before the depth grows; otherwise the parent would be indented
        // like its children.
        finish();
        lists_.push_back(e.start);
        return;
      case Kind::Item: return begin(context_kind());
      case Kind::Table:
        finish();
        alignments_ = e.alignments ? *e.alignments : std::vector<events::Alignment>();
        return;
      case Kind::TableHead:
      // The head is stored as an ordinary row, so it becomes row 0 and body rows follow from 1.
      case Kind::TableRow: rows_.emplace_back(); return;
      // A cell borrows the block type to collect text and spans. It is never stored as a block, so
      // it takes 0 and uses up no id.
      case Kind::TableCell: cell_.emplace(0, BlockKind::Paragraph, std::string()); return;
      case Kind::Emphasis: return open_style(Style::Italic);
      case Kind::Strong: return open_style(Style::Bold);
      case Kind::Strikethrough: return open_style(Style::Strikethrough);
      case Kind::Link: return open_style(Style::link(std::string(e.destination)));
      case Kind::Image: return image(e);
      default: return;
    }
  }

  void end(const Event& e) {
    switch (e.kind) {
      case Kind::Paragraph:
      case Kind::Heading:
      case Kind::CodeBlock:
      case Kind::Item:
      case Kind::HtmlBlock: return finish();
      case Kind::BlockQuote:
        // Content still open belongs to the quote, so it is closed before the depth drops.
        finish();
        if (quote_depth_ > 0) --quote_depth_;
        return;
      case Kind::List:
        // The last item is closed while its list is still on the stack, since finish() reads the
        // depth and the list's start from there.
        finish();
        if (!lists_.empty()) lists_.pop_back();
        return;
      case Kind::TableCell:
        // Offsets of styles left open refer to this cell's text and would be wrong in the next
        // cell.
        styles_.clear();
        if (rows_.empty()) rows_.emplace_back();
        if (cell_) rows_.back().push_back(std::move(*cell_));
        cell_.reset();
        return;
      case Kind::Table: return table();
      case Kind::Emphasis: close_tag(Style::Italic); return;
      case Kind::Strong: close_tag(Style::Bold); return;
      case Kind::Strikethrough: close_tag(Style::Strikethrough); return;
      case Kind::Link: close_tag(Style::Link); return;
      default: return;
    }
  }

  void leaf(const Event& e) {
    switch (e.kind) {
      case Kind::Text: return text(e.text);
      case Kind::Code:
        // Inline code comes as a single event, so its style is opened and closed around the text
        // here.
        open_style(Style::Code);
        text(e.text);
        close_tag(Style::Code);
        return;
      case Kind::SoftBreak:
      case Kind::HardBreak: return text("\n");
      case Kind::Rule:
        begin(BlockKind::Paragraph);
        // The bar character stands for the rule; with empty text finish() would drop the
        // paragraph.
        block_->text = kHorizontalBar;
        return finish();
      // The marker comes after the item has opened its block, so the kind is changed in place.
      case Kind::TaskMarker: current().kind = BlockKind::task(e.checked); return;
      case Kind::InlineHtml: return inline_html(e.text);
      case Kind::Html: return html_line(e.text);
      default: return;
    }
  }

  void image(const Event& e) {
    // Inside a cell the image's alternative text is the cell's text.
    if (cell_) return;
    embed(EmbedKind::InlineImage{decode_local_path(e.destination)});
    // The exact words "Inline image" in the source keep a lone image inside its paragraph. The
    // offset is capped because substr throws when it starts past the end.
    if (source_.substr(std::min(e.source_start, source_.size())).starts_with("![Inline image]")) {
      inline_image_ = true;
    }
    // From here event() swallows everything up to the matching image end.
    image_depth_ = 1;
  }

  void inline_html(std::string_view html) {
    static constexpr std::pair<std::string_view, Style::Tag> kOpen[] = {
        {"<em>", Style::Italic}, {"<strong>", Style::Bold}, {"<u>", Style::Underline}, {"<del>", Style::Strikethrough}};
    static constexpr std::pair<std::string_view, Style::Tag> kClose[] = {{"</em>", Style::Italic},
                                                                        {"</strong>", Style::Bold},
                                                                        {"</u>", Style::Underline},
                                                                        {"</del>", Style::Strikethrough}};
    for (const auto& [tag, style] : kOpen) {
      if (equals_case_blind(html, tag)) return open_style(style);
    }
    for (const auto& [tag, style] : kClose) {
      if (!equals_case_blind(html, tag)) continue;
      // A closing tag with nothing to close is kept as visible text.
      if (!close_tag(style)) text(html);
      return;
    }
    if (html.starts_with("<span style=\"")) {
      // A span whose style isn't understood is shown as text instead of being silently lost.
      if (auto style = inline_span_style(html)) return open_style(std::move(*style));
      return text(html);
    }
    // Closes the innermost style that has an inline property, such as a colour; if there is none,
    // the tag falls through to the end and is kept as text.
    if (equals_case_blind(html, "</span>") &&
        close_style([](const Style& s) { return s.inline_property().has_value(); })) {
      return;
    }
    if (is_line_break(html)) return text("\n");
    if (html.starts_with("<!-- tsr-numbering:")) {
      // The marker affects a numbered item that is still open. Elsewhere it is swallowed, so it
      // doesn't show up as text.
      if (block_ && block_->kind.tag == BlockKind::NumberedList) {
        using tsr_blocks::structure::Numbering;
        block_->kind.numbering = html.find("alphabetic") != std::string_view::npos ? Numbering::Alphabetic
                                 : html.find("roman") != std::string_view::npos    ? Numbering::Roman
                                                                                   : Numbering::Decimal;
      }
      return;
    }
    text(html);
  }

  void html_line(std::string_view html) {
    const std::string_view trimmed = trim(html);
    constexpr std::string_view kMerges = "<!-- tsr-table-merges:";
    if (trimmed.starts_with(kMerges)) {
      // The size test makes sure the prefix and the closing "-->" don't overlap, which keeps the
      // length computed below from wrapping.
      if (trimmed.ends_with("-->") && trimmed.size() >= kMerges.size() + 3 && !blocks_.blocks.empty()) {
        // The merge line follows its table. The HTML block's start event has closed any open
        // block, so the table is the last one stored.
        auto& embeds = blocks_.blocks.back().embeds;
        auto* table = embeds.empty() ? nullptr : std::get_if<EmbedKind::Table>(&embeds.front().kind.value);
        if (table != nullptr) {
          const auto inner = trimmed.substr(kMerges.size(), trimmed.size() - kMerges.size() - 3);
          if (auto merges = tsr_blocks::table::CellMerge::parse_list(inner)) {
            (void)table->formatting.set_merges(table->rows, std::move(*merges));
          }
        }
      }
      return;
    }
    if (only_line_breaks(trimmed)) {
      // Each tag holds exactly one ">", so "<br><br>" gives two newlines.
      const auto breaks = static_cast<std::size_t>(std::ranges::count(trimmed, '>'));
      return text(std::string(breaks, '\n'));
    }
    text(html);
  }

  static bool only_line_breaks(std::string_view text) {
    if (text.empty()) return false;
    while (!text.empty()) {
      const std::size_t close = text.find('>');
      const std::size_t cut = close == std::string_view::npos ? text.size() : close + 1;
      // Tags must touch: in "<br> <br>" the second piece is " <br>", which doesn't match, so the
      // line is kept as text.
      if (!is_line_break(text.substr(0, cut))) return false;
      text.remove_prefix(cut);
    }
    return true;
  }

  void table() {
    // A plain "[Chart]" paragraph right before the table turns it into a chart. The index test
    // limits this to blocks added by this read.
    const bool chart = blocks_.blocks.size() > first_index_ && [&] {
      const Block& last = blocks_.blocks.back();
      return last.kind.tag == BlockKind::Paragraph && last.text == "[Chart]" && last.spans.empty() &&
             last.embeds.empty();
    }();
    // Must come before begin() so that the label is gone when the chart takes its place.
    if (chart) blocks_.blocks.pop_back();
    begin(BlockKind::Table);
    const std::uint64_t id = block_->id;
    // Columns without an alignment leave an empty entry, so left, none, right is stored as
    // "left,,right" and positions still match columns. A table with no alignment at all stores
    // nothing.
    if (!chart && std::ranges::any_of(alignments_, [](auto a) { return a != events::Alignment::None; })) {
      std::string joined;
      for (std::size_t i = 0; i < alignments_.size(); ++i) {
        if (i > 0) joined += ',';
        joined += alignment_name(alignments_[i]);
      }
      props_.set(props::Target::element(id), "column-alignments", props::PropValue::text(std::move(joined)));
    }
    tsr_blocks::table::Rows rows;
    tsr_blocks::table::TableFormatting formatting;
    rows.reserve(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      auto& row = rows.emplace_back();
      row.reserve(rows_[r].size());
      for (std::size_t c = 0; c < rows_[r].size(); ++c) {
        Block& cell = rows_[r][c];
        row.push_back(std::move(cell.text));
        // Spans are stored apart from the text by row and column; a chart keeps the bare text.
        if (!chart && !cell.spans.empty()) formatting.set_spans(r, c, std::move(cell.spans));
      }
    }
    rows_.clear();
    alignments_.clear();
    if (chart) {
      embed(EmbedKind::Chart{std::move(rows)});
    } else {
      // The placeholder goes into the table block opened above, so finish() doesn't see it as
      // empty.
      embed(EmbedKind::Table{std::move(rows), std::move(formatting)});
    }
    finish();
  }

  Blocks& blocks_;
  props::Props& props_;
  // A view into the caller's rebuilt source, which must outlive the Read; event offsets count from
  // its start.
  std::string_view source_;
  // Number of blocks already present when this read began.
  std::size_t first_index_;
  // Open styles, outermost first, with the byte offset where each began.
  std::vector<std::pair<std::size_t, Style>> styles_;
  // Open lists, outermost first; the value is an ordered list's start number and is empty for a
  // bullet list.
  std::vector<std::optional<std::uint64_t>> lists_;
  std::vector<std::vector<Block>> rows_;
  std::vector<events::Alignment> alignments_;
  std::optional<Block> block_;
  std::optional<Block> cell_;
  std::size_t image_depth_ = 0;
  std::size_t quote_depth_ = 0;
  bool inline_image_ = false;
};

}  // namespace

std::uint64_t Blocks::push(BlockKind kind, std::string text) {
  // Shares its counter with the parser, and counts up before use, so the new id differs from those
  // of earlier blocks and embeds.
  const std::uint64_t id = ++last_id;
  blocks.emplace_back(id, kind, std::move(text));
  return id;
}

void Blocks::parse_plain(std::string_view text, props::Props& store) {
  if (is_blank(text)) return;
  std::vector<std::string> lines;
  bool in_fence = false;
  std::pair<char, std::size_t> fence{0, 0};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    // Lines inside a fence skip the chart test below, so a code sample containing "[Chart]" is
    // left alone.
    if (in_fence) {
      in_fence = !fence_end(line, fence.first, fence.second);
      continue;
    }
    // The current line has already been cut from text, so the chart test below peeks at the line
    // that follows.
    if (auto opened = fence_start(line)) {
      in_fence = true;
      fence = *opened;
    } else if (line == "[Chart]" && text.starts_with('|')) {
      // Keeps the table that follows from joining the paragraph.
      lines.emplace_back();
    }
  }
  // The guard works on the list of lines, so the source is joined only afterwards.
  if (events::guard_tables(lines) > 0) warnings.emplace_back(kTableKeptAsText);
  std::string source;
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 1;
  source.reserve(size);
  for (const auto& line : lines) {
    source += line;
    source += '\n';
  }
  // Event offsets refer to the rebuilt source, not to the text passed in, so Read must get this
  // string.
  Read read(*this, store, source);
  events::parse(source, [&read](const Event& e) { read.event(e); });
  // Stores a block that the events left open at the end of the text.
  read.finish();
}

std::optional<std::pair<char, std::size_t>> fence_start(std::string_view line) {
  std::size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') ++indent;
  // Four or more leading spaces don't make a fence, and neither does a line of spaces alone.
  if (indent > 3 || indent == line.size()) return std::nullopt;
  const char c = line[indent];
  if (c != '`' && c != '~') return std::nullopt;
  std::size_t run = 0;
  while (indent + run < line.size() && line[indent + run] == c) ++run;
  if (run < 3) return std::nullopt;
  // Backticks after a backtick run mean inline code, as in "```a```"; a tilde fence has no such
  // limit.
  if (c == '`' && line.substr(indent + run).find('`') != std::string_view::npos) return std::nullopt;
  return std::pair{c, run};
}

bool fence_end(std::string_view line, char character, std::size_t length) {
  std::size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') ++indent;
  if (indent > 3 || indent == line.size()) return false;
  std::size_t run = 0;
  while (indent + run < line.size() && line[indent + run] == character) ++run;
  // The closing run must be at least as long as the opening one, with only white space after it: a
  // fence of four is not closed by three, but five will do.
  return run >= length && is_blank(line.substr(indent + run));
}

std::string decode_local_path(std::string_view text) {
  // Addresses with a scheme separator, and data or blob ones, are returned as they are, since
  // their escapes belong to them.
  if (text.find("://") != std::string_view::npos || text.starts_with("data:") || text.starts_with("blob:")) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "a%20b.png" becomes "a b.png", while "100%" and "%zz" stay as written because two hex digits
    // must follow.
    if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  // Decoded bytes may not form text: "%FF" alone is not UTF-8, so the original spelling is
  // returned whole.
  if (!common::is_valid_utf8(out)) return std::string(text);
  return out;
}

bool is_video(std::string_view text) {
  // Cuts a query or fragment first, so "clip.MP4?t=3" still counts as a video; the extension is
  // compared without regard to case.
  text = text.substr(0, text.find_first_of("?#"));
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = text.substr(dot + 1);
  for (std::string_view video : {"mp4", "m4v", "mov", "webm", "mkv"}) {
    if (equals_case_blind(extension, video)) return true;
  }
  return false;
}

std::optional<Style> inline_span_style(std::string_view html) {
  constexpr std::string_view kOpen = "<span style=\"";
  // The length test rejects input where one quote would serve as both opening and closing one, and
  // keeps the length below from wrapping.
  if (!html.starts_with(kOpen) || !html.ends_with("\">") || html.size() < kOpen.size() + 2) return std::nullopt;
  std::string_view inside = html.substr(kOpen.size(), html.size() - kOpen.size() - 2);
  // Only the first declaration is read; anything after the first ";" is ignored.
  inside = inside.substr(0, inside.find(';'));
  const std::size_t colon = inside.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view name = inside.substr(0, colon);
  const std::string_view value = trim(inside.substr(colon + 1));
  if (name == "color" || name == "background-color") {
    auto color = tsr_blocks::InlineColor::from_hex(value);
    if (!color) return std::nullopt;
    return name == "color" ? Style::foreground(*color) : Style::background(*color);
  }
  if (name == "font-size" && value.ends_with('%')) {
    const std::string_view number = value.substr(0, value.size() - 1);
    std::uint16_t size = 0;
    // The number must fill everything before the "%": "150%" gives 150, while "1.5%" and "70000%"
    // fail, the latter because it overflows 16 bits.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), size);
    if (error != std::errc() || end != number.data() + number.size() || number.empty()) return std::nullopt;
    // Both limits are included, so 10 and 400 pass and 9 and 401 don't.
    if (size < 10 || size > 400) return std::nullopt;
    return Style::font_size(size);
  }
  return std::nullopt;
}

// Matches these three spellings exactly, so an upper-case "<BR>" is not a break.
bool is_line_break(std::string_view html) { return html == "<br>" || html == "<br/>" || html == "<br />"; }

}  // namespace tsr_model::import::markdown
