// The node finder and the window lookup of scripted runs.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>

#include "tessarine/dump_ui.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/windows.hpp"
#include "window/window.hpp"

namespace tessarine::dump {

namespace {

// substr clamps the count, so an s shorter than the prefix compares unequal instead of reading
// past its end.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Without the White_Space characters at both ends.
std::string_view trimmed(std::string_view text) {
  // The ICU macros work on 32-bit signed offsets, hence the casts. start moves forward over whole
  // code points first, then end moves back no further than start, so a text of nothing but white
  // space comes out empty.
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < n) {
    std::int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(text.data(), next, n, c);
    // A negative c marks an ill-formed sequence; it ends the trimming and stays in the result.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  std::int32_t end = n;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(text.data(), start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// Full Unicode lower-casing, the same for every language.
template <class P>
std::vector<const UiNode*> matching(std::span<const UiNode> nodes, P&& pred) {
  // The pointers refer into the caller's nodes, so they last no longer than that storage. They
  // keep the order of the span.
  std::vector<const UiNode*> out;
  for (const UiNode& n : nodes)
    if (n.visible() && pred(n)) out.push_back(&n);
  return out;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only the bytes A to Z change, so "MAIN" equals "main" while "É" and "é" stay different.
    // Bytes of multi-byte characters compare as they are.
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A window number: decimal digits with at most a leading "+", within 32 bits.
std::optional<std::uint32_t> window_number(std::string_view text) {
  // from_chars accepts no plus sign, so one is removed here; "+7" gives 7, while "++7" fails the
  // digit test below.
  if (starts_with(text, "+")) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits beyond 32 bits, such as 4294967296, end here as no number.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<const UiNode*> find(std::span<const UiNode> nodes, std::string_view selector) {
  // A prefixed selector is final: its result is returned even when empty, without trying labels or
  // tooltips.
  if (starts_with(selector, "key:")) {
    const std::string_view key = selector.substr(4);
    return matching(nodes, [&](const UiNode& n) { return n.key && *n.key == key; });
  }
  if (starts_with(selector, "tip:")) {
    const std::string_view tip = selector.substr(4);
    return matching(nodes, [&](const UiNode& n) { return n.tooltip && *n.tooltip == tip; });
  }
  if (starts_with(selector, "flag:")) {
    const std::string_view flag = selector.substr(5);
    return matching(nodes, [&](const UiNode& n) { return n.has_flag(flag); });
  }
  // Without a prefix the strictest test that finds something wins: exact label, exact tooltip,
  // then part of a label. With nodes "Save" and "Save As", the selector "Save" therefore yields
  // just the first.
  auto found =
      matching(nodes, [&](const UiNode& n) { return n.label && trimmed(*n.label) == selector; });
  if (!found.empty()) return found;
  found = matching(nodes, [&](const UiNode& n) { return n.tooltip && *n.tooltip == selector; });
  if (!found.empty()) return found;
  const std::string wanted = navigator::filter::lower(selector);
  return matching(nodes, [&](const UiNode& n) {
    return n.label && navigator::filter::lower(*n.label).find(wanted) != std::string::npos;
  });
}

std::optional<ecs::Entity> window_named(const ecs::World& world, std::string_view name) {
  // "#3" asks for a document window's number and gives none if no window has it, whatever the
  // titles are. A "#" followed by something other than a number, as in "#draft", falls through to
  // the titles.
  if (starts_with(name, "#"))
    if (const auto number = window_number(name.substr(1))) {
      if (const auto* windows = world.storage_if<windows::DocumentWindow>())
        for (std::size_t i = 0; i < windows->entities.size(); ++i)
          if (windows->values[i].number == *number) return windows->entities[i];
      return std::nullopt;
    }
  if (const auto* windows = world.storage_if<window::Window>())
    for (std::size_t i = 0; i < windows->entities.size(); ++i)
      if (ascii_equal_ignoring_case(windows->values[i].title, name)) return windows->entities[i];
  return std::nullopt;
}

}  // namespace tessarine::dump
