/*
 * Turns the flat list of blocks into slides made of elements, and answers questions about the
 * result. derive() cuts the list at separator blocks, and build_slide then makes each visible
 * block into an element, a further line of a running list, or a recorded blank. Slides and
 * elements refer to blocks by index, so a deck describes only the block list it was derived from
 * and must be derived again when that list changes. Deriving does not read the property store;
 * names, shapes, chart types, group members and column regions look it up when asked.
 */
#include "tsr_model/deck.hpp"

#include <cmath>
#include <variant>

#include "tsr_blocks/structure.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_model::deck {

using props::PropValue;
using props::Target;
using props::trim_unicode_space;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::EmbedKind;

namespace {

// Counted in characters and not in bytes; see Element::label.
constexpr std::size_t kLabelChars = 28;

bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// The first non-blank line of a text, trimmed; lines end at line feeds and
// a carriage return before one belongs to the break.
std::optional<std::string_view> first_line(std::string_view text) {
  while (true) {
    // Without a further line feed, `feed` is npos and the line is the rest of the text. For "\r\n
    // Title \nmore" the first line is blank and the second gives "Title".
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (line.ends_with('\r') && feed != std::string_view::npos) line.remove_suffix(1);
    if (!is_blank(line)) return trim_unicode_space(line);
    if (feed == std::string_view::npos) return std::nullopt;
    text.remove_prefix(feed + 1);
  }
}

// What one block's embeds contribute, scanned once.
struct Scan {
  bool inline_image = false;
  // These pointers lead into the block's embeds, so a Scan must not outlive the block or a change
  // to it. Null means the block has no embed of that kind.
  const EmbedKind::Image* image = nullptr;
  const EmbedKind::Table* table = nullptr;
  const EmbedKind::Media* media = nullptr;
  const EmbedKind::Shape* shape = nullptr;
  const EmbedKind::Chart* chart = nullptr;
};

// The first embed of each kind wins and later ones of that kind are ignored. Embed kinds without a
// branch here leave the scan as it is.
Scan scan(const Block& block) {
  Scan s;
  for (const auto& embed : block.embeds) {
    std::visit(
        [&s]<typename T>(const T& value) {
          if constexpr (std::is_same_v<T, EmbedKind::InlineImage>) {
            s.inline_image = true;
          } else if constexpr (std::is_same_v<T, EmbedKind::Image>) {
            if (!s.image) s.image = &value;
          } else if constexpr (std::is_same_v<T, EmbedKind::Table>) {
            if (!s.table) s.table = &value;
          } else if constexpr (std::is_same_v<T, EmbedKind::Media>) {
            if (!s.media) s.media = &value;
          } else if constexpr (std::is_same_v<T, EmbedKind::Shape>) {
            if (!s.shape) s.shape = &value;
          } else if constexpr (std::is_same_v<T, EmbedKind::Chart>) {
            if (!s.chart) s.chart = &value;
          }
        },
        embed.kind.value);
  }
  return s;
}

// A chart or table embed decides the kind even beside text, while a shape, media or image does so
// only when the text is blank. A paragraph reading "Look" with an image stays a paragraph; without
// the text it becomes an image. Otherwise the block's own kind counts.
ElementKind kind_of(const Block& block, const Scan& s, bool blank) {
  if (s.chart) return ElementKind::Chart;
  if (s.table) return ElementKind::Table;
  if (s.shape && blank) return ElementKind::Shape;
  if (s.media && blank) return ElementKind::media_of(s.media->kind);
  if (s.image && blank) return ElementKind::Image;
  switch (block.kind.tag) {
    case BlockKind::Paragraph:
      return ElementKind::Paragraph;
    case BlockKind::Heading:
      return ElementKind::headline(block.kind.level);
    case BlockKind::Quote:
      return ElementKind::Quote;
    case BlockKind::Code:
      return ElementKind::Code;
    case BlockKind::Image:
      return ElementKind::Image;
    case BlockKind::Table:
      return ElementKind::Table;
    case BlockKind::ListItem:
    case BlockKind::NumberedList:
    case BlockKind::Task:
    case BlockKind::Toggle:
      return ElementKind::List;
  }
  return ElementKind::Paragraph;
}

// `blocks` and `hidden` cover the whole document and are indexed by document position, while the
// slide's own range must already be final.
void build_slide(std::span<const Block> blocks, const std::vector<bool>& hidden, Slide& slide) {
  const std::size_t start = slide.blocks.start;
  // Levels are computed for this slide's blocks alone, hence the index p - start: with a start of
  // 5, block 7 reads levels[2].
  const auto levels = tsr_blocks::list_levels(blocks.subspan(start, slide.blocks.end - start));
  for (std::size_t p = start; p < slide.blocks.end; ++p) {
    // A hidden block leaves no element and no blank. It also ends a running list, because the last
    // element's end then no longer equals the next position.
    if (hidden[p]) continue;
    const Block& block = blocks[p];
    std::string text = display_text(block.text);
    const Scan s = scan(block);
    const bool blank = is_blank(text);
    const ElementKind kind = kind_of(block, s, blank);
    // True when the kind came from the block itself and not from an embed, following the same
    // conditions as kind_of.
    const bool by_block = !(s.chart || s.table || (blank && (s.shape || s.media || s.image)));
    const std::uint8_t level = levels[p - start];
    // Empty paragraphs, headlines and quotes are kept as blanks, so their ids can still be found.
    // Empty code and list blocks become elements all the same.
    if (by_block && blank && !s.inline_image &&
        (kind.tag == ElementKind::Paragraph || kind.tag == ElementKind::Headline ||
         kind.tag == ElementKind::Quote)) {
      slide.blanks.push_back({p, block.id});
      continue;
    }
    // A list block joins the element before it only if that is a list ending exactly here and the
    // previous block is not a toggle. Items at 4, 5 and 6 become one element with blocks 4 to 7,
    // the end excluded, and the id of block 4.
    if (kind.tag == ElementKind::List && block.kind.is_list() && p != start &&
        blocks[p - 1].kind.tag != BlockKind::Toggle && !slide.elements.empty()) {
      Element& last = slide.elements.back();
      if (last.kind.tag == ElementKind::List && last.blocks.end == p) {
        last.blocks.end = p + 1;
        last.lines.push_back(std::move(text));
        last.levels.push_back(level);
        continue;
      }
    }
    Element element;
    element.id = block.id;
    element.kind = kind;
    element.blocks = {p, p + 1};
    // `lines` and `levels` grow together, one entry per block, so the same index serves both.
    element.lines.push_back(std::move(text));
    element.levels.push_back(level);
    // Embed data is copied whatever kind was chosen, so a paragraph with text can still carry an
    // image path.
    if (s.image) element.path = s.image->path;
    if (s.table) {
      element.rows = s.table->rows;
      element.formatting = s.table->formatting;
    }
    if (s.media) element.media = std::pair{s.media->kind, s.media->target};
    if (s.shape) element.shape = s.shape->shape;
    if (s.chart) element.chart = s.chart->rows;
    slide.elements.push_back(std::move(element));
  }
}

}  // namespace

std::string ElementKind::title() const {
  switch (tag) {
    case Headline:
      return "Headline " + std::to_string(level);
    case Media:
      return std::string(tsr_blocks::label(media));
    default:
      return std::string(debug_text());
  }
}

// Names the catalog scope for this kind of element. Headlines and paragraphs have none, video
// shares the "image" scope, and media other than video and model use "appWindow".
std::optional<std::string_view> ElementKind::scope() const {
  switch (tag) {
    case Headline:
    case Paragraph:
      return std::nullopt;
    case List:
      return "list";
    case Quote:
      return "quote";
    case Code:
      return "code";
    case Image:
      return "image";
    case Table:
      return "table";
    case Media:
      switch (media) {
        case tsr_blocks::MediaKind::Video:
          return "image";
        case tsr_blocks::MediaKind::Model:
          return "model";
        default:
          return "appWindow";
      }
    case Shape:
      return "shape";
    case Chart:
      return "chart";
  }
  return std::nullopt;
}

std::string_view ElementKind::debug_text() const {
  // Indexed directly by the tag, so the names must stay in the order of the enumerators.
  static constexpr std::string_view kNames[] = {"Headline", "Paragraph", "List",  "Quote", "Code",
                                                "Image",    "Table",     "Media", "Shape", "Chart"};
  return kNames[tag];
}

// The level counts only for headlines and the media kind only for media; for other tags leftover
// values in those fields do not make two kinds differ.
bool operator==(const ElementKind& a, const ElementKind& b) {
  if (a.tag != b.tag) return false;
  if (a.tag == ElementKind::Headline) return a.level == b.level;
  if (a.tag == ElementKind::Media) return a.media == b.media;
  return true;
}

// Uses the first line that is not blank, shortened if needed. Without any text it falls back to
// the title of the embedded shape, then to that of the kind.
std::string Element::label() const {
  std::string_view source;
  for (const auto& line : lines) {
    if (is_blank(line)) continue;
    source = first_line(line).value_or("");
    break;
  }
  std::size_t chars = 0, cut = source.size();
  for (std::size_t i = 0; i < source.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The cut can thus
    // only fall where a character begins.
    if ((static_cast<unsigned char>(source[i]) & 0xC0) == 0x80) continue;
    // Reached only when a 29th character starts, so a text of exactly 28 stays whole and gets no
    // ellipsis.
    if (chars == kLabelChars) {
      cut = i;
      break;
    }
    ++chars;
  }
  std::string label(source.substr(0, cut));
  if (cut < source.size()) label += "\u2026";
  if (!label.empty()) return label;
  if (kind.tag == ElementKind::Shape && shape) return catalog::catalog().title("shapes", *shape);
  return kind.title();
}

// Shapes and charts are named by their current type in the store, even when they contain text;
// other elements use their label.
std::string Element::name(const props::Props& store) const {
  if (kind.tag == ElementKind::Shape)
    return catalog::catalog().title("shapes", shape_of(store, *this));
  if (kind.tag == ElementKind::Chart) {
    // Maps the stored type to its title, to which " Chart" is added: "hbar" gives "Horizontal Bar
    // Chart".
    static constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
        {"bar", "Bar"},    {"hbar", "Horizontal Bar"}, {"line", "Line"},
        {"area", "Area"},  {"scatter", "Scatter"},     {"pie", "Pie"},
        {"donut", "Donut"}};
    const std::string type = chart_type(store, id);
    std::string_view title = "Chart";
    for (const auto& [id_text, name] : kTitles) {
      if (id_text == type) title = name;
    }
    return std::string(title) + " Chart";
  }
  return label();
}

// A merged list answers only to the id of its first block; the ids of its later items find nothing
// here.
std::optional<BlockRange> Slide::member_blocks(std::uint64_t id) const {
  for (const auto& element : elements) {
    if (element.id == id) return element.blocks;
  }
  for (const auto& blank : blanks) {
    if (blank.id == id) return BlockRange{blank.index, blank.index + 1};
  }
  return std::nullopt;
}

// Merges elements and blanks into block order. Every element is included, but a blank only if it
// belongs to a group. Both lists were built in ascending order, so one pass is enough: elements at
// 2 and 5 and a grouped blank at 3 give 2, 3, 5.
std::vector<Member> Slide::group_members(const props::Props& store) const {
  std::vector<Member> members;
  members.reserve(elements.size());
  std::size_t b = 0;
  // Leaves `b` on the next grouped blank or at the end. It has to run after each step of `b`, or
  // an ungrouped blank would slip in.
  auto next_blank = [&] {
    while (b < blanks.size() && !groups::group_of(store, blanks[b].id)) ++b;
  };
  next_blank();
  for (const auto& element : elements) {
    while (b < blanks.size() && blanks[b].index < element.blocks.start) {
      members.push_back({blanks[b].id, {blanks[b].index, blanks[b].index + 1}});
      ++b;
      next_blank();
    }
    members.push_back({element.id, element.blocks});
  }
  for (; b < blanks.size(); ++b, next_blank()) {
    members.push_back({blanks[b].id, {blanks[b].index, blanks[b].index + 1}});
  }
  return members;
}

std::vector<std::uint64_t> Slide::group_member_ids(const props::Props& store) const {
  std::vector<std::uint64_t> ids;
  for (const auto& member : group_members(store)) ids.push_back(member.id);
  return ids;
}

// The first headline wins wherever it stands, then the first element. A slide holding only blanks
// counts as empty.
std::string Slide::title() const {
  for (const auto& element : elements) {
    if (element.kind.tag == ElementKind::Headline) return element.label();
  }
  if (elements.empty()) return "Empty slide";
  return elements.front().label();
}

// The pointers lead into this deck and become invalid when its slides or elements change.
std::optional<std::pair<const Slide*, const Element*>> Deck::element(std::uint64_t id) const {
  for (const auto& slide : slides) {
    for (const auto& element : slide.elements) {
      if (element.id == id) return std::pair{&slide, &element};
    }
  }
  return std::nullopt;
}

const Slide* Deck::slide_by_key(std::uint64_t key) const {
  for (const auto& slide : slides) {
    if (slide.key == key) return &slide;
  }
  return nullptr;
}

Located Deck::locate(std::size_t block_index) const {
  for (const auto& slide : slides) {
    // The second test matters for a first slide without a separator: its blocks start at 0, so
    // block 0 is content and goes on to the range test.
    if (block_index == slide.separator && block_index < slide.blocks.start)
      return {slide.index, std::nullopt};
    if (slide.blocks.contains(block_index)) {
      for (std::size_t e = 0; e < slide.elements.size(); ++e) {
        if (slide.elements[e].blocks.contains(block_index)) return {slide.index, e};
      }
      // Inside the slide but in no element, as with blank or hidden blocks.
      return {slide.index, std::nullopt};
    }
  }
  // An index in no slide, such as one past the end, is given to the last slide.
  return {slides.empty() ? 0 : slides.back().index, std::nullopt};
}

std::string display_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    // When nothing more is found, `found` is npos and the length is larger than what is left, so
    // substr takes the whole rest before the loop ends.
    const std::size_t found = text.find(tsr_blocks::kPlaceholder, at);
    out.append(text.substr(at, found - at));
    if (found == std::string_view::npos) break;
    at = found + tsr_blocks::kPlaceholder.size();
  }
  return out;
}

bool is_separator(const Block& block) { return block.is_separator(); }

// For separator, A, separator, B the slides get blocks 1 to 2 and 3 to 4, ends excluded. There is
// at least one slide even for an empty list, so back() is valid throughout.
Deck derive(std::span<const Block> blocks) {
  Deck deck;
  const std::size_t n = blocks.size();
  // Computed once for the whole document: a slide's blocks are a slice of it.
  const std::vector<bool> hidden = tsr_blocks::structure::hidden_blocks(blocks);
  Slide first;
  std::size_t begin = 0;
  // A separator at the very start opens the first slide instead of leaving an empty one before it,
  // and lends it its id as key.
  if (n > 0 && is_separator(blocks[0])) {
    first.key = blocks[0].id;
    begin = 1;
  }
  first.blocks = {begin, begin};
  deck.slides.push_back(std::move(first));
  for (std::size_t i = begin; i < n; ++i) {
    if (!is_separator(blocks[i])) continue;
    deck.slides.back().blocks.end = i;
    Slide next;
    next.key = blocks[i].id;
    // Taken before the push, so the index equals the slide's position in the deck.
    next.index = deck.slides.size();
    next.separator = i;
    next.blocks = {i + 1, i + 1};
    deck.slides.push_back(std::move(next));
  }
  deck.slides.back().blocks.end = n;
  // Runs only after every slide's end is known, since build_slide reads the whole range.
  for (auto& slide : deck.slides) build_slide(blocks, hidden, slide);
  return deck;
}

// The stored value comes first, then the embedded shape, then "rectangle". A blank stored text
// counts as not set.
std::string shape_of(const props::Props& store, const Element& element) {
  if (auto stored = store.get(Target::element(element.id), "shape")) {
    std::string text = stored->display();
    if (!is_blank(text)) return text;
  }
  if (element.shape) return *element.shape;
  return "rectangle";
}

std::string chart_type(const props::Props& store, std::uint64_t element_id) {
  auto value = resolve::effective(store, Target::element(element_id), "type", "chart").value;
  return value ? value->display() : "bar";
}

// Sorts the slide's elements into three columns, leaving out free ones. The pointers refer to the
// slide's elements, so the slide must outlive the result unchanged.
ColumnRegions column_regions(const Slide& slide, const props::Props& store) {
  ColumnRegions regions;
  for (const auto& element : slide.elements) {
    if (arrange::is_free(store, element.id)) continue;
    std::optional<double> column;
    if (auto stored = store.get(Target::element(element.id), "column")) {
      // as_f64 takes finite numbers and trimmed decimal texts alike.
      column = stored->as_f64();
    }
    // A stored -1 means the first column, -2 the third, and any other number the second. A
    // headline without a readable column goes to the first, but one with a stored 0 goes to the
    // second. An empty optional compares unequal to both numbers.
    if (column == -1.0 || (!column && element.kind.tag == ElementKind::Headline)) {
      regions.first.push_back(&element);
    } else if (column == -2.0) {
      regions.third.push_back(&element);
    } else {
      regions.second.push_back(&element);
    }
  }
  return regions;
}

}  // namespace tsr_model::deck
