#include "tsr_svg/animation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace tsr_svg::animation {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<double> decimal(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::vector<std::string_view> split(std::string_view s, char at) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t cut = s.find(at, start);
    if (cut == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, cut - start));
    start = cut + 1;
  }
}

bool is_color_attribute(std::string_view name) {
  return name == "fill" || name == "color" || name == "stroke" || name == "stop-color";
}

constexpr std::string_view kNumeric[] = {"x",       "y",           "r",           "x1",           "y1",
                                         "x2",      "y2",          "cx",          "cy",           "rx",
                                         "ry",      "opacity",     "fill-opacity", "stop-opacity", "stroke-width",
                                         "stroke-opacity", "stroke-dashoffset"};

bool numeric_attribute(std::string_view name) {
  return std::find(std::begin(kNumeric), std::end(kNumeric), name) != std::end(kNumeric);
}

// The start value of an `animate` whose target lacks the attribute.
std::optional<std::string_view> default_value(std::string_view name) {
  for (std::string_view zero : {"x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "stroke-dashoffset"})
    if (name == zero) return "0";
  for (std::string_view black : {"fill", "color", "stop-color"})
    if (name == black) return "black";
  for (std::string_view one : {"opacity", "fill-opacity", "stop-opacity", "stroke-opacity", "stroke-width"})
    if (name == one) return "1";
  return std::nullopt;
}

std::optional<std::vector<double>> read_value(std::string_view text, bool colour) {
  if (colour) return color(text);
  return numbers(text);
}

// The shortest text that reads back to the same value, never with an
// exponent.
std::string number_text(double v) {
  if (v == 0) v = 0;  // no "-0"
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

double fraction(double v) { return v - std::floor(v); }

}  // namespace

std::optional<std::vector<double>> numbers(std::string_view text) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (space(text[i]) || text[i] == ',')) ++i;
    if (i >= text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !space(text[end]) && text[end] != ',') ++end;
    const auto v = decimal(text.substr(i, end - i));
    if (!v || std::abs(*v) > 1.0e9) return std::nullopt;
    out.push_back(*v);
    i = end;
  }
  return out;
}

std::optional<double> seconds(std::string_view text) {
  std::string_view t = trim(text);
  double unit = 1.0;
  if (t.ends_with("ms")) {
    unit = 0.001;
    t.remove_suffix(2);
  } else if (t.ends_with("min")) {
    unit = 60.0;
    t.remove_suffix(3);
  } else if (t.ends_with("s")) {
    t.remove_suffix(1);
  }
  const auto v = decimal(t);
  if (!v) return std::nullopt;
  const double out = *v * unit;
  if (!(out >= 0.0 && out <= 86400.0)) return std::nullopt;
  return out;
}

std::optional<Track> Track::read(const Document& document, std::size_t index) {
  const Element& element = document.elements[index];
  const bool transform = element.local == "animateTransform";
  if (element.local != "animate" && !transform) return std::nullopt;
  const auto attr = [&](std::string_view name) -> std::optional<std::string_view> {
    if (const auto* a = element.attribute(name)) return std::string_view(a->value);
    return std::nullopt;
  };
  Track track;
  if (transform) {
    const auto type = attr("type");
    if (!type) return std::nullopt;
    track.transform_type = std::string(*type);
  }
  if (const auto additive = attr("additive"); additive && *additive != "replace") return std::nullopt;
  if (const auto accumulate = attr("accumulate"); accumulate && *accumulate != "none") return std::nullopt;

  std::optional<std::size_t> target;
  const Attribute* href = element.attribute("href");
  if (href == nullptr) href = element.attribute("href", kXlinkNamespace);
  if (href != nullptr) {
    if (!href->value.starts_with("#")) return std::nullopt;
    const std::string_view id = std::string_view(href->value).substr(1);
    for (std::size_t k = 0; k < document.elements.size(); ++k)
      if (const auto* a = document.elements[k].attribute("id"); a != nullptr && a->value == id) {
        target = k;
        break;
      }
  } else {
    target = element.parent;
  }
  if (!target) return std::nullopt;
  const Element& target_element = document.elements[*target];

  const auto name = attr("attributeName");
  if (!name) return std::nullopt;
  track.attribute = std::string(*name);
  track.color = is_color_attribute(*name);

  // The component counts each kind of value may have.
  std::vector<std::size_t> counts;
  if (transform) {
    const std::string& type = *track.transform_type;
    if (*name != "transform") return std::nullopt;
    if (type == "translate" || type == "scale") counts = {1, 2};
    else if (type == "rotate") counts = {1, 3};
    else if (type == "skewX" || type == "skewY") counts = {1};
    else return std::nullopt;
  } else if (numeric_attribute(*name) || ((*name == "width" || *name == "height") && *target != 0)) {
    counts = {1};
  } else if (track.color) {
    counts = {4};
  } else {
    return std::nullopt;
  }

  if (const auto* own = target_element.attribute(*name)) {
    track.range = {own->begin, own->end};
  } else {
    std::size_t at = target_element.tag_begin + 1;
    const std::string_view source = document.source;
    while (at < target_element.tag_end && !space(source[at]) && source[at] != '/' && source[at] != '>') ++at;
    track.range = {at, at};
  }

  if (const auto values = attr("values")) {
    for (const auto piece : split(*values, ';')) {
      auto v = read_value(piece, track.color);
      if (!v || v->empty()) return std::nullopt;
      track.values.push_back(std::move(*v));
    }
    if (track.values.size() < 2 || track.values.size() > kMaxValues) return std::nullopt;
  } else {
    const auto from = attr("from");
    std::optional<std::string_view> start = from;
    if (!start && !transform) {
      if (const auto* own = target_element.attribute(*name)) start = std::string_view(own->value);
      else start = default_value(*name);
    }
    if (!start) return std::nullopt;
    auto first = read_value(*start, track.color);
    if (!first) return std::nullopt;
    if (const auto to = attr("to")) {
      auto last = read_value(*to, track.color);
      if (!last) return std::nullopt;
      track.values = {std::move(*first), std::move(*last)};
    } else {
      const auto by = attr("by");
      if (!by || track.color || !from) return std::nullopt;
      const auto step = numbers(*by);
      if (!step || step->size() != first->size()) return std::nullopt;
      std::vector<double> last = *first;
      for (std::size_t k = 0; k < last.size(); ++k) last[k] += (*step)[k];
      track.values = {std::move(*first), std::move(last)};
    }
  }
  const std::size_t n = track.values.size();
  const std::size_t components = track.values.front().size();
  if (std::find(counts.begin(), counts.end(), components) == counts.end()) return std::nullopt;
  if (std::any_of(track.values.begin(), track.values.end(),
                  [&](const std::vector<double>& v) { return v.size() != components; }))
    return std::nullopt;

  bool spline = false;
  if (const auto mode = attr("calcMode")) {
    if (*mode == "discrete") track.discrete = true;
    else if (*mode == "spline") spline = true;
    else if (*mode != "linear") return std::nullopt;
  }

  if (const auto times = attr("keyTimes")) {
    for (const auto piece : split(*times, ';')) {
      const auto v = decimal(trim(piece));
      if (!v) return std::nullopt;
      track.key_times.push_back(*v);
    }
    if (track.key_times.size() != n || track.key_times.front() != 0.0) return std::nullopt;
    if (std::any_of(track.key_times.begin(), track.key_times.end(), [](double t) { return t < 0 || t > 1; }))
      return std::nullopt;
    if (!track.discrete && track.key_times.back() != 1.0) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k)
      if (!(track.key_times[k] > track.key_times[k - 1])) return std::nullopt;
  } else {
    const double steps = track.discrete ? static_cast<double>(n) : static_cast<double>(n - 1);
    for (std::size_t k = 0; k < n; ++k) track.key_times.push_back(static_cast<double>(k) / steps);
  }

  if (spline) {
    const auto splines = attr("keySplines");
    if (!splines) return std::nullopt;
    for (const auto piece : split(*splines, ';')) {
      const auto v = numbers(piece);
      if (!v || v->size() != 4) return std::nullopt;
      if (std::any_of(v->begin(), v->end(), [](double c) { return c < 0 || c > 1; })) return std::nullopt;
      track.key_splines.push_back(tsr_model::anim::Easing::cubic_bezier(
          static_cast<float>((*v)[0]), static_cast<float>((*v)[1]), static_cast<float>((*v)[2]),
          static_cast<float>((*v)[3])));
    }
    if (track.key_splines.size() + 1 != n) return std::nullopt;
  }

  const auto begin = seconds(attr("begin").value_or("0"));
  if (!begin) return std::nullopt;
  track.begin = *begin;
  const auto dur_text = attr("dur");
  if (!dur_text) return std::nullopt;
  const auto dur = seconds(*dur_text);
  if (!dur || !(*dur > 0)) return std::nullopt;
  track.dur = *dur;

  if (const auto repeat = attr("repeatCount")) {
    if (*repeat == "indefinite") {
      track.repeat_count = std::numeric_limits<double>::infinity();
    } else {
      double v = 0;
      const auto [end, ec] = std::from_chars(repeat->data(), repeat->data() + repeat->size(), v);
      if (ec != std::errc() || end != repeat->data() + repeat->size() || !(v > 0) || v > 10000) return std::nullopt;
      track.repeat_count = v;
    }
  }
  track.freeze = attr("fill") == std::optional<std::string_view>("freeze");
  return track;
}

std::vector<double> Track::value(double progress) const {
  const std::size_t n = values.size();
  std::size_t at = 0;
  for (const double t : key_times)
    if (t <= progress) ++at;
  const std::size_t i = at == 0 ? 0 : at - 1;
  std::vector<double> out = values[i];
  if (discrete || i + 1 >= n) return out;
  double u = (progress - key_times[i]) / (key_times[i + 1] - key_times[i]);
  if (i < key_splines.size())
    u = tsr_model::anim::Easing::eval(key_splines[i], static_cast<float>(u));
  for (std::size_t k = 0; k < out.size(); ++k) out[k] += (values[i + 1][k] - values[i][k]) * u;
  return out;
}

std::optional<Animation> Animation::read(std::string_view source) {
  const auto document = checked_xml(source);
  if (!document) return std::nullopt;
  return from_xml(*document);
}

std::optional<Animation> Animation::from_xml(const Document& document) {
  Animation animation;
  std::size_t candidates = 0;
  for (std::size_t k = 0; k < document.elements.size() && candidates < kMaxAnimationElements; ++k) {
    const auto& local = document.elements[k].local;
    if (local != "animate" && local != "animateTransform") continue;
    ++candidates;
    if (auto track = Track::read(document, k)) animation.tracks.push_back(std::move(*track));
  }
  for (const auto& track : animation.tracks) {
    const double repetitions = std::isinf(track.repeat_count) ? 1.0 : track.repeat_count;
    animation.duration = std::max(animation.duration, track.end(repetitions));
  }
  if (!(animation.duration > 0)) return std::nullopt;
  const auto still = tree(document, false);
  if (!still) return std::nullopt;
  animation.picture_size = {still->width(), still->height()};
  animation.source = std::string(document.source);
  return animation;
}

double Animation::sample(bool once, double t) const {
  const double d = duration;
  if (once && t >= d) return d;
  if (!once) {
    t = std::fmod(t, d);
    if (t < 0) t += std::abs(d);
  }
  return std::floor(t * 30.0) / 30.0;
}

std::string Animation::frame_source(bool once, double t) const {
  // Start offset -> (end offset, attribute name -> text).
  std::map<std::size_t, std::pair<std::size_t, std::map<std::string, std::string>>> edits;
  for (const auto& track : tracks) {
    if (t < track.begin) continue;
    double r = track.repeat_count;
    if (once && std::isinf(r)) r = 1.0;
    const double active_end = track.begin + r * track.dur;
    double p = 0;
    if (t < active_end) {
      p = fraction((t - track.begin) / track.dur);
    } else {
      if (!once && !track.freeze) continue;
      p = fraction(r);
      if (p == 0) p = 1.0;
    }
    const std::vector<double> value = track.value(p);
    std::string text;
    if (track.color) {
      if (value.size() != 4) continue;
      text = "#";
      for (const double c : value)
      {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(std::clamp(std::round(c), 0.0, 255.0)));
        text += pair;
      }
    } else {
      std::string joined;
      for (const double c : value) {
        if (!joined.empty()) joined += ' ';
        joined += number_text(c);
      }
      text = track.transform_type ? *track.transform_type + "(" + joined + ")" : joined;
    }
    auto& entry = edits.try_emplace(track.range.first, track.range.second, std::map<std::string, std::string>{})
                      .first->second;
    entry.second.insert_or_assign(track.attribute, std::move(text));
  }
  std::string out;
  out.reserve(source.size() + 64);
  std::size_t copied = 0;
  for (const auto& [start, entry] : edits) {
    if (start < copied) continue;  // overlapping ranges cannot come from one document
    out.append(source, copied, start - copied);
    for (const auto& [name, text] : entry.second) out += " " + name + "=\"" + text + "\"";
    copied = entry.first;
  }
  out.append(source, copied, std::string::npos);
  return out;
}

std::optional<Tree> Animation::frame(bool once, double t) const {
  const std::string text = frame_source(once, t);
  const auto document = xml(text);
  if (!document) return std::nullopt;
  auto built = tree(*document, false);
  if (!built) return std::nullopt;
  return std::move(*built);
}

std::optional<Picture> Animation::render(bool once, double t, float scale) const {
  const auto built = frame(once, t);
  if (!built) return std::nullopt;
  auto picture = pixels(*built, scale);
  if (!picture) return std::nullopt;
  return std::move(*picture);
}

}  // namespace tsr_svg::animation
