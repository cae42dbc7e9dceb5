// Conformance against browser-computed layouts: each record's tree is built
// from its inline CSS, laid out, rounded as the browser's numbers were, and
// every box compared. Records whose features the engine does not support are
// skipped; records listed in known_failures.txt are expected to fail (the
// list may only shrink).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flexgrid/layout.hpp"
#include "test_support/paths.hpp"

namespace {

using flexgrid::Align;
using flexgrid::Alignment;
using flexgrid::AvailableSpace;
using flexgrid::GridLine;
using flexgrid::Length;
using flexgrid::NodeId;
using flexgrid::Style;
using flexgrid::TrackBreadth;
using flexgrid::TrackSize;
using json = nlohmann::json;

const std::set<std::string> kSkippedTags = {
    "block",   "float",          "direction-rtl",   "baseline",   "reverse",
    "writing-mode", "flex-balance", "contain", "text-align", "grid-line-names",
    "grid-auto-repeat"};

std::vector<std::string> split_ws(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (char ch : s) {
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == ' ' && depth == 0) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

float number(std::string_view s) {
  float v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<Length> length(std::string_view v) {
  if (v == "auto") return Length::auto_();
  if (v == "min-content") return Length::min_content();
  if (v == "max-content") return Length::max_content();
  if (v == "fit-content") return Length::fit_content();
  if (v == "stretch") return Length::stretch();
  if (ends_with(v, "px")) return Length::px(number(v.substr(0, v.size() - 2)));
  if (ends_with(v, "%")) return Length::percent(number(v.substr(0, v.size() - 1)) / 100);
  if (!v.empty() && (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-' || v[0] == '.')) {
    return Length::px(number(v));
  }
  return std::nullopt;
}

Length length_or_auto(std::string_view v) { return length(v).value_or(Length::auto_()); }

flexgrid::Rect<Length> four(std::string_view v) {
  auto p = split_ws(v);
  std::vector<Length> l;
  for (auto& x : p) l.push_back(length_or_auto(x));
  if (l.empty()) l.push_back(Length::zero());
  // top right bottom left
  const Length top = l[0];
  const Length right = l.size() > 1 ? l[1] : top;
  const Length bottom = l.size() > 2 ? l[2] : top;
  const Length left = l.size() > 3 ? l[3] : right;
  return {left, right, top, bottom};
}

Length border_width(std::string_view v) {
  for (auto& p : split_ws(v)) {
    if (auto l = length(p)) return *l;
    if (p == "thin") return Length::px(1);
    if (p == "medium") return Length::px(3);
    if (p == "thick") return Length::px(5);
  }
  return Length::px(3);  // a border with a style and no width is medium
}

std::optional<Alignment> alignment(std::string_view v) {
  bool safe = false;
  std::string s(v);
  if (s.rfind("safe ", 0) == 0) {
    safe = true;
    s = s.substr(5);
  } else if (s.rfind("unsafe ", 0) == 0) {
    s = s.substr(7);
  }
  static const std::pair<const char*, Align> names[] = {
      {"start", Align::Start},          {"end", Align::End},
      {"flex-start", Align::FlexStart}, {"flex-end", Align::FlexEnd},
      {"center", Align::Center},        {"baseline", Align::Baseline},
      {"stretch", Align::Stretch},      {"space-between", Align::SpaceBetween},
      {"space-around", Align::SpaceAround}, {"space-evenly", Align::SpaceEvenly},
      {"left", Align::Start},           {"right", Align::End},
      {"self-start", Align::Start},     {"self-end", Align::End}};
  for (auto& [name, a] : names) {
    if (s == name) return Alignment{a, safe};
  }
  return std::nullopt;
}

TrackBreadth breadth(std::string_view v) {
  if (v == "auto") return TrackBreadth::auto_();
  if (v == "min-content") return TrackBreadth::min_content();
  if (v == "max-content") return TrackBreadth::max_content();
  if (ends_with(v, "fr")) return TrackBreadth::fr(number(v.substr(0, v.size() - 2)));
  if (ends_with(v, "px")) return TrackBreadth::px(number(v.substr(0, v.size() - 2)));
  if (ends_with(v, "%")) return TrackBreadth::percent(number(v.substr(0, v.size() - 1)) / 100);
  return TrackBreadth::px(number(v));
}

std::vector<std::string> args_of(std::string_view fn) {
  const auto open = fn.find('(');
  std::string inner(fn.substr(open + 1, fn.size() - open - 2));
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  for (char ch : inner) {
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == ',' && depth == 0) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  out.push_back(trim(cur));
  return out;
}

std::vector<TrackSize> tracks(std::string_view v) {
  std::vector<TrackSize> out;
  for (auto& t : split_ws(v)) {
    if (t.rfind("minmax(", 0) == 0) {
      auto a = args_of(t);
      out.push_back(TrackSize::minmax(breadth(a[0]), breadth(a[1])));
    } else if (t.rfind("fit-content(", 0) == 0) {
      auto a = args_of(t);
      const auto b = breadth(a[0]);
      out.push_back(b.kind == TrackBreadth::Kind::Percent ? TrackSize::fit_content_percent(b.value)
                                                          : TrackSize::fit_content_px(b.value));
    } else if (t.rfind("repeat(", 0) == 0) {
      auto a = args_of(t);
      const auto inner = tracks(a[1]);
      const auto r = flexgrid::repeat(static_cast<int>(number(a[0])), inner);
      out.insert(out.end(), r.begin(), r.end());
    } else {
      out.push_back(TrackSize::of(breadth(t)));
    }
  }
  return out;
}

GridLine grid_line(std::string_view v) {
  auto p = split_ws(v);
  if (p.empty() || p[0] == "auto") return GridLine::auto_();
  if (p[0] == "span") return GridLine::span(p.size() > 1 ? static_cast<int>(number(p[1])) : 1);
  return GridLine::line(static_cast<int>(number(p[0])));
}

flexgrid::GridPlacement placement(std::string_view v) {
  const auto slash = v.find('/');
  if (slash == std::string_view::npos) return {grid_line(trim(v)), GridLine::auto_()};
  return {grid_line(trim(v.substr(0, slash))), grid_line(trim(v.substr(slash + 1)))};
}

flexgrid::Overflow overflow(std::string_view v) {
  if (v == "hidden") return flexgrid::Overflow::Hidden;
  if (v == "scroll" || v == "auto") return flexgrid::Overflow::Scroll;
  if (v == "clip") return flexgrid::Overflow::Clip;
  return flexgrid::Overflow::Visible;
}

Style style_of(const json& css, const json& variant) {
  Style s;
  s.scrollbar_width = 15;
  s.box_sizing = variant.value("box-sizing", "border-box") == "content-box"
                     ? flexgrid::BoxSizing::ContentBox
                     : flexgrid::BoxSizing::BorderBox;
  for (auto& [key, value] : css.items()) {
    const std::string v = value.get<std::string>();
    const std::string& k = key;
    if (k == "display") {
      s.display = v == "grid" ? flexgrid::Display::Grid
                  : v == "none" ? flexgrid::Display::None
                                : flexgrid::Display::Flex;
    } else if (k == "position") {
      s.position = v == "absolute" ? flexgrid::Position::Absolute : flexgrid::Position::Relative;
    } else if (k == "box-sizing") {
      s.box_sizing = v == "content-box" ? flexgrid::BoxSizing::ContentBox : flexgrid::BoxSizing::BorderBox;
    } else if (k == "overflow") {
      auto p = split_ws(v);
      s.overflow = {overflow(p[0]), overflow(p.size() > 1 ? p[1] : p[0])};
    } else if (k == "overflow-x") {
      s.overflow.x = overflow(v);
    } else if (k == "overflow-y") {
      s.overflow.y = overflow(v);
    } else if (k == "width") {
      s.size.width = length_or_auto(v);
    } else if (k == "height") {
      s.size.height = length_or_auto(v);
    } else if (k == "min-width") {
      s.min_size.width = length_or_auto(v);
    } else if (k == "min-height") {
      s.min_size.height = length_or_auto(v);
    } else if (k == "max-width") {
      s.max_size.width = v == "none" ? Length::auto_() : length_or_auto(v);
    } else if (k == "max-height") {
      s.max_size.height = v == "none" ? Length::auto_() : length_or_auto(v);
    } else if (k == "aspect-ratio") {
      const auto slash = v.find('/');
      s.aspect_ratio = slash == std::string::npos
                           ? number(trim(v))
                           : number(trim(v.substr(0, slash))) / number(trim(v.substr(slash + 1)));
    } else if (k == "margin") {
      s.margin = four(v);
    } else if (k == "margin-left") {
      s.margin.left = length_or_auto(v);
    } else if (k == "margin-right") {
      s.margin.right = length_or_auto(v);
    } else if (k == "margin-top") {
      s.margin.top = length_or_auto(v);
    } else if (k == "margin-bottom") {
      s.margin.bottom = length_or_auto(v);
    } else if (k == "padding") {
      s.padding = four(v);
    } else if (k == "padding-left") {
      s.padding.left = length_or_auto(v);
    } else if (k == "padding-right") {
      s.padding.right = length_or_auto(v);
    } else if (k == "padding-top") {
      s.padding.top = length_or_auto(v);
    } else if (k == "padding-bottom") {
      s.padding.bottom = length_or_auto(v);
    } else if (k == "border") {
      const Length w = border_width(v);
      s.border = {w, w, w, w};
    } else if (k == "border-width") {
      s.border = four(v);
    } else if (k == "border-left" || k == "border-left-width") {
      s.border.left = border_width(v);
    } else if (k == "border-right" || k == "border-right-width") {
      s.border.right = border_width(v);
    } else if (k == "border-top" || k == "border-top-width") {
      s.border.top = border_width(v);
    } else if (k == "border-bottom" || k == "border-bottom-width") {
      s.border.bottom = border_width(v);
    } else if (k == "inset") {
      s.inset = four(v);
    } else if (k == "left") {
      s.inset.left = length_or_auto(v);
    } else if (k == "right") {
      s.inset.right = length_or_auto(v);
    } else if (k == "top") {
      s.inset.top = length_or_auto(v);
    } else if (k == "bottom") {
      s.inset.bottom = length_or_auto(v);
    } else if (k == "gap") {
      auto p = split_ws(v);
      s.gap.height = length_or_auto(p[0]);
      s.gap.width = length_or_auto(p.size() > 1 ? p[1] : p[0]);
    } else if (k == "row-gap") {
      s.gap.height = length_or_auto(v);
    } else if (k == "column-gap") {
      s.gap.width = length_or_auto(v);
    } else if (k == "flex-direction") {
      s.flex_direction = v.rfind("column", 0) == 0 ? flexgrid::FlexDirection::Column
                                                   : flexgrid::FlexDirection::Row;
    } else if (k == "flex-wrap") {
      s.flex_wrap = v == "nowrap" ? flexgrid::FlexWrap::NoWrap : flexgrid::FlexWrap::Wrap;
    } else if (k == "flex-flow") {
      for (auto& p : split_ws(v)) {
        if (p.rfind("column", 0) == 0) s.flex_direction = flexgrid::FlexDirection::Column;
        if (p.rfind("row", 0) == 0) s.flex_direction = flexgrid::FlexDirection::Row;
        if (p.rfind("wrap", 0) == 0) s.flex_wrap = flexgrid::FlexWrap::Wrap;
        if (p == "nowrap") s.flex_wrap = flexgrid::FlexWrap::NoWrap;
      }
    } else if (k == "flex-grow") {
      s.flex_grow = number(v);
    } else if (k == "flex-shrink") {
      s.flex_shrink = number(v);
    } else if (k == "flex-basis") {
      s.flex_basis = v == "content" ? Length::max_content() : length_or_auto(v);
    } else if (k == "flex") {
      auto p = split_ws(v);
      if (v == "none") {
        s.flex_grow = 0;
        s.flex_shrink = 0;
        s.flex_basis = Length::auto_();
      } else if (v == "auto") {
        s.flex_grow = 1;
        s.flex_shrink = 1;
        s.flex_basis = Length::auto_();
      } else {
        std::vector<float> nums;
        std::optional<Length> basis;
        for (auto& x : p) {
          if (!ends_with(x, "px") && !ends_with(x, "%") && x != "auto" && x != "content" &&
              nums.size() < 2) {
            nums.push_back(number(x));
          } else {
            basis = length_or_auto(x);
          }
        }
        s.flex_grow = nums.size() > 0 ? nums[0] : 1;
        s.flex_shrink = nums.size() > 1 ? nums[1] : 1;
        s.flex_basis = basis.value_or(Length::percent(0));
      }
    } else if (k == "align-items") {
      s.align_items = alignment(v);
    } else if (k == "align-self") {
      s.align_self = alignment(v);
    } else if (k == "align-content") {
      s.align_content = alignment(v);
    } else if (k == "justify-content") {
      s.justify_content = alignment(v);
    } else if (k == "justify-items") {
      s.justify_items = alignment(v);
    } else if (k == "justify-self") {
      s.justify_self = alignment(v);
    } else if (k == "grid-template-columns") {
      s.grid_template_columns = v == "none" ? std::vector<TrackSize>{} : tracks(v);
    } else if (k == "grid-template-rows") {
      s.grid_template_rows = v == "none" ? std::vector<TrackSize>{} : tracks(v);
    } else if (k == "grid-auto-columns") {
      s.grid_auto_columns = tracks(v);
    } else if (k == "grid-auto-rows") {
      s.grid_auto_rows = tracks(v);
    } else if (k == "grid-auto-flow") {
      const bool dense = v.find("dense") != std::string::npos;
      const bool column = v.find("column") != std::string::npos;
      s.grid_auto_flow = column ? (dense ? flexgrid::GridAutoFlow::ColumnDense : flexgrid::GridAutoFlow::Column)
                                : (dense ? flexgrid::GridAutoFlow::RowDense : flexgrid::GridAutoFlow::Row);
    } else if (k == "grid-row") {
      s.grid_row = placement(v);
    } else if (k == "grid-column") {
      s.grid_column = placement(v);
    } else if (k == "grid-row-start") {
      s.grid_row.start = grid_line(v);
    } else if (k == "grid-row-end") {
      s.grid_row.end = grid_line(v);
    } else if (k == "grid-column-start") {
      s.grid_column.start = grid_line(v);
    } else if (k == "grid-column-end") {
      s.grid_column.end = grid_line(v);
    }
  }
  return s;
}

// Ahem 10px: every glyph a 10px square, U+200B the only break opportunity.
flexgrid::Size<float> measure_ahem(const flexgrid::MeasureInput& in) {
  const auto* text = std::any_cast<std::string>(&in.payload);
  if (!text) return {0, 0};
  constexpr float kGlyph = 10;
  std::vector<std::size_t> words;
  const std::string zws = "\xE2\x80\x8B";
  std::size_t start = 0;
  for (;;) {
    const auto pos = text->find(zws, start);
    words.push_back((pos == std::string::npos ? text->size() : pos) - start);
    if (pos == std::string::npos) break;
    start = pos + zws.size();
  }
  std::size_t longest = 0, total = 0;
  for (auto w : words) {
    longest = std::max(longest, w);
    total += w;
  }
  const float min_w = static_cast<float>(longest) * kGlyph;
  const float max_w = static_cast<float>(total) * kGlyph;
  const auto& known = in.known_dimensions;
  if (known.width && known.height) return {*known.width, *known.height};
  float width;
  if (known.width) {
    width = *known.width;
  } else {
    switch (in.available_space.width.kind) {
      case AvailableSpace::Kind::MinContent:
        width = min_w;
        break;
      case AvailableSpace::Kind::MaxContent:
        width = max_w;
        break;
      default:
        width = std::max(std::min(in.available_space.width.value, max_w), min_w);
    }
  }
  if (known.height) return {width, *known.height};
  const auto per_line = static_cast<std::size_t>(std::floor(width / kGlyph));
  std::size_t lines = 1, current = 0;
  for (auto w : words) {
    if (current + w > per_line) {
      if (current > 0) ++lines;
      current = w;
    } else {
      current += w;
    }
  }
  return {width, static_cast<float>(lines) * kGlyph};
}

NodeId build(flexgrid::Tree& tree, const json& element, const json& variant) {
  Style s = style_of(element["style"], variant);
  std::vector<NodeId> kids;
  for (const auto& c : element["children"]) kids.push_back(build(tree, c, variant));
  const auto& text = element["text"];
  if (kids.empty() && text.is_string()) return tree.new_leaf(std::move(s), text.get<std::string>());
  return tree.new_node(std::move(s), kids);
}

struct Mismatch {
  std::string path, detail;
};

void compare(const flexgrid::Tree& tree, NodeId node, const json& want, bool rounded,
             const std::string& path, std::vector<Mismatch>& out, bool is_root_of_wrapper) {
  const auto& l = rounded ? tree.layout(node) : tree.unrounded_layout(node);
  const float got[4] = {l.location.x, l.location.y, l.size.width, l.size.height};
  const char* names[4] = {"x", "y", "width", "height"};
  for (int i = 0; i < 4; ++i) {
    if (is_root_of_wrapper && i < 2) continue;
    const double w = want[names[i]].get<double>();
    // Unrounded browser values are in 1/64px steps, each step rounded.
    const bool ok = rounded ? got[i] == static_cast<float>(w) : std::abs(got[i] - w) < 0.05;
    if (!ok) {
      std::ostringstream os;
      os << names[i] << " got " << got[i] << " want " << w;
      out.push_back({path, os.str()});
    }
  }
  // Scroll ranges (how far the content reaches past the padding box) are
  // checked only on request: overflowing text inside a leaf is not reported
  // by the measure callback, so those records differ.
  if (rounded && want.contains("scroll_width") && std::getenv("LAYOUT_SCROLL")) {
    const float client_w = l.size.width - l.border.left - l.border.right - l.scrollbar_size.width;
    const float client_h = l.size.height - l.border.top - l.border.bottom - l.scrollbar_size.height;
    const float sw = std::max(0.0f, l.content_size.width - l.border.left - client_w);
    const float sh = std::max(0.0f, l.content_size.height - l.border.top - client_h);
    if (sw != want["scroll_width"].get<float>() || sh != want["scroll_height"].get<float>()) {
      std::ostringstream os;
      os << "scroll got " << sw << "," << sh << " want " << want["scroll_width"] << "," << want["scroll_height"];
      out.push_back({path, os.str()});
    }
  }
  const auto kids = tree.children(node);
  const auto& wk = want["children"];
  if (kids.size() != wk.size()) {
    out.push_back({path, "child count"});
    return;
  }
  for (std::size_t i = 0; i < kids.size(); ++i) {
    compare(tree, kids[i], wk[i], rounded, path + "/" + std::to_string(i), out, false);
  }
}

std::optional<std::filesystem::path> fixtures_path() {
  if (const char* env = std::getenv("LAYOUT_FIXTURES")) return std::filesystem::path(env);
  std::filesystem::path p = std::filesystem::path(TSR_SHARED_DIR) / "layout-fixtures" / "public.jsonl";
  if (std::filesystem::exists(p)) return p;
  return std::nullopt;
}

std::set<std::string> known_failures() {
  std::set<std::string> names;
  std::ifstream in(std::filesystem::path(TSR_SOURCE_DIR) / "platform/layout/tests/known_failures.txt");
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (!line.empty() && line[0] != '#') names.insert(line);
  }
  return names;
}

// Lays one record out; returns the mismatches.
std::vector<Mismatch> run_record(const json& r) {
  flexgrid::Tree tree;
  tree.set_measure(measure_ahem);
  const json& variant = r["variant"];
  const NodeId root = build(tree, r["root"], variant);
  const bool rounded = r.value("rounded", true);
  tree.set_rounding(rounded);
  const auto& vp = r["viewport"];
  std::vector<Mismatch> out;
  if (vp["width"] == "max-content") {
    tree.compute_layout(root, {AvailableSpace::max_content(), AvailableSpace::max_content()});
    compare(tree, root, r["expected"], rounded, "root", out, false);
  } else {
    Style wrapper;
    wrapper.size.width = length_or_auto(vp["width"].get<std::string>());
    wrapper.align_items = Alignment{Align::Start, false};
    wrapper.justify_content = Alignment{Align::Start, false};
    const NodeId w = tree.new_node(wrapper, {root});
    tree.compute_layout(w, {AvailableSpace::max_content(), AvailableSpace::max_content()});
    compare(tree, root, r["expected"], rounded, "root", out, false);
  }
  return out;
}

TEST(Conformance, PublicFixtures) {
  const auto path = fixtures_path();
  if (!path || !std::filesystem::exists(*path)) {
    if (std::getenv("CI")) FAIL() << "layout fixtures not found";
    GTEST_SKIP() << "layout fixtures not found";
  }
  std::ifstream in(*path);
  ASSERT_TRUE(in) << *path;
  const char* filter = std::getenv("LAYOUT_FILTER");
  const auto known = std::getenv("LAYOUT_REPORT_ALL") ? std::set<std::string>{} : known_failures();
  std::set<std::string> seen;
  int pass = 0, fail = 0, skip = 0, known_fail = 0, reported = 0;
  std::vector<std::string> fixed;
  std::string line;
  while (std::getline(in, line)) {
    json r = json::parse(line, nullptr, false);
    ASSERT_FALSE(r.is_discarded());
    const std::string name = r["name"].get<std::string>();
    if (filter && name.find(filter) == std::string::npos) continue;
    bool skipped = false;
    for (const auto& f : r["features"]) skipped = skipped || kSkippedTags.contains(f.get<std::string>());
    if (skipped) {
      ++skip;
      continue;
    }
    seen.insert(name);
    const auto mismatches = run_record(r);
    const bool is_known = known.contains(name);
    if (mismatches.empty()) {
      ++pass;
      if (is_known) fixed.push_back(name);
      continue;
    }
    ++fail;
    if (is_known) {
      ++known_fail;
      if (!filter) continue;
    }
    if (reported < 20 || filter) {
      ++reported;
      std::ostringstream os;
      os << name << ":";
      for (std::size_t i = 0; i < mismatches.size() && i < 6; ++i) {
        os << " [" << mismatches[i].path << " " << mismatches[i].detail << "]";
      }
      ADD_FAILURE() << os.str();
    } else {
      ADD_FAILURE() << name;
    }
  }
  for (const auto& n : fixed) ADD_FAILURE() << n << " passes now: remove it from known_failures.txt";
  if (!filter) {
    for (const auto& n : known) {
      if (!seen.contains(n)) ADD_FAILURE() << n << " in known_failures.txt is not a checked record";
    }
  }
  std::printf("layout conformance: %d passed, %d failed (%d known), %d skipped\n", pass, fail,
              known_fail, skip);
}

}  // namespace
