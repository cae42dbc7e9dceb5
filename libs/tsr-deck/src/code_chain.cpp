/*
 * Gathers the code texts that neighbouring slides show under one shared key, so that a code
 * element can stand as some of the states in a longer sequence. The search runs over the unskipped
 * slides only, outwards from the given slide, first back and then forward, for as long as the
 * transition, the plane and a matching element allow. The members found are then read in slide
 * order, each giving one text or one per walkthrough state, and the position of the given
 * element's first text is kept.
 */
#include "tsr_deck/code_chain.hpp"

#include <algorithm>
#include <string_view>

#include "text.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "tsr_model/walkthrough/read.hpp"
#include "whole_document.hpp"

namespace tsr_deck::layout::code {
namespace {

using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;
using tsr_model::deck::Slide;
using tsr_model::props::Props;
using tsr_model::props::Target;
namespace wt = tsr_model::walkthrough;

// A blank key counts as no key, but a key with content is returned untrimmed, so keys that differ
// only in outer spaces do not match.
std::optional<std::string> chain_key(const Props& props, std::uint64_t element) {
  const auto value =
      tsr_model::resolve::effective(props, Target::element(element), "key", "code").value;
  if (!value) return std::nullopt;
  auto shown = value->display();
  if (text::trim(shown).empty()) return std::nullopt;
  return shown;
}

bool skipped(const Props& props, const Slide& slide) {
  const auto value =
      tsr_model::resolve::effective(props, Target::slide(slide.key), "skip", "slide").value;
  return value && value->as_bool().value_or(false);
}

// Only the kind of the slide's transition matters here, and only the name
// "smart-move" makes a magic move.
bool magic_move(const Props& props, const Slide& slide) {
  const auto value =
      tsr_model::resolve::effective(props, Target::slide(slide.key), "transition", "slide").value;
  return value && value->display() == "smart-move";
}

// The first match in element order wins when a slide repeats a key. An element without a key never
// matches, as an empty optional is unequal to any string.
const Element* member(const Props& props, const Slide& slide, std::string_view key) {
  for (const auto& element : slide.elements) {
    if (element.kind.tag != ElementKind::Code) continue;
    if (chain_key(props, element.id) == key) return &element;
  }
  return nullptr;
}

}  // namespace

std::optional<Chain> chain(const Props& props, std::span<const tsr_blocks::Block> blocks,
                           std::uint64_t slide_id, const Element& element, bool reduce_motion) {
  const auto key = chain_key(props, element.id);
  if (!key || reduce_motion) return std::nullopt;
  // This handle has to stay alive to the end, because `deck` and the pointers in `slides` refer
  // into what it holds.
  const auto whole = whole_document::slides(blocks);
  const auto& deck = *whole;
  std::vector<const Slide*> slides;
  for (const auto& slide : deck.slides) {
    if (!skipped(props, slide)) slides.push_back(&slide);
  }
  // A skipped slide is not in the list, so its code gets no chain.
  const auto here = std::ranges::find(slides, slide_id, &Slide::key);
  if (here == slides.end()) return std::nullopt;
  const auto i = static_cast<std::size_t>(here - slides.begin());
  // In space a chain stays on one plane: the camera's flight between planes
  // would tear the code apart.
  const bool spatial = spatial::arrangement(props).is_spatial();
  // Planes are worked out over the full deck, skipped slides included, so an index into `slides`
  // must be translated to one into `deck.slides` before use.
  const auto planes = spatial ? spatial::planes(props, deck.slides) : std::vector<std::size_t>{};
  const auto on_one_plane = [&](std::size_t k) {
    if (!spatial) return true;
    const auto at = std::ranges::find(deck.slides, slides[k]->key, &Slide::key);
    if (at == deck.slides.end()) return false;
    return spatial::shares_plane(props, deck.slides, planes, static_cast<std::size_t>(at - deck.slides.begin()));
  };
  // Speaks for the step from slide k - 1 to slide k, so it is asked of the later slide of a pair.
  const auto links = [&](std::size_t k) { return on_one_plane(k) && magic_move(props, *slides[k]); };
  const auto is_member = [&](std::size_t k) { return member(props, *slides[k], *key) != nullptr; };

  // With i = 2 and links holding only for 2 and 3, `first` moves to 1 and `last` to 3, given
  // members on both.
  std::size_t first = i;
  while (first > 0 && links(first) && is_member(first - 1)) --first;
  std::size_t last = i;
  while (last + 1 < slides.size() && links(last + 1) && is_member(last + 1)) ++last;
  if (first == last) return std::nullopt;

  Chain out;
  for (std::size_t k = first; k <= last; ++k) {
    // The given element is used directly, even if its slide has an earlier one with the same key.
    // On the other slides `member` cannot be null, since the walk above tested them.
    const Element* m = k == i ? &element : member(props, *slides[k], *key);
    const auto at = m->blocks.start;
    const auto code =
        at < blocks.size() ? tsr_model::deck::display_text(blocks[at].text) : std::string();
    auto walkthrough = wt::of(props, m->id, code);
    // The level is the highest found in the chain: 2 for a wide mark, 1 for other marks, 0 for
    // none.
    if (out.level < 2) {
      if (std::ranges::any_of(walkthrough.marks, wide_mark)) {
        out.level = 2;
      } else if (!walkthrough.marks.empty()) {
        out.level = 1;
      }
    }
    // Taken before this member's texts are added: after members with 1 and 3 texts, start is 4.
    if (k == i) out.start = out.texts.size();
    if (walkthrough.is_empty()) {
      out.texts.push_back(code);
      continue;
    }
    for (auto& version : walkthrough.versions)
      version.text = tsr_model::deck::display_text(version.text);
    walkthrough.text = code;
    for (const auto& version : walkthrough.state_versions())
      out.texts.push_back(walkthrough.text_of(version));
  }
  return out;
}

bool wide_mark(const wt::Mark& mark) {
  switch (mark.kind) {
    case wt::MarkKind::Arrow:
      return !mark.to && text::trim(mark.text).empty();
    case wt::MarkKind::Bracket:
      return mark.side == wt::Side::Left;
    case wt::MarkKind::Badge:
      return true;
    default:
      return false;
  }
}

}  // namespace tsr_deck::layout::code
