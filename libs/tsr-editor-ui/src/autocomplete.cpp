/*
 * Suggests endings for the word being typed, taken from the document's own text and topped up by
 * an optional backend. Each typed character sets a request and a deadline; `refresh` brings the
 * word index up to date once the deadline has passed and builds the list, `draw` turns that list
 * into popup nodes, and keys or clicks end in `accept`, which edits the block. `due` marks a live
 * completion from the first character until it is accepted or cancelled, and `list` exists only
 * after the wait. `target` is recomputed at every stage and compared with the stored request, so
 * an edit or caret move in between cancels instead of changing the wrong text.
 */
#include "tsr_editor_ui/autocomplete.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

#include "tsr_design/surfaces.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/render/runs.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_editor_ui::autocomplete {

namespace {

// In bytes, the longest single word or whole title that is indexed.
constexpr std::size_t kMaxBytes = 96;
// One less than kMaxBytes because it is compared with the sizes of two parts without their joiner:
// 95 bytes plus a one-byte space or hyphen makes 96.
constexpr std::size_t kMaxPhraseBytes = 95;
constexpr std::size_t kMaxItems = 6;
// UTF-8 for U+FFFC, the object replacement character. A title that contains it is not offered as a
// whole.
constexpr std::string_view kPlaceholder = "\xEF\xBF\xBC";

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so "été" is 3 although it
// takes 5 bytes.
std::size_t scalars(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// True as soon as one letter or number is found. U8_NEXT gives a negative value for malformed
// bytes, which are passed over.
bool word_like(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  for (std::int32_t i = 0, n = static_cast<std::int32_t>(s.size()); i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getNumericValue(c) != U_NO_NUMERIC_VALUE ||
                   u_isdigit(c)))
      return true;
  }
  return false;
}

// The UAX #29 pieces of a text holding a letter or digit, with their ranges.
std::vector<index::ByteRange> words(std::string_view text) {
  std::vector<index::ByteRange> out;
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  // Iterating over UTF-8 through a UText makes the boundaries byte offsets, so they can index
  // `text` directly. ICU calls do nothing once `status` holds an error, so the single check below
  // covers both the open and the iterator.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) {
    utext_close(ut);
    return out;
  }
  it->setText(ut, status);
  std::int32_t start = it->first();
  for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    const index::ByteRange r{static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
    // The iterator also reports the spaces and punctuation between words as pieces; this drops
    // them.
    if (word_like(text.substr(r.start, r.end - r.start))) out.push_back(r);
  }
  utext_close(ut);
  return out;
}

std::vector<index::ByteRange> code_ranges(const tsr_blocks::Block& block) {
  std::vector<index::ByteRange> out;
  for (const auto& s : index::inline_code(block)) out.push_back({s.range.start, s.range.end});
  return out;
}

// The joiner of two neighbouring words, or none when the gap breaks a phrase.
std::optional<std::string_view> joiner(std::string_view gap) {
  // A run of blanks becomes one space, so "sales  report" and "sales report" count as the same
  // phrase. A comma, a line break or other text in the gap gives none.
  if (gap == "-") return "-";
  if (std::all_of(gap.begin(), gap.end(), [](char c) { return c == ' ' || c == '\t'; })) return " ";
  return std::nullopt;
}

bool is_space(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

// Split at white space, joined by single spaces.
std::string collapsed(std::string_view text, std::size_t* count = nullptr) {
  // Leading and trailing white space vanishes, and `count` receives the number of words. Malformed
  // bytes count as word characters and are kept.
  std::string out;
  std::size_t n = 0;
  bool in_word = false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::int32_t i = 0, len = static_cast<std::int32_t>(text.size()); i < len;) {
    const std::int32_t at = i;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    if (c >= 0 && is_space(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      if (!out.empty()) out.push_back(' ');
      ++n;
      in_word = true;
    }
    out.append(text.substr(at, i - at));
  }
  if (count) *count = n;
  return out;
}

std::vector<std::string> split_space(std::string_view text) {
  std::vector<std::string> out;
  // Collapsing first leaves exactly one space between words and none at the ends, so the loop
  // yields no empty pieces. Blank text gives an empty vector.
  const std::string c = collapsed(text);
  std::size_t start = 0;
  while (start <= c.size() && !c.empty()) {
    const std::size_t sp = c.find(' ', start);
    out.push_back(c.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
    if (sp == std::string::npos) break;
    start = sp + 1;
  }
  return out;
}

bool begins_upper(std::string_view word) {
  if (word.empty()) return false;
  std::int32_t i = 0;
  UChar32 c;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(word.data()), i, static_cast<std::int32_t>(word.size()), c);
  return c >= 0 && u_isupper(c);
}

std::optional<std::size_t> index_of(const std::vector<tsr_blocks::Block>& blocks, std::uint64_t id) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].id == id) return i;
  return std::nullopt;
}

}  // namespace

namespace index {

// Only blocks that pass here feed the index, and only they offer completions.
bool prose(const tsr_blocks::Block& block) {
  using K = tsr_blocks::BlockKind;
  if (block.kind.tag == K::Code || block.kind.tag == K::Image || block.kind.tag == K::Table) return false;
  return !is_separator(block);
}

std::vector<tsr_blocks::Span> inline_code(const tsr_blocks::Block& block) {
  std::vector<tsr_blocks::Span> out;
  for (const auto& s : block.spans)
    if (s.style.tag == tsr_blocks::Style::Code) out.push_back(s);
  return out;
}

// Ranges are half-open, so neighbours that merely touch, such as 0..3 and 3..5, do not overlap.
bool overlaps(ByteRange a, ByteRange b) { return a.start < b.end && b.start < a.end; }

std::vector<std::pair<ByteRange, std::string>> terms(std::string_view text, const std::vector<ByteRange>& code) {
  std::vector<std::pair<ByteRange, std::string>> out;
  for (const ByteRange r : words(text)) {
    // A word that touches inline code is left out, but its text stays in the gap between its
    // neighbours. In "run `ls` now" the gap between "run" and "now" holds "ls", so `joiner`
    // refuses the phrase.
    if (std::any_of(code.begin(), code.end(), [&](ByteRange c) { return overlaps(r, c); })) continue;
    out.emplace_back(r, std::string(text.substr(r.start, r.end - r.start)));
  }
  return out;
}

// The root locale keeps keys the same whatever the user's language; every key and every prefix
// must pass through here to be comparable.
std::string lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Takes back exactly what `sync` counted for this source. `terms` lists a word once per use, so
// each entry lowers the count by one; spellings and keys that reach zero are erased so `matches`
// doesn't offer words that are gone.
void remove(ByKey& by_key, const Source& source) {
  for (const std::string& term : source.terms) {
    auto k = by_key.find(lower(term));
    if (k == by_key.end()) continue;
    auto s = k->second.find(term);
    if (s == k->second.end()) continue;
    if (s->second.uses > 0) --s->second.uses;
    if (source.title && s->second.title_uses > 0) --s->second.title_uses;
    if (s->second.uses == 0) k->second.erase(s);
    if (k->second.empty()) by_key.erase(k);
  }
}

void Index::sync(const tsr_blocks::Editor& editor, const std::vector<tsr_model::deck::Slide>& slides) {
  // `synced` is tested as well so the first call fills the index even if the revisions already
  // agree.
  if (synced && revision == editor.revision()) return;
  std::set<std::uint64_t> title_ids;
  for (const auto& slide : slides) {
    const tsr_model::deck::Element* pick = nullptr;
    for (const auto& e : slide.elements)
      if (e.kind.tag == tsr_model::deck::ElementKind::Headline) {
        pick = &e;
        break;
      }
    // A slide without a headline lends its first element as the title. The element ids are
    // compared with block ids below.
    if (!pick && !slide.elements.empty()) pick = &slide.elements.front();
    if (pick && pick->kind.is_text()) title_ids.insert(pick->id);
  }
  std::set<std::uint64_t> prose_ids;
  for (const auto& b : editor.blocks())
    if (prose(b)) prose_ids.insert(b.id);
  // Drops the counts of blocks that were deleted or stopped being prose, for instance a paragraph
  // turned into code.
  for (auto it = sources.begin(); it != sources.end();) {
    if (prose_ids.contains(it->first)) {
      ++it;
      continue;
    }
    remove(by_key, it->second);
    it = sources.erase(it);
  }
  for (const auto& b : editor.blocks()) {
    if (!prose(b)) continue;
    const bool title = b.kind.tag == tsr_blocks::BlockKind::Heading || title_ids.contains(b.id);
    const std::vector<ByteRange> code = code_ranges(b);
    if (auto it = sources.find(b.id); it != sources.end()) {
      // Unchanged blocks keep their counts, so an edit recounts only the blocks it touched. Title
      // state and code ranges are compared too, since either can change the terms while the text
      // stays the same.
      if (it->second.text == b.text && it->second.title == title && it->second.code == code) continue;
      // The old record is needed here: its terms and its old title flag say which counts to lower.
      remove(by_key, it->second);
      sources.erase(it);
    }
    Source src{b.text, code, {}, title};
    const auto ws = index::terms(b.text, code);
    // Each word starts up to three terms: itself, a pair and a triple. "quarterly sales report"
    // gives "quarterly", "quarterly sales" and "quarterly sales report", then "sales", "sales
    // report" and "report".
    for (std::size_t i = 0; i < ws.size(); ++i) {
      const std::string& w = ws[i].second;
      // A short word starts no term but may continue one: "rate of change" yields "rate of" and
      // "rate of change", yet nothing that begins with "of".
      if (scalars(w) < 3 || w.size() > kMaxBytes) continue;
      src.terms.push_back(w);
      if (i + 1 >= ws.size()) continue;
      const auto gap1 = std::string_view(b.text).substr(ws[i].first.end, ws[i + 1].first.start - ws[i].first.end);
      const auto j1 = joiner(gap1);
      const std::string& v = ws[i + 1].second;
      if (!j1 || w.size() + v.size() > kMaxPhraseBytes) continue;
      const std::string phrase = w + std::string(*j1) + v;
      src.terms.push_back(phrase);
      if (i + 2 >= ws.size()) continue;
      const auto gap2 =
          std::string_view(b.text).substr(ws[i + 1].first.end, ws[i + 2].first.start - ws[i + 1].first.end);
      const auto j2 = joiner(gap2);
      const std::string& x = ws[i + 2].second;
      if (!j2 || phrase.size() + x.size() > kMaxPhraseBytes) continue;
      src.terms.push_back(phrase + std::string(*j2) + x);
    }
    // Longer titles are also offered whole; those of three or fewer words are left to the loop
    // above. Collapsing can only shorten the text, so the size test on the raw text is enough.
    if (title && code.empty() && b.text.size() <= kMaxBytes && b.text.find(kPlaceholder) == std::string::npos) {
      std::size_t count = 0;
      std::string whole = collapsed(b.text, &count);
      if (count > 3) src.terms.push_back(std::move(whole));
    }
    for (const std::string& t : src.terms) {
      // Grouped by lowercase key, then counted per spelling, so "Report" and "report" share a key
      // but keep separate counts.
      Count& c = by_key[lower(t)][t];
      ++c.uses;
      if (title) ++c.title_uses;
    }
    sources[b.id] = std::move(src);
  }
  synced = true;
  revision = editor.revision();
}

std::vector<std::string> Index::matches(std::string_view prefix, bool allow_phrases, std::size_t limit) const {
  const std::string low = lower(prefix);
  struct Candidate {
    bool titled;
    std::size_t total;
    std::size_t length;
    // Points at a key inside `by_key`, which stays put because this method changes nothing; the
    // text is copied only for the final results.
    const std::string* spelling;
  };
  std::vector<Candidate> found;
  // Keys are sorted, so those that share a prefix sit side by side and the walk can stop at the
  // first that doesn't match.
  for (auto it = by_key.lower_bound(low); it != by_key.end() && it->first.starts_with(low); ++it) {
    // The index has already counted the word being typed, so the exact key must be skipped or it
    // would suggest itself.
    if (it->first == low) continue;
    std::size_t total = 0;
    bool titled = false;
    const std::string* best = nullptr;
    std::tuple<std::size_t, std::size_t, bool> best_key{};
    for (const auto& [spelling, count] : it->second) {
      total += count.uses;
      titled = titled || count.title_uses > 0;
      // One spelling stands for the key: most title uses first, then most uses, then the one
      // matching the typed case. With "Report" used 3 times and "report" once, outside titles,
      // "Report" is shown with a total of 4.
      const std::tuple<std::size_t, std::size_t, bool> key{count.title_uses, count.uses,
                                                           spelling.starts_with(prefix)};
      if (!best || key >= best_key) {
        best = &spelling;
        best_key = key;
      }
    }
    if (!best) continue;
    if (it->first.find(' ') != std::string::npos) {
      if (!allow_phrases) continue;
      const auto ws = split_space(*best);
      const bool capitalised = !ws.empty() && std::all_of(ws.begin(), ws.end(), begins_upper);
      // A phrase needs some evidence that it is more than a chance pairing: two uses, a title, or
      // a capital on every word. Used once in body text, "New York" passes and "new york" doesn't.
      // Hyphenated terms without a space skip this test.
      if (!(total >= 2 || titled || capitalised)) continue;
    }
    found.push_back({titled, total, best->size(), best});
  }
  // Titles come first, then frequent, then shorter terms; the final comparison by spelling keeps
  // the order stable between calls.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.titled != b.titled) return a.titled;
    if (a.total != b.total) return a.total > b.total;
    if (a.length != b.length) return a.length < b.length;
    return *a.spelling < *b.spelling;
  });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(*found[i].spelling);
  return out;
}

}  // namespace index

// Gives a target only when the caret stands exactly at the end of a word of three or more
// characters; inside a word, as in "rep|ort", no range ends there. The revision is part of the
// result, so targets from before and after an edit differ.
std::optional<CompletionTarget> target(const tsr_blocks::Editor& editor) {
  if (editor.selection()) return std::nullopt;
  const auto cursor = editor.cursor();
  if (cursor.block >= editor.blocks().size()) return std::nullopt;
  const tsr_blocks::Block& b = editor.blocks()[cursor.block];
  if (!index::prose(b)) return std::nullopt;
  const auto code = code_ranges(b);
  for (const index::ByteRange r : words(b.text)) {
    if (r.end != cursor.offset) continue;
    const std::string_view w = std::string_view(b.text).substr(r.start, r.end - r.start);
    if (w.size() > kMaxBytes || scalars(w) < 3) return std::nullopt;
    // Leaves path pieces such as "src/main" alone, and also a word typed straight after "/", which
    // is how the slash menu is opened.
    if (r.start > 0 && (b.text[r.start - 1] == '/' || b.text[r.start - 1] == '\\')) return std::nullopt;
    if (std::any_of(code.begin(), code.end(), [&](index::ByteRange c) { return index::overlaps(r, c); }))
      return std::nullopt;
    return CompletionTarget{r.start, r.end, editor.revision(), b.id};
  }
  return std::nullopt;
}

// Restarts the wait on every character, so the list is built only after a pause in typing. Without
// a target the request is blanked and nothing is pending.
void State::typed(const tsr_blocks::Editor& editor, Clock::time_point now) {
  list.reset();
  const auto t = target(editor);
  request = t.value_or(CompletionTarget{});
  if (t)
    due = now + kDelay;
  else
    due.reset();
}

void State::backspaced(const tsr_blocks::Editor& editor, Clock::time_point now) {
  // Deleting continues a live completion but doesn't start one. `due` stays set while the list is
  // showing, so this covers that state too.
  if (due) typed(editor, now);
}

void State::refresh(const tsr_blocks::Editor& editor, const std::vector<tsr_model::deck::Slide>& slides, bool enabled,
                    const Backend* backend, const Deadlines* deadlines, Clock::time_point now) {
  if (!due) return;
  const auto t = target(editor);
  // Catches caret moves, selections and edits that didn't come through `typed`.
  if (!enabled || !t || *t != request) {
    due.reset();
    list.reset();
    return;
  }
  if (list) return;
  // With `deadlines` the host is asked to call again at the due time; a null pointer skips the
  // wait and builds the list at once.
  if (deadlines && now < *due) {
    if (*deadlines) (*deadlines)(*due);
    return;
  }
  index.sync(editor, slides);
  const tsr_blocks::Block& b = editor.blocks()[editor.cursor().block];
  const std::string word = b.text.substr(t->start, t->end - t->start);
  std::string rest = b.text.substr(t->end);
  rest = rest.substr(0, rest.find('\n'));
  // Phrases are offered only when nothing but white space follows on the line; in front of
  // existing text only single words are.
  const bool phrases = collapsed(rest).empty();
  std::vector<std::string> items = index.matches(word, phrases, kMaxItems);
  // Backend words only fill the places left after the document's own. Those with white space,
  // equal to the typed word, not continuing it or already listed are dropped, ignoring case.
  if (backend && *backend && items.size() < kMaxItems) {
    const std::string low = index::lower(word);
    for (const std::string& s : (*backend)(b.text, t->start, t->end)) {
      if (items.size() >= kMaxItems) break;
      const std::string ls = index::lower(s);
      bool spaced = false;
      const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
      for (std::int32_t i = 0, n = static_cast<std::int32_t>(s.size()); i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c >= 0 && is_space(c)) spaced = true;
      }
      if (spaced || ls == low || !ls.starts_with(low)) continue;
      if (std::any_of(items.begin(), items.end(), [&](const std::string& i) { return index::lower(i) == ls; }))
        continue;
      items.push_back(s);
    }
  }
  // An empty result is stored as well: it stops later calls from searching again until the next
  // typed character, and `draw` shows no popup for it.
  list = Session{std::move(items), 0};
}

bool State::consume_key(tsr_blocks::Editor& editor, std::string_view key, bool keep_group) {
  if (key == "Esc" || key == "Escape") {
    if (!due && !list) return false;
    // Read before the reset. Escape also cancels a completion that is still waiting, but is
    // reported as handled only when a list was on screen, so otherwise the host can still act on
    // it.
    const bool shown = list && drawn_for_request();
    due.reset();
    list.reset();
    return shown;
  }
  if (!list || !drawn_for_request() || target(editor) != std::optional<CompletionTarget>(request)) return false;
  const std::size_t n = list->items.size();
  if (key == "Up") {
    // Wraps around: with 3 items, Up from 0 goes to 2 and Down from 2 goes to 0.
    if (n) list->selected = list->selected == 0 ? n - 1 : list->selected - 1;
    return true;
  }
  if (key == "Down") {
    if (n) list->selected = list->selected + 1 >= n ? 0 : list->selected + 1;
    return true;
  }
  if (key == "Tab") return accept(editor, list->selected, keep_group);
  return false;
}

bool State::accept(tsr_blocks::Editor& editor, std::size_t item, bool keep_group) {
  if (!due) return false;
  // An equal target means the same block, revision and range, so the stored byte offsets still fit
  // the text below.
  if (target(editor) != std::optional<CompletionTarget>(request)) {
    due.reset();
    list.reset();
    return false;
  }
  if (!list || item >= list->items.size()) return false;
  const auto block = index_of(editor.blocks(), request.block);
  if (!block) return false;
  const std::string& text = editor.blocks()[*block].text;
  // Both strings are copies because the edit below changes the block they are read from or
  // compared with.
  const std::string typed_word = text.substr(request.start, request.end - request.start);
  const std::string chosen = list->items[item];
  // Closes the open typing group so the completion can be undone on its own; `keep_group` leaves
  // it joined to the group of a caller.
  if (!keep_group && editor.undo_group_is_open()) editor.end_undo_group();
  // When the typed letters already fit, only the rest is inserted at the caret: "rep" gains "ort".
  // When the case differs, as with "rep" and "Report", the whole word is replaced.
  if (chosen.starts_with(typed_word))
    editor.replace_range({position(*block), request.end}, {position(*block), request.end},
                         std::string_view(chosen).substr(typed_word.size()));
  else
    editor.replace_range({position(*block), request.start}, {position(*block), request.end}, chosen);
  due.reset();
  list.reset();
  return true;
}

bool State::click(tsr_blocks::Editor& editor, bool keep_group, float x, float y) {
  (void)x;
  if (!list || !drawn_for_request() || drawn.row_height <= 0) return false;
  // Removes the 5 px inset above the first row, half of the 10 px that `draw` adds to the height.
  // With min_y 100 and rows of 24, a click at y 153 gives offset 48, row 2.
  const float offset = y - drawn.min_y - 4 - 1;
  if (offset < 0) return false;
  const auto row = static_cast<std::size_t>(offset / drawn.row_height);
  if (row >= drawn.rows) return false;
  // Rows are counted from the first visible item, so a scrolled list needs `first` added.
  return accept(editor, drawn.first + row, keep_group);
}

bool State::contains(float x, float y) const {
  return popup && x >= drawn.min_x && x <= drawn.max_x && y >= drawn.min_y && y <= drawn.max_y;
}

// Leaves the popup node in place; the next `draw` finds no list and removes it.
void State::dismiss() {
  due.reset();
  list.reset();
}

void State::remove_popup(ecs::World& w) {
  if (!popup) return;
  // The node may already be gone, for example along with a despawned parent, so only the handle is
  // cleared then.
  if (w.is_alive(*popup)) w.despawn(*popup);
  popup.reset();
  if (w.messages<ecs::RequestRedraw>()) w.write_message(ecs::RequestRedraw{});
}

void State::draw(ecs::World& w, std::optional<CaretGeometry> caret, const style::EditorStyle& style,
                 ecs::Entity view, bool force) {
  const bool wanted = list && caret && !list->items.empty();
  if (!wanted) {
    remove_popup(w);
    return;
  }
  const float s = style.text_scale;
  // At most 300 px at scale 1, narrower when the area is, with 3 px free on each side.
  const float width = std::min(300 * s, caret->area_right - caret->area_left - 6);
  const float row_height = 24 * s;
  const std::size_t count = list->items.size();
  const float needed = static_cast<float>(count) * row_height + 10;
  const float below = caret->area_bottom - caret->bottom - 6;
  const float above = caret->top - caret->area_top - 6;
  // Opens downwards if all rows fit below or there is at least as much room there as above. Six
  // rows of 24 need 154 px: with 100 below and 200 above it opens upwards, with 100 below and 80
  // above it stays below and shows 3 rows.
  const bool down = below >= std::min(needed, above);
  const float space = down ? below : above;
  const float fit = std::floor((space - 10) / row_height);
  // The sign is tested before the cast because converting a negative float to an unsigned type is
  // undefined.
  const std::size_t rows = fit <= 0 ? 0 : std::min(count, static_cast<std::size_t>(fit));
  if (width <= 0 || rows == 0) {
    remove_popup(w);
    return;
  }
  // The inner max keeps the upper bound from falling under the lower one, which std::clamp
  // requires.
  const float x =
      std::clamp(caret->x, caret->area_left + 3, std::max(caret->area_right - width - 3, caret->area_left + 3));
  const float height = static_cast<float>(rows) * row_height + 10;
  const float y = down ? caret->bottom + 3 : caret->top - height - 3;
  // Scrolls just far enough to keep the selection visible: item 4 with 3 rows gives first 2,
  // showing items 2 to 4.
  const std::size_t first = list->selected < rows ? 0 : list->selected + 1 - rows;
  const Drawn next{x, y, x + width, y + height, first, rows, row_height, request};
  // An identical popup is kept. `Drawn` is built without the selected item or the colours, so a
  // change of those alone is redrawn only with `force`.
  if (popup && w.is_alive(*popup) && next == drawn && !force) return;
  remove_popup(w);
  ui::Node n;
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(x);
  n.top = ui::Val::px(y);
  n.width = ui::Val::px(width);
  n.height = ui::Val::px(height);
  n.padding = ui::UiRect::all(ui::Val::px(4));
  const ecs::Entity node = w.spawn(n);
  tsr_design::surfaces::popup_surface(w, node);
  w.insert(node, AutocompletePopup{});
  w.insert(node, EditorOverlayOf{view});
  auto [f, lh] = render::font("Fira Sans", style.chip.size, style.chip.line_height);
  for (std::size_t i = first; i < first + rows; ++i) {
    ui::Node rn;
    rn.width = ui::Val::percent(100);
    rn.height = ui::Val::px(row_height);
    rn.padding = ui::UiRect::horizontal(ui::Val::px(8));
    const ecs::Entity row = w.spawn(rn, ecs::ChildOf{node});
    tsr_design::surfaces::popup_row(w, row, i == list->selected);
    // The text ignores picking so that it doesn't take pointer hits from its row.
    w.spawn(ui::Node{}, ui::Text{list->items[i]}, f, lh, ui::TextColor{style.text},
            ui::TextLayout{ui::Justify::Left, ui::LineBreak::NoWrap}, ui::Pickable::ignore(), ecs::ChildOf{row});
  }
  popup = node;
  // Must describe the node just spawned: `click` and `contains` work from these numbers, not from
  // the laid-out nodes.
  drawn = next;
  if (w.messages<ecs::RequestRedraw>()) w.write_message(ecs::RequestRedraw{});
}

}  // namespace tsr_editor_ui::autocomplete
