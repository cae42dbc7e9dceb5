/*
 * Runs the menu that opens when a slash is typed in the editor. candidate finds the slash and the
 * query before the caret, SlashMenu::refresh decides whether that opens, updates or closes the
 * session, and recompute fills the session with ranked rows. consume_key and handle_pointer move
 * the selection or call accept, which removes the typed text and applies the choice. draw builds
 * the popup from the session and stores the row rectangles that handle_pointer tests, so pointer
 * hits count only while popup and session agree. A picture choice just sets a flag, which
 * picture_requests turns into a command.
 */
#include "tsr_editor_ui/slash.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "tsr_app_commands/command.hpp"
#include "tsr_design/rank.hpp"
#include "tsr_design/surfaces.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/render/runs.hpp"
#include "tsr_model/catalog.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_editor_ui::slash {

namespace {

using tsr_blocks::BlockKind;
using tsr_blocks::EmbedKind;

// Counted in code points with the slash included, so a query can have at most 24 of them.
constexpr std::size_t kLookBack = 25;
constexpr std::string_view kSame = "Draw a shape on the slide";

Action kind(BlockKind k) { return Action{Action::Kind::SetKind, k, nullptr}; }
// Holds a function and not a finished embed, so that each insertion builds a new one.
Action embed(EmbedKind (*f)()) { return Action{Action::Kind::InsertEmbed, {}, f}; }
// A plain function pointer carries no data, so the shape's name is a template argument and each
// name gets its own function.
template <const char* Name>
EmbedKind shape() {
  return EmbedKind::Shape{Name};
}

// A string literal cannot be a template argument, but a constexpr array at namespace scope can, so
// each name gets a variable.
#define TSR_SHAPE(var, name) constexpr char var[] = name;
TSR_SHAPE(kRectangle, "rectangle")
TSR_SHAPE(kRounded, "rounded-rectangle")
TSR_SHAPE(kCircle, "circle")
TSR_SHAPE(kTriangle, "triangle")
TSR_SHAPE(kPolygon, "polygon")
TSR_SHAPE(kStar, "star")
TSR_SHAPE(kLine, "line")
TSR_SHAPE(kChevron, "chevron")
TSR_SHAPE(kBubble, "bubble")
TSR_SHAPE(kRing, "ring")
TSR_SHAPE(kCheck, "check")
TSR_SHAPE(kCross, "cross")
TSR_SHAPE(kHeart, "heart")
TSR_SHAPE(kLightning, "lightning")
TSR_SHAPE(kCloud, "cloud")
TSR_SHAPE(kArrowUp, "arrow-up")
TSR_SHAPE(kArrowDown, "arrow-down")
TSR_SHAPE(kArrowLeft, "arrow-left")
TSR_SHAPE(kArrowRight, "arrow-right")
#undef TSR_SHAPE

std::vector<Choice> build_choices() {
  using S = Section;
  // The order matters: it is the order shown for an empty query and it settles ties in ranking.
  // Keep the rows of a section together, because draw starts a new heading each time the section
  // changes.
  std::vector<Choice> c;
  c.push_back({kind(BlockKind::Paragraph), "Text", "Plain paragraph", "Aa", {"paragraph", "plain"}, S::BasicBlocks});
  c.push_back({kind(BlockKind::heading(1)), "Heading 1", "Big section heading", "H1", {"h1", "title", "headline"},
               S::BasicBlocks});
  c.push_back({kind(BlockKind::heading(2)), "Heading 2", "Medium section heading", "H2",
               {"h2", "headline", "subtitle"}, S::BasicBlocks});
  c.push_back({kind(BlockKind::ListItem), "Bullet list", "Add a bulleted list item", "\xE2\x80\xA2",
               {"ul", "bullets", "unordered"}, S::BasicBlocks});
  c.push_back({kind(BlockKind::heading(3)), "Heading 3", "Small section heading", "H3", {"h3"}, S::BasicBlocks});
  c.push_back({kind(BlockKind::numbered_list(1)), "Numbered list", "An automatically numbered list", "1.",
               {"ol", "ordered"}, S::BasicBlocks});
  c.push_back({kind(BlockKind::task(false)), "To-do list", "A checkable task", "\xE2\x98\x90",
               {"todo", "task", "checkbox"}, S::BasicBlocks});
  c.push_back({kind(BlockKind::toggle(true)), "Toggle list", "Show or hide nested content", "\xE2\x96\xB8",
               {"toggle", "details", "collapse"}, S::BasicBlocks});
  c.push_back({kind(BlockKind::Quote), "Quote", "Call out a quotation", "\xE2\x80\x9C", {"blockquote", "callout"},
               S::BasicBlocks});
  c.push_back({kind(BlockKind::Code), "Code block", "Set text in monospace", "{}", {"code", "fence", "cdblk"},
               S::BasicBlocks});
  // Carries neither block kind nor embed; accept only raises picture_requested for it.
  c.push_back({Action{Action::Kind::RequestPicture, {}, nullptr}, "Image", "Choose a picture file", "Img",
               {"img", "picture", "photo"}, S::Media});
  c.push_back({embed([] { return EmbedKind{EmbedKind::Attachment{"project-notes.txt", std::nullopt}}; }),
               "Attachment", "Insert a sample file", "File", {"file", "attach", "document"}, S::Media});
  c.push_back({embed([] {
                 return EmbedKind{EmbedKind::Table{{{"Column 1", "Column 2"}, {"", ""}}, {}}};
               }),
               "Table", "Add an editable grid", "#", {"grid", "rows", "columns"}, S::Widgets});
  c.push_back({embed([] { return EmbedKind{EmbedKind::Chart{tsr_model::catalog::sample_chart("bar")}}; }), "Chart",
               "Draw a table as a chart", "\xE2\x96\xAE",
               {"bar", "line", "pie", "donut", "area", "graph", "plot", "diagram"}, S::Widgets});
  c.push_back({embed([] { return EmbedKind{EmbedKind::Like{0}}; }), "Like button", "Add a clickable counter", "+1",
               {"like", "button", "counter", "reaction"}, S::Widgets});
  // Shapes share section and subtitle. Each also lists "shape" as an alias, so one query can reach
  // the whole group.
  auto add_shape = [&](EmbedKind (*f)(), std::string_view title, std::string_view icon,
                       std::vector<std::string_view> aliases) {
    c.push_back({embed(f), title, kSame, icon, std::move(aliases), S::Shapes});
  };
  add_shape(shape<kRectangle>, "Rectangle", "\xE2\x96\xAD", {"shape", "box", "square", "rect"});
  add_shape(shape<kRounded>, "Rounded Rectangle", "\xE2\x96\xA2", {"shape", "box", "rounded", "pill"});
  add_shape(shape<kCircle>, "Circle", "\xE2\x97\x8F", {"shape", "ellipse", "oval", "dot"});
  add_shape(shape<kTriangle>, "Triangle", "\xE2\x96\xB2", {"shape"});
  add_shape(shape<kPolygon>, "Polygon", "\xE2\xAC\xA2", {"shape", "hexagon", "pentagon", "octagon"});
  add_shape(shape<kStar>, "Star", "\xE2\x98\x85", {"shape"});
  add_shape(shape<kLine>, "Line", "\xE2\x80\x94", {"shape", "rule", "divider"});
  add_shape(shape<kChevron>, "Chevron", "\xE2\x80\xBA", {"shape", "arrow", "step"});
  add_shape(shape<kBubble>, "Bubble", "\xF0\x9F\x92\xAC", {"shape", "speech", "callout", "balloon"});
  add_shape(shape<kRing>, "Ring", "\xE2\x97\x8B", {"shape", "donut", "circle"});
  add_shape(shape<kCheck>, "Check", "\xE2\x9C\x93", {"shape", "tick", "done", "yes"});
  add_shape(shape<kCross>, "Cross", "\xE2\x9C\x95", {"shape", "x", "no", "wrong"});
  add_shape(shape<kHeart>, "Heart", "\xE2\x99\xA5", {"shape", "love"});
  add_shape(shape<kLightning>, "Lightning", "\xE2\x9A\xA1", {"shape", "bolt", "flash"});
  add_shape(shape<kCloud>, "Cloud", "\xE2\x98\x81", {"shape"});
  add_shape(shape<kArrowUp>, "Arrow Up", "\xE2\x86\x91", {"shape", "arrow"});
  add_shape(shape<kArrowDown>, "Arrow Down", "\xE2\x86\x93", {"shape", "arrow"});
  add_shape(shape<kArrowLeft>, "Arrow Left", "\xE2\x86\x90", {"shape", "arrow"});
  add_shape(shape<kArrowRight>, "Arrow Right", "\xE2\x86\x92", {"shape", "arrow"});
  return c;
}

// Uses the Unicode White_Space property, so a no-break space counts too.
bool is_space(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

bool starts_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::int32_t i = 0;
  UChar32 c;
  // U8_NEXT moves i past the character and gives a negative value for malformed bytes, which here
  // do not count as white space.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, static_cast<std::int32_t>(s.size()), c);
  return c >= 0 && is_space(c);
}

bool has_space(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(s.size()); i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && is_space(c)) return true;
  }
  return false;
}

// True for empty text, which is what lets a slash at the very start of a block open the menu.
// Malformed bytes count as content.
bool only_space(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(s.size()); i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0 || !is_space(c)) return false;
  }
  return true;
}

bool ends_with_space(std::string_view s) {
  if (s.empty()) return false;
  std::int32_t i = static_cast<std::int32_t>(s.size());
  UChar32 c;
  U8_PREV(reinterpret_cast<const std::uint8_t*>(s.data()), 0, i, c);
  return c >= 0 && is_space(c);
}

// The words of a text split at white space, normalised, empties dropped.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t start = 0;
  const std::int32_t n = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < n;) {
    // The position before the white space character ends the word, and the position after it
    // starts the next one.
    const std::int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && is_space(c)) {
      out.push_back(tsr_design::rank::normalized(s.substr(start, at - start)));
      start = i;
    }
  }
  // Takes the rest after the last white space. "a  b " first gives "a", "", "b" and "", and
  // dropping the empties leaves "a" and "b".
  out.push_back(tsr_design::rank::normalized(s.substr(start)));
  std::erase_if(out, [](const std::string& w) { return w.empty(); });
  return out;
}

// Sessions remember a block by id, because its index can change when blocks are added or removed;
// editing needs the index again.
std::optional<std::size_t> index_of(const std::vector<tsr_blocks::Block>& blocks, std::uint64_t id) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].id == id) return i;
  return std::nullopt;
}

}  // namespace

std::string_view label(Section section) {
  switch (section) {
    case Section::BasicBlocks: return "Basic blocks";
    case Section::Media: return "Media";
    case Section::Widgets: return "Widgets";
    case Section::Shapes: return "Shapes";
  }
  return {};
}

const std::vector<Choice>& choices() {
  // Built on the first call and never changed, so the indexes in a session's results and
  // references to rows stay valid.
  static const std::vector<Choice> table = build_choices();
  return table;
}

// Gives the hint that draw puts at the end of a row. It is empty for embeds, pictures, paragraphs
// and headings outside levels 1 to 3.
std::string_view shortcut(const Action& action) {
  if (action.kind != Action::Kind::SetKind) return {};
  const BlockKind& k = action.block_kind;
  switch (k.tag) {
    case BlockKind::Heading:
      return k.level == 1 ? "#" : k.level == 2 ? "##" : k.level == 3 ? "###" : "";
    case BlockKind::Quote: return "\"";
    case BlockKind::Code: return "```";
    case BlockKind::ListItem: return "-";
    case BlockKind::NumberedList: return "1.";
    case BlockKind::Task: return "[]";
    case BlockKind::Toggle: return ">";
    default: return {};
  }
}

// Compares word by word, each query word being a prefix of the title word in the same place: "Head
// 1" fits "Heading 1", while "1 Head" does not.
bool spells_title(std::string_view title, std::string_view query) {
  const auto q = words(query);
  const auto t = words(title);
  if (q.empty()) return false;
  // A trailing space asks for one more title word: "Heading " needs two and fits "Heading 1", but
  // "Text " fails on "Text". The check also keeps t[i] in range below.
  if (t.size() < q.size() + (ends_with_space(query) ? 1 : 0)) return false;
  for (std::size_t i = 0; i < q.size(); ++i)
    if (!t[i].starts_with(q[i])) return false;
  return true;
}

// Only reads the document. refresh uses it to follow the typing, and accept uses it again to check
// that the session still matches the text.
std::optional<Candidate> candidate(const tsr_blocks::Editor& doc) {
  if (doc.selection()) return std::nullopt;
  const auto cursor = doc.cursor();
  const auto& blocks = doc.blocks();
  if (cursor.block >= blocks.size()) return std::nullopt;
  const tsr_blocks::Block& b = blocks[cursor.block];
  if (b.kind.tag == BlockKind::Code) return std::nullopt;
  // The offset is held to the text length, since the backward scan and the substr below both rely
  // on it.
  const std::size_t caret = std::min(cursor.offset, b.text.size());
  // A caret right behind the last character of a code span counts as inside it; a caret at its
  // start does not.
  for (const auto& s : b.spans)
    if (s.style.tag == tsr_blocks::Style::Code && s.range.start < caret && caret <= s.range.end) return std::nullopt;
  const auto* p = reinterpret_cast<const std::uint8_t*>(b.text.data());
  std::int32_t i = static_cast<std::int32_t>(caret);
  std::optional<std::size_t> slash;
  // Walks back by whole characters and stops at the slash nearest to the caret.
  for (std::size_t n = 0; n < kLookBack && i > 0; ++n) {
    UChar32 c;
    U8_PREV(p, 0, i, c);
    if (c == '/') {
      slash = static_cast<std::size_t>(i);
      break;
    }
  }
  if (!slash) return std::nullopt;
  // The slash must start the block or follow white space, so "and/or" gives no candidate. Nor does
  // "//", where the nearer slash follows another one.
  if (*slash > 0) {
    std::int32_t j = static_cast<std::int32_t>(*slash);
    UChar32 c;
    U8_PREV(p, 0, j, c);
    if (c < 0 || !is_space(c)) return std::nullopt;
  }
  // The slash lies before the caret, so the length cannot underflow: "/he" with the caret at 3
  // gives 3 - 0 - 1 = 2 bytes.
  std::string query = b.text.substr(*slash + 1, caret - *slash - 1);
  // One of these between slash and caret ends the candidate, so typing a dot closes an open menu
  // at the next refresh.
  for (std::string_view bad : {"\\", ".", ":", "#", "\r", "\n", "\xEF\xBF\xBC"})
    if (query.find(bad) != std::string::npos) return std::nullopt;
  return Candidate{b.id, *slash, std::move(query)};
}

// Opens a session only for a slash that has just been typed; moving the caret behind an old one
// does not. For that it compares the document with the snapshot in seen from the last call.
void SlashMenu::refresh(const tsr_blocks::Editor& doc, bool may_open) {
  const auto cand = candidate(doc);
  bool typed = false;
  const auto cursor = doc.cursor();
  const auto& blocks = doc.blocks();
  if (cursor.block >= blocks.size()) {
    seen.reset();
  } else {
    const tsr_blocks::Block& b = blocks[cursor.block];
    // With revision, block and caret unchanged there is nothing new to judge, and the snapshot
    // stays.
    const bool same = seen && seen->revision == doc.revision() && seen->block == b.id && seen->caret == cursor.offset;
    if (!same) {
      // Only a new revision can count as typing. Text brought back by undo or redo must not: after
      // an undo there is something to redo, and after a redo the top undo step equals the redo
      // step remembered in the snapshot.
      if (cand && (!seen || seen->revision != doc.revision()) && !doc.is_projected_revision() && !doc.can_redo() &&
          (!seen || !seen->redo_stamp || doc.undo_top() != seen->redo_stamp)) {
        // In the same block the edit must be a pure insertion at the old caret. In a block without
        // a snapshot the old text is unknown, so the text before the slash decides.
        if (seen && seen->block == b.id) {
          const std::size_t old = seen->caret;
          // The text before the old caret and the text after the new one must be unchanged, and
          // the slash must lie in between. "ab " with caret 3 becoming "ab /" with caret 4 passes,
          // as the slash is at 3. The length checks come first because substr throws when it
          // starts past the end.
          typed = old <= seen->text.size() && old <= b.text.size() &&
                  std::string_view(b.text).substr(0, old) == std::string_view(seen->text).substr(0, old) &&
                  cursor.offset >= old && cursor.offset <= b.text.size() &&
                  std::string_view(b.text).substr(cursor.offset) == std::string_view(seen->text).substr(old) &&
                  cand->slash >= old;
        } else {
          // Only white space may precede the slash.
          typed = only_space(std::string_view(b.text).substr(0, cand->slash));
        }
      }
      // Stored even when the menu may not open, so that a slash typed meanwhile is old text by the
      // next call.
      seen = Seen{doc.redo_top(), b.text, doc.revision(), b.id, cursor.offset};
    }
  }
  // A lost candidate also closes a menu that is already open.
  if (!cand || !may_open) {
    dismiss();
    return;
  }
  // An open session follows its slash through any edit, deletions included. It is recomputed only
  // for a changed query, because recompute puts the selection back to the first row.
  if (session && session->block == cand->block && session->slash == cand->slash) {
    if (session->query != cand->query) recompute(*cand);
    return;
  }
  if (typed)
    recompute(*cand);
  else
    dismiss();
}

void SlashMenu::recompute(const Candidate& c) {
  // White space right after the slash means ordinary text, so "/ " closes the menu.
  if (starts_with_space(c.query)) {
    dismiss();
    return;
  }
  const auto& table = choices();
  const std::string q = tsr_design::rank::normalized(c.query);
  std::vector<std::size_t> results;
  // Also taken when the query normalises to nothing; the rows then keep their table order.
  if (q.empty()) {
    for (std::size_t i = 0; i < table.size(); ++i) results.push_back(i);
  } else {
    std::vector<std::pair<std::uint8_t, std::size_t>> scored;
    for (std::size_t i = 0; i < table.size(); ++i) {
      // A row scores by the best of its title and aliases, and one that matches neither is left
      // out.
      std::optional<std::uint8_t> best = tsr_design::rank::match_score(table[i].title, q, true);
      for (std::string_view alias : table[i].aliases)
        if (auto s = tsr_design::rank::match_score(alias, q, false); s && (!best || *s > *best)) best = s;
      if (best) scored.emplace_back(*best, i);
    }
    // Must be stable, so that rows with equal scores stay in table order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Sections are ordered by their best row and their rows kept together. Shapes 9, Media 7,
    // Shapes 5 becomes Shapes 9, Shapes 5, Media 7, so the best match still comes first.
    std::vector<Section> order;
    for (const auto& [s, i] : scored)
      if (std::find(order.begin(), order.end(), table[i].section) == order.end()) order.push_back(table[i].section);
    for (Section sec : order)
      for (const auto& [s, i] : scored)
        if (table[i].section == sec) results.push_back(i);
  }
  // Once the query contains white space it must spell a title, or the menu closes and leaves the
  // text as prose. A single word without matches keeps the session open with no rows, and draw
  // then shows a line saying so.
  if (has_space(c.query)) {
    std::erase_if(results, [&](std::size_t i) { return !spells_title(table[i].title, c.query); });
    if (results.empty()) {
      dismiss();
      return;
    }
  }
  session = Session{c.query, std::move(results), c.block, c.slash, 0};
}

// Returns whether the key was used up; false leaves it to the caller.
bool SlashMenu::consume_key(tsr_blocks::Editor& doc, std::string_view key, bool already_grouped) {
  if (!session) return false;
  const std::size_t n = session->results.size();
  if (key == "Up" || key == "Down") {
    if (n == 0) return false;
    std::size_t& s = session->selected;
    // Wraps at both ends: with 3 rows, Up from 0 goes to 2 and Down from 2 goes to 0.
    s = key == "Up" ? (s == 0 ? n - 1 : s - 1) : (s + 1 >= n ? 0 : s + 1);
    return true;
  }
  // Without results accept closes the menu and returns false, so the key is not used up.
  if (key == "Enter" || key == "Tab") return accept(doc, session->selected, already_grouped);
  if (key == "Esc" || key == "Escape") {
    dismiss();
    return true;
  }
  return false;
}

bool SlashMenu::accept(tsr_blocks::Editor& doc, std::size_t row, bool already_grouped) {
  if (!session) return false;
  if (row >= session->results.size()) {
    dismiss();
    return false;
  }
  // The document may have changed since the last refresh. On a mismatch nothing is edited, because
  // the stored slash position could point at other text.
  const auto cand = candidate(doc);
  if (!cand || cand->block != session->block || cand->slash != session->slash || cand->query != session->query)
    return false;
  const auto index = index_of(doc.blocks(), cand->block);
  if (!index) return false;
  // Puts the removal of the query and the change itself into one undo step. With already_grouped
  // the caller has opened the group and must close it.
  if (!already_grouped) doc.begin_undo_group();
  // Read before the removal moves the caret; a candidate does not store it.
  const std::size_t caret = doc.cursor().offset;
  // Takes out the slash and the query, up to the caret.
  doc.replace_range({*index, cand->slash}, {*index, caret}, "");
  const Choice& choice = choices()[session->results[row]];
  switch (choice.action.kind) {
    case Action::Kind::SetKind: doc.set_kind(choice.action.block_kind); break;
    case Action::Kind::InsertEmbed: doc.insert_embed(choice.action.embed()); break;
    case Action::Kind::RequestPicture: picture_requested = true; break;
  }
  if (!already_grouped) doc.end_undo_group();
  dismiss();
  return true;
}

bool SlashMenu::contains(float x, float y) const {
  // Uses the rectangle from the last draw. The session is checked too, because a popup stays on
  // record after a dismissal until draw removes it.
  return session && popup && popup->rect.contains({x, y});
}

bool SlashMenu::handle_pointer(tsr_blocks::Editor& doc, std::optional<ui::Vec2> position, bool pressed, bool active,
                               bool blocked, bool already_grouped, float wheel) {
  if (!position) {
    hover.reset();
    return false;
  }
  // The former position is kept to tell a moving pointer from a resting one further down.
  const std::optional<ui::Vec2> before = hover;
  hover = position;
  if (!active) {
    dismiss();
    return false;
  }
  if (blocked) return false;
  // The popup must show the current session, since its row numbers index that session's results.
  // Otherwise the pointer counts as outside.
  if (session && popup && popup->rect.contains(*position) && popup->query == session->query &&
      popup->block == session->block && popup->slash == session->slash) {
    // Holds an index into the results, not a place on screen; the two differ once the list has
    // scrolled.
    std::optional<std::size_t> under;
    for (const auto& [r, i] : popup->rows)
      if (r.contains(*position)) under = i;
    if (!pressed) {
      if (wheel != 0 && !popup->rows.empty()) {
        // Rounded up, so that a small touchpad movement still goes one row.
        const auto step = static_cast<std::size_t>(std::ceil(std::fabs(wheel)));
        if (wheel > 0) {
          // Counts from the first visible row and not from the selection, so the list scrolls at
          // once: with row 4 on top, one step up selects 3 and draw moves 3 to the top. The
          // comparison avoids unsigned underflow.
          const std::size_t first = popup->rows.front().second;
          session->selected = first > step ? first - step : 0;
        } else {
          // Likewise from the last visible row, held to the last result.
          const std::size_t last = popup->rows.back().second;
          session->selected = std::min(last + step, session->results.size() - 1);
        }
      } else if (under && (!before || before->x != position->x || before->y != position->y)) {
        // Follows the pointer only when it moved; a resting one would undo each choice made with
        // the arrow keys.
        session->selected = *under;
      }
      return false;
    }
    // A press on a heading, the padding or the footer keeps the menu open and does nothing.
    if (under) return accept(doc, *under, already_grouped);
    return false;
  }
  // A press elsewhere closes the menu but still returns false, so the caller can handle the click.
  if (pressed) dismiss();
  return false;
}

void SlashMenu::draw(ecs::World& w, const style::EditorStyle& style, std::optional<ui::Rect> caret, ui::Vec2 window,
                     bool hide, ecs::Entity view) {
  // The node may already be gone, so it is checked before the despawn. A redraw is requested only
  // if the world has that message type.
  auto remove = [&] {
    if (popup) {
      if (w.is_alive(popup->node)) w.despawn(popup->node);
      popup.reset();
      if (w.messages<ecs::RequestRedraw>()) w.write_message(ecs::RequestRedraw{});
    }
  };
  if (!session || hide || !caret) {
    remove();
    return;
  }
  const float s = style.text_scale;
  const float r = kRowHeight * s, h = kHeadingHeight * s, f = kFooterHeight * s, pad = 6;
  const auto& table = choices();
  const Session& ses = *session;
  const std::size_t n = ses.results.size();
  const bool empty_query = ses.query.empty();
  // Room for headings: up to three sections without a query, only the filter line with one.
  const float allowance = h * (empty_query ? 3.0f : 1.0f);
  const float estimate = f + pad + allowance + r * static_cast<float>(std::min<std::size_t>(std::max<std::size_t>(n, 1), 6));
  const float below = window.y - caret->max.y - 8, above = caret->min.y - 8;
  // Opens below if the estimate fits there or if there is at least as much room as above. With an
  // estimate of 300 and 200 below, it opens below when 150 is free above, but above when 400 is.
  const bool open_below = below >= std::min(estimate, above);
  const float space = open_below ? below : above;
  // Between 1 and 6 rows. The clamp comes before the cast, because a negative float cannot be
  // converted to size_t.
  const auto m = static_cast<std::size_t>(
      std::clamp(std::floor((space - (f + pad + allowance)) / r), 1.0f, 6.0f));
  // The first visible result.
  std::size_t first = 0;
  // Keeps the scroll position while the same query is shown. It has to be read before remove()
  // clears the popup.
  if (popup && popup->block == ses.block && popup->slash == ses.slash && popup->query == ses.query &&
      !popup->rows.empty())
    first = popup->rows.front().second;
  // Scrolls just far enough to show the selection: with m = 6 and first = 0, selecting row 6 gives
  // first = 1.
  if (ses.selected >= first + m) first = ses.selected + 1 - m;
  if (ses.selected < first) first = ses.selected;
  // Keeps the last page full: 10 results with 6 visible allow first to be at most 4.
  first = std::min(first, n > m ? n - m : 0);
  const std::size_t last = std::min(n, first + m);

  // Row places.
  struct Line {
    // Exactly one of the two is set in each line.
    std::optional<std::string> heading;
    std::optional<std::size_t> row;
  };
  std::vector<Line> lines;
  float y = pad;
  // Offsets from the popup's top edge, which is known only after the height has been added up.
  std::vector<std::pair<float, std::size_t>> row_tops;
  if (!empty_query) {
    lines.push_back({"Filter: \xE2\x80\x9C" + ses.query + "\xE2\x80\x9D", std::nullopt});
    y += h;
  }
  std::optional<Section> section;
  for (std::size_t i = first; i < last; ++i) {
    const Section sec = table[ses.results[i]].section;
    // The first visible row gets its heading even when the list is scrolled into the middle of a
    // section.
    if (empty_query && (!section || *section != sec)) {
      lines.push_back({std::string(label(sec)), std::nullopt});
      y += h;
    }
    section = sec;
    lines.push_back({std::nullopt, i});
    row_tops.emplace_back(y, i);
    y += r;
  }
  const float width = std::min(kPopupWidth * s, std::max(window.x - 8, 1.0f));
  const float height = f + y + (n == 0 ? h : 0);
  // The inner max keeps the upper bound from falling below 4 in a narrow window; std::clamp is
  // undefined when the bounds cross.
  const float left = std::clamp(caret->min.x, 4.0f, std::max(window.x - width - 4, 4.0f));
  float top = open_below ? caret->max.y + 4 : caret->min.y - height - 4;
  top = std::clamp(top, 4.0f, std::max(window.y - height - 4, 4.0f));
  const ui::Rect rect{{left, top}, {left + width, top + height}};
  std::vector<std::pair<ui::Rect, std::size_t>> rows;
  for (const auto& [ry, i] : row_tops) rows.push_back({ui::Rect{{left + 6, top + ry}, {left + width - 6, top + ry + r}}, i});
  // Leaves the entities alone when place, query, selection and rows are the same, so an unchanged
  // menu is not rebuilt each time. The sizes are compared first because std::equal reads as many
  // popup rows as there are new ones.
  if (popup && w.is_alive(popup->node) && popup->rect.min == rect.min && popup->rect.max == rect.max &&
      popup->query == ses.query && popup->block == ses.block && popup->slash == ses.slash &&
      popup->selected == ses.selected && popup->rows.size() == rows.size() &&
      std::equal(rows.begin(), rows.end(), popup->rows.begin(), [](const auto& a, const auto& b) {
        return a.second == b.second && a.first.min == b.first.min && a.first.max == b.first.max;
      })) {
    return;
  }
  remove();

  ui::Node n_;
  n_.position_type = ui::PositionType::Absolute;
  n_.left = ui::Val::px(left);
  n_.top = ui::Val::px(top);
  n_.width = ui::Val::px(width);
  n_.height = ui::Val::px(height);
  n_.padding = ui::UiRect::all(ui::Val::px(pad));
  const ecs::Entity node = w.spawn(n_);
  tsr_design::surfaces::popup_surface(w, node);
  w.insert(node, EditorOverlayOf{view});
  auto [small_font, small_lh] = render::font("Fira Sans", style.small.size, style.small.line_height);
  auto [chip_font, chip_lh] = render::font("Fira Sans", style.chip.size, style.chip.line_height);
  // Text ignores picking, as do the icon and column nodes, so they do not get between the pointer
  // and the row.
  auto text = [&](ecs::Entity parent, std::string t, const ui::TextFont& font, ui::LineHeight lh, ui::Color c) {
    return w.spawn(ui::Node{}, ui::Text{std::move(t)}, font, lh, ui::TextColor{c},
                   ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap}, ui::Pickable::ignore(),
                   ecs::ChildOf{parent});
  };
  for (const Line& line : lines) {
    if (line.heading) {
      ui::Node hn;
      hn.width = ui::Val::percent(100);
      // Heading, row and padding sizes must match those used for row_tops above, because the
      // pointer is tested against the computed rectangles and not against the layout.
      hn.height = ui::Val::px(h);
      hn.flex_shrink = 0;
      hn.padding = {ui::Val::px(8), ui::Val::px(8), ui::Val::px(8), ui::Val::zero()};
      const ecs::Entity he = w.spawn(hn, ui::Pickable::ignore(), ecs::ChildOf{node});
      text(he, *line.heading, small_font, small_lh, style.faint);
      continue;
    }
    // Two lookups: the line gives a place in the results, and that gives the row in the table.
    const Choice& c = table[ses.results[*line.row]];
    ui::Node rn;
    rn.width = ui::Val::percent(100);
    rn.height = ui::Val::px(r);
    rn.padding = {ui::Val::px(6), ui::Val::px(8), ui::Val::zero(), ui::Val::zero()};
    rn.column_gap = ui::Val::px(10);
    const ecs::Entity re = w.spawn(rn, ecs::ChildOf{node});
    tsr_design::surfaces::popup_row(w, re, *line.row == ses.selected);
    ui::Node icon;
    icon.width = ui::Val::px(28);
    icon.height = ui::Val::px(28);
    icon.flex_shrink = 0;
    icon.justify_content = ui::Align::Center;
    icon.align_items = ui::Align::Center;
    const ecs::Entity ie =
        w.spawn(icon, ui::BorderRadius::px(6), ui::BackgroundColor{style.chip_background}, ui::Pickable::ignore(),
                ecs::ChildOf{re});
    text(ie, std::string(c.icon), chip_font, chip_lh, style.muted);
    ui::Node col;
    col.flex_direction = ui::FlexDirection::Column;
    col.flex_grow = 1;
    const ecs::Entity ce = w.spawn(col, ui::Pickable::ignore(), ecs::ChildOf{re});
    text(ce, std::string(c.title), small_font, small_lh, style.text);
    text(ce, std::string(c.subtitle), chip_font, chip_lh, style.faint);
    if (const auto sc = shortcut(c.action); !sc.empty()) text(re, std::string(sc), chip_font, chip_lh, style.faint);
  }
  if (n == 0) {
    ui::Node nn;
    nn.height = ui::Val::px(h);
    nn.padding = ui::UiRect::horizontal(ui::Val::px(8));
    const ecs::Entity ne = w.spawn(nn, ui::Pickable::ignore(), ecs::ChildOf{node});
    text(ne, "No match for \xE2\x80\x9C" + ses.query + "\xE2\x80\x9D", small_font, small_lh, style.faint);
  }
  ui::Node foot;
  // Placed absolutely at the bottom, outside the flow of the rows; its room is already in the
  // height through f.
  foot.position_type = ui::PositionType::Absolute;
  foot.left = ui::Val::zero();
  foot.bottom = ui::Val::zero();
  foot.width = ui::Val::percent(100);
  foot.height = ui::Val::px(f - 4);
  foot.border = ui::UiRect::top_(ui::Val::px(1));
  foot.padding = ui::UiRect::horizontal(ui::Val::px(14));
  foot.column_gap = ui::Val::px(14);
  foot.align_items = ui::Align::Center;
  const ecs::Entity fe = w.spawn(foot, ui::BorderColor::all(style.border), ui::Pickable::ignore(), ecs::ChildOf{node});
  for (const char* hint : {"\xE2\x86\x91\xE2\x86\x93 choose", "enter insert", "esc close"})
    text(fe, hint, chip_font, chip_lh, style.faint);
  // Stores the block, slash, query and selection it was built for, so that later calls can tell
  // whether it is still current.
  popup = Popup{node, rect, std::move(rows), ses.query, ses.block, ses.slash, ses.selected};
  if (w.messages<ecs::RequestRedraw>()) w.write_message(ecs::RequestRedraw{});
}

// Collects first and sends afterwards, so that no message is written to the world while its menus
// are being iterated. Clearing the flag makes each request count once, with one command per menu
// that asked.
void picture_requests(ecs::World& w) {
  std::size_t requests = 0;
  for (auto menu : w.query<SlashMenu>()) {
    if (!menu.read().picture_requested) continue;
    menu->picture_requested = false;
    ++requests;
  }
  for (std::size_t i = 0; i < requests; ++i)
    w.write_message(tsr_app_commands::command::Command::ChooseImage(
        tsr_app_commands::command::ImageFor{tsr_app_commands::command::ImageFor::Caret, {}, 0, nullptr}));
}

}  // namespace tsr_editor_ui::slash
