// Two typographic ornaments. Nocturne: thin accent rules (above the first
// heading, under a title, in the gutter) and an old-style page number
// between dashes. Selvedge: a stitched gutter rule and a woven label with
// the page number.
#include <optional>

#include "ornaments.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::theme_art {

namespace {

constexpr std::string_view kNocturne = "nocturne";
constexpr std::string_view kSelvedge = "selvedge";

// Draws the rule only when no other frame starts above the first heading, so that it opens the
// content and does not cut through it. A frame with the same top does not prevent it.
void chapter_rule(const Art& art, std::vector<deck_model::Layer>& out) {
  if (art.plain) return;
  const auto heading = art.first_heading();
  if (!heading) return;
  const auto frame = art.frame(*heading);
  if (!frame) return;
  for (const auto& [id, other] : art.frames) {
    if (id != *heading && other[1] < (*frame)[1]) return;
  }
  const auto lines = art.lines(*heading);
  if (!lines) return;
  // Sits 40 above the top of the capitals: with a baseline of 300 and a cap height of 50 the rule
  // lies at 210.
  out.push_back(art.solid(kNocturne, "Chapter rule", art.look.accent, rounded(lines->left),
                          rounded(lines->first_baseline - lines->cap - 40.0F), 72.0F, 1.0F));
}

void gutter(const Art& art, std::vector<deck_model::Layer>& out) {
  if (art.plain) return;
  const auto columns = art.comparison();
  if (!columns) return;
  const float top = rounded((*columns)[1]);
  // Written as a negation so that NaN is refused too. Below 940 no height is left; from a top of
  // 200 the rule is 740 tall.
  if (!(top < 940.0F)) return;
  out.push_back(art.solid(kNocturne, "Gutter", look::with_alpha(art.look.accent, 0.4F), rounded((*columns)[0]), top,
                          1.0F, 940.0F - top));
}

// Centres a short rule in the space between the title and the element that follows it in slide
// order, whatever that element is.
void title_rule(const Art& art, std::vector<deck_model::Layer>& out) {
  if (art.plain) return;
  const auto title = primary_title(art.slide, "title1");
  if (!title) return;
  const auto& elements = art.slide.elements;
  std::size_t at = 0;
  while (at < elements.size() && elements[at].id != *title) ++at;
  // Covers both a title that was not found, where at equals the size, and a title with nothing
  // after it.
  if (at + 1 >= elements.size()) return;
  const auto frame = art.frame(*title);
  const auto next = art.frame(elements[at + 1].id);
  if (!frame || !next) return;
  const auto [x, y, w, h] = *frame;
  const float y2 = (*next)[1];
  // An element that starts above the title's bottom edge leaves no gap to put a rule in.
  if (!(y2 >= y + h)) return;
  // Half the rule's own width and height are taken off to centre it: a title ending at 300 and a
  // neighbour starting at 341 put it at 320.
  out.push_back(art.solid(kNocturne, "Title rule", art.look.accent, rounded(x + w / 2.0F - 48.0F),
                          rounded((y + h + y2) / 2.0F - 0.5F), 96.0F, 1.0F));
}

void page_number(const Art& art, std::vector<deck_model::Layer>& out) {
  if (!art.running("theme.page-numbers")) return;
  auto number = run(std::to_string(slide_number(art.slide)), "EB Garamond", "\"onum\"", art.secondary(), 22.0F,
                    art.weight(400.0F));
  auto layer = art.text(kNocturne, "Page number", {std::move(number)}, 1, 960.0F, 1010.0F);
  // The width has to be read before the layer is moved into the list, since both dashes are placed
  // from it.
  const float w = layer.transform.size.x;
  out.push_back(std::move(layer));
  // Each dash is 18 wide and stands 12 from the number. For a number 40 wide the left one starts
  // at 910 and the right one at 992.
  out.push_back(art.solid(kNocturne, "Page number dash left", art.look.accent,
                          rounded(960.0F - w / 2.0F - 12.0F - 18.0F), 1004.0F, 18.0F, 1.0F));
  out.push_back(art.solid(kNocturne, "Page number dash right", art.look.accent, rounded(960.0F + w / 2.0F + 12.0F),
                          1004.0F, 18.0F, 1.0F));
}

}  // namespace

// Chooses the ornaments by master name; a master not listed here gets an empty list.
std::vector<deck_model::Layer> nocturne(const Art& art) {
  std::vector<deck_model::Layer> out;
  const auto& master = art.master();
  if (master == "code") {
    page_number(art, out);
  } else if (master == "regular1") {
    chapter_rule(art, out);
    page_number(art, out);
  } else if (master == "regular2") {
    gutter(art, out);
    page_number(art, out);
  } else if (master == "title1") {
    title_rule(art, out);
  }
  return out;
}

// The gutter stitches and the label are independent: the tests for the label can end the function
// early, and the stitches already in the list are still returned.
std::vector<deck_model::Layer> selvedge(const Art& art) {
  std::vector<deck_model::Layer> out;
  const auto& master = art.master();
  const auto accent = art.look.accent;
  if (master == "regular2" && !art.plain) {
    if (const auto columns = art.comparison()) {
      float y = rounded((*columns)[1]);
      // One less than the column position, so that a stitch 2 wide is centred on it.
      const float x = rounded((*columns)[0] - 1.0F);
      // Stitches repeat every 28 and the last is cut off at 960. From 900 they start at 900, 928
      // and 956, with heights of 16, 16 and 4.
      for (std::size_t n = 1; y < 960.0F; ++n, y += 28.0F) {
        out.push_back(art.solid(kSelvedge, "Stitch " + std::to_string(n), accent, x, y, 2.0F,
                                std::min(960.0F - y, 16.0F)));
      }
    }
  }
  // Text in the right footer takes precedence over the label.
  if (!footer(art, "footer-right").empty() || title_master(master) || !art.running("theme.page-numbers")) {
    return out;
  }
  std::optional<deck_model::Color> thread;
  if (const auto value = look::master_or_deck(art.props, master, "ornament-color")) {
    thread = look::parse_color(value->display());
  }
  // A missing or unreadable ornament colour falls back to the background, used for both the
  // stitches and the number.
  const auto colour = thread.value_or(art.look.background);
  const auto black = deck_model::Color::rgba(0, 0, 0, 1);
  const auto white = deck_model::Color::rgba(1, 1, 1, 1);
  out.push_back(art.solid(kSelvedge, "Label", accent, 1736.0F, 992.0F, 64.0F, 34.0F));
  out.push_back(art.solid(kSelvedge, "Label sheen", look::mix(accent, white, 0.16F), 1736.0F, 994.0F, 64.0F, 1.0F));
  out.push_back(art.solid(kSelvedge, "Label fold", look::mix(accent, black, 0.22F), 1736.0F, 1024.0F, 64.0F, 2.0F));
  constexpr std::array<std::array<float, 2>, 4> kStitches{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
  for (std::size_t i = 0; i < kStitches.size(); ++i) {
    // The factors pick one corner each. The offsets of 51 and 21 leave every stitch 5 in from the
    // nearest label edges: the right pair ends at 1795 on a label that ends at 1800.
    const auto [px, py] = kStitches[i];
    out.push_back(art.solid(kSelvedge, "Label stitch " + std::to_string(i + 1), look::mix(accent, colour, 0.55F),
                            1741.0F + 51.0F * px, 997.0F + 21.0F * py, 3.0F, 3.0F));
  }
  auto number = run(padded(slide_number(art.slide), 2), "Fira Sans", "\"tnum\"", colour, 18.0F, art.weight(600.0F));
  out.push_back(art.text(kSelvedge, "Label number", {std::move(number)}, 1, 1768.0F, 1015.0F));
  return out;
}

}  // namespace tsr_deck::theme_art
