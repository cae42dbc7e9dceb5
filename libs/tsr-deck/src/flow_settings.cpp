/*
 * Builds an element's text flow settings from its own values, falling back to the look's value for
 * its kind, and decides from the result whether the text must be laid out as one whole box. Kinds
 * without text flow get the defaults.
 */
#include "tsr_deck/flow_settings.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/style.hpp"

namespace tsr_deck::layout {
namespace {

// The UTF-8 bytes of U+00AD, searched for as a byte sequence.
constexpr std::string_view kSoftHyphen = "\xC2\xAD";

}  // namespace

deck_model::TextFlow text_flow(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                               std::string_view look_name) {
  deck_model::TextFlow flow;
  if (!element.kind.supports_text_flow()) return flow;
  const auto value = [&](std::string_view key) {
    if (auto own = ev(props, element.id, key)) return own;
    return look::element_value(props, look_name, element.kind, key);
  };
  const auto number = [&](std::string_view key) -> std::optional<double> {
    const auto v = value(key);
    return v ? v->as_f64() : std::nullopt;
  };
  // Rounds before clamping, so a column-count of 2.6 gives 3 and one of 20 gives 12. The upper
  // bounds must stay within 255 to fit the returned byte.
  const auto whole = [&](std::string_view key, double lo, double hi, std::uint8_t unset) {
    const auto n = number(key);
    if (!n) return unset;
    return static_cast<std::uint8_t>(std::clamp(std::round(*n), lo, hi));
  };
  flow.columns = whole("column-count", 1, 12, 1);
  if (const auto gap = number("column-gap")) flow.gap = static_cast<float>(std::max(*gap, 0.0));
  flow.widows = whole("widows", 1, 32, 2);
  flow.orphans = whole("orphans", 1, 32, 2);
  flow.initial_letter = whole("initial-letter", 0, 8, 0);
  // Any other text leaves the default hyphenation in place.
  if (const auto h = value("hyphens")) {
    const std::string shown = h->display();
    if (shown == "none") flow.hyphens = deck_model::Hyphens::None;
    else if (shown == "auto") flow.hyphens = deck_model::Hyphens::Auto;
  }
  if (const auto mode = value("writing-mode")) {
    flow.writing_mode = deck_model::writing_mode_from_css(mode->display()).value_or(flow.writing_mode);
  }
  return flow;
}

bool whole_text_box(const deck_model::TextFlow& flow, const tsr_model::deck::Element& element) {
  if (flow.is_fragmented()) return true;
  if (deck_model::is_vertical(flow.writing_mode)) return true;
  if (flow.hyphens == deck_model::Hyphens::Auto) return true;
  // Manual hyphenation matters here just when a line really contains a soft hyphen, so the lines
  // are searched last, after the cheaper tests.
  return flow.hyphens == deck_model::Hyphens::Manual && element.kind.supports_text_flow() &&
         std::ranges::any_of(element.lines,
                             [](const std::string& line) { return line.find(kSoftHyphen) != std::string::npos; });
}

}  // namespace tsr_deck::layout
