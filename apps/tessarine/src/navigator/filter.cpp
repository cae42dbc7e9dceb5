/*
 * Decides which slides the navigator lists and which one comes next among them. `visible_slides`
 * builds a `SlideFilter` from the window's state and hands it callbacks that look up a slide's
 * skip flag and text on demand. The resulting deck indices, in ascending order, are what
 * `neighbour` steps through.
 */
#include "tessarine/navigator/filter.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "deck_model/hash.hpp"
#include "tessarine/layout.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/props/value.hpp"

namespace tessarine::navigator::filter {

namespace {

using tsr_model::props::Target;

// Gives null past the end, so the callers answer an outdated index with false or empty text.
const tsr_model::deck::Slide* slide_at(const tsr_document_session::SessionState& session,
                                       std::size_t index) {
  return index < session.deck.slides.size() ? &session.deck.slides[index] : nullptr;
}

}  // namespace

// Uses the root locale, so the same text folds alike on all systems, whatever their language.
std::string lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The query is trimmed and lowered once here; `visible` lowers the slides' text the same way, and
// both sides must match for the search to ignore case.
SlideFilter SlideFilter::of(const layout::Chrome& chrome) {
  return {lower(tsr_model::props::trim_unicode_space(std::string_view(chrome.navigator_search))),
          chrome.hide_skipped};
}

std::uint64_t SlideFilter::hash() const {
  deck_model::hash::SipHasher13 hasher;
  hasher.write(query);
  // The byte 0xFF cannot occur in UTF-8, so it marks the query's end and keeps the flag from being
  // taken for text.
  const std::uint8_t tail[2] = {0xFF, static_cast<std::uint8_t>(hide_skipped ? 1 : 0)};
  hasher.write(std::span<const std::uint8_t>(tail));
  return hasher.finish();
}

std::vector<std::size_t> SlideFilter::visible(
    std::size_t count, std::size_t current, const std::function<bool(std::size_t)>& skipped,
    const std::function<std::string(std::size_t)>& text) const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    // The current slide stays listed though skipped, but must match a search.
    if (hide_skipped && i != current && skipped(i)) continue;
    // The text is built only for slides that passed the skip test, and only during a search.
    if (searching() && lower(text(i)).find(query) == std::string::npos) continue;
    out.push_back(i);
  }
  return out;
}

bool is_skipped(const tsr_document_session::SessionState& session, std::size_t index) {
  const auto* slide = slide_at(session, index);
  if (!slide) return false;
  const auto value = session.props.get(Target::slide(slide->key), "skip");
  return value && value->as_bool().value_or(false);
}

std::string slide_text(const tsr_document_session::SessionState& session,
                       std::span<const tsr_blocks::Block> blocks, std::size_t index) {
  const auto* slide = slide_at(session, index);
  if (!slide) return {};
  std::string out;
  const auto& range = slide->blocks;
  // A range that does not fit the given blocks is left out whole; the notes are still added.
  if (range.start <= range.end && range.end <= blocks.size())
    for (std::size_t b = range.start; b < range.end; ++b) {
      out += blocks[b].text;
      out += '\n';
    }
  if (const auto notes = session.props.get(Target::slide(slide->key), "notes"))
    out += notes->display();
  return out;
}

std::vector<std::size_t> visible_slides(const tsr_document_session::SessionState& session,
                                        std::span<const tsr_blocks::Block> blocks,
                                        const layout::Chrome& chrome) {
  return SlideFilter::of(chrome).visible(
      session.deck.slides.size(), session.current,
      [&](std::size_t i) { return is_skipped(session, i); },
      [&](std::size_t i) { return slide_text(session, blocks, i); });
}

// Works when `from` itself is filtered out: with visible {1, 4, 7} and from 5, a step of 1 gives 7
// and -1 gives 4. Only the sign of `step` counts, and 0 goes forward.
std::optional<std::size_t> neighbour(std::span<const std::size_t> visible, std::size_t from,
                                     std::int64_t step) {
  if (step >= 0) {
    const auto it = std::find_if(visible.begin(), visible.end(),
                                 [&](std::size_t i) { return i > from; });
    if (it != visible.end()) return *it;
  } else {
    const auto it = std::find_if(visible.rbegin(), visible.rend(),
                                 [&](std::size_t i) { return i < from; });
    if (it != visible.rend()) return *it;
  }
  return std::nullopt;
}

}  // namespace tessarine::navigator::filter
