// The one line a folded inspector section shows: what is set inside it,
// read from the document each time the form's values are filled.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "tessarine/inspector.hpp"
#include "tessarine/issues.hpp"
#include "tsr_deck/backgrounds.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_model/titlecase.hpp"

namespace tessarine::inspector {

namespace {

using tsr_design::form::spec::format_num;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Items = std::vector<std::string>;

// The most characters fit_summary puts on a line, with separators and the ellipsis counted in.
constexpr std::size_t kBudget = 28;
// Three characters but four bytes, as the dot takes two in UTF-8. Lengths are therefore counted
// with `chars` and not with size().
constexpr std::string_view kDot = " \u00b7 ";

// Counts the bytes that do not continue a character, meaning those whose top two bits are not 10.
// "é" is the bytes C3 A9 and counts as 1.
std::size_t chars(std::string_view text) {
  std::size_t n = 0;
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The first `count` characters of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0, seen = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte of the first character not wanted, so a character is never cut in
      // half: two characters of "aéb" give three bytes. A shorter text comes back whole.
      if (seen == count) break;
      ++seen;
    }
  }
  return std::string(text.substr(0, i));
}

// Sets no limit on length, unlike fit_summary, so every item is kept.
std::string join(const Items& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += kDot;
    out += item;
  }
  return out;
}

std::string replaced(std::string text, char from) {
  for (char& c : text)
    if (c == from) c = ' ';
  return text;
}

// Spaces for the separator, then only the first character raised.
std::string spaced_title(std::string text, char from) { return tsr_model::titlecase(replaced(std::move(text), from)); }

// `one` is the whole phrase, number included, while `many` is only the noun: 1 gives "1 build" and
// 4 gives "4 builds".
std::string count_text(std::size_t n, std::string_view zero, std::string_view one, std::string_view many) {
  if (n == 0) return std::string(zero);
  if (n == 1) return std::string(one);
  return std::to_string(n) + " " + std::string(many);
}

// A single-precision number through its shortest decimal form, so that
// 0.45 rounds as written rather than as stored.
double widened(float value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  // The directly widened value stands if the conversion fails. Otherwise 0.45F, which widens to
  // about 0.44999999, comes back as 0.45 and no longer falls below the halfway point when rounded
  // to one decimal.
  double out = value;
  if (ec == std::errc()) std::from_chars(buf, end, out);
  return out;
}

// Reads the settings of a single target. It holds a reference to the props, so it must not outlive
// them.
struct Subject {
  const tsr_model::props::Props& props;
  Target target;

  std::optional<PropValue> get(std::string_view key) const { return props.get(target, key); }
  bool set(std::string_view key) const { return get(key).has_value(); }
  // Unset and not a boolean both count as off.
  bool on(std::string_view key) const {
    const auto v = get(key);
    return v && v->as_bool().value_or(false);
  }
  // A value that is no number, or is infinite or NaN, is treated as unset, so callers can format
  // the result without checking it.
  std::optional<double> number(std::string_view key) const {
    const auto v = get(key);
    if (!v) return std::nullopt;
    const auto n = v->as_f64();
    return n && std::isfinite(*n) ? n : std::nullopt;
  }
  // An unset key gives an empty string, so callers cannot tell it from a value that displays as
  // nothing; where that matters they use `set` or `get`.
  std::string text(std::string_view key) const {
    const auto v = get(key);
    return v ? v->display() : std::string();
  }
};

// Goes through the resolver with the slide's "slide" kind, where Subject asks the props for the
// target alone. It is used for slide settings whose effective value should show.
std::string effective_text(const tsr_model::props::Props& props, std::uint64_t slide, std::string_view key) {
  const auto e = tsr_model::resolve::effective(props, Target::slide(slide), key, "slide");
  return e.value ? e.value->display() : std::string();
}

std::string mask_rule(const tsr_document_session::SessionState& state, const Subject& s, std::uint64_t id) {
  std::string name = s.text("mask");
  // A blank or unset name falls back to the mask the session reports for this id. If that is
  // "none" too, the section shows no line.
  if (name.find_first_not_of(" \t\r\n") == std::string::npos) name = state.mask_id(id);
  if (name == "none") return {};
  // The name comes first, so it is the last to be dropped. "soft-edge" with feather 12 gives "Soft
  // edge · feather 12", 22 characters; "inverted" would make it 33 and is left out.
  Items items{spaced_title(name, '-')};
  if (const auto f = s.number("mask.feather"); f && *f > 0) items.push_back("feather " + format_num(0, *f));
  if (s.on("mask.invert")) items.emplace_back("inverted");
  return fit_summary(std::move(items));
}

std::string anim_text(const tsr_model::anim::Anim& anim) {
  return tsr_model::catalog::effect_title(anim.effect) + std::string(kDot) + format_num(1, widened(anim.duration)) +
         " s";
}

std::string dash_label(std::string_view preset) {
  if (preset == "dashed") return "Dashed";
  if (preset == "dotted") return "Dotted";
  if (preset == "dash-dot") return "Dash-Dot";
  if (preset == "long-dash") return "Long Dash";
  return "Dashed";  // a pattern of no known preset
}

std::string slide_rule(const tsr_inspector_ui::InspectorHost& host, std::string_view id) {
  const auto& state = host.session();
  const auto* slide = state.current_slide();
  // Without a current slide every slide section stays blank.
  if (!slide) return {};
  const Subject s{state.props, Target::slide(slide->key)};
  if (id == "sl-layout") {
    const std::string a = effective_text(state.props, slide->key, "alignment");
    return a.empty() ? a : spaced_title(a, '_');
  }
  if (id == "sl-layout-spacing") {
    Items items;
    if (s.on("distribute")) items.emplace_back("Distributed");
    // A positive inset gets a plus sign and a negative one brings its own minus: 12 reads "Top
    // +12", -4 reads "Top -4" and 0 reads "Top 0".
    for (const auto& [key, label] : {std::pair{"inset-top", "Top"}, std::pair{"inset-bottom", "Bottom"}})
      if (const auto n = s.number(key)) items.push_back(std::string(label) + " " + (*n > 0 ? "+" : "") + format_num(0, *n));
    return fit_summary(std::move(items));
  }
  if (id == "sl-header") {
    Items labels;
    for (const auto& [key, label] : {std::pair{"header-left", "Top left"}, std::pair{"header-right", "Top right"},
                                     std::pair{"footer-left", "Bottom left"}, std::pair{"footer-right", "Bottom right"}})
      if (!s.text(key).empty()) labels.emplace_back(label);
    // Three labels cannot fit the line, so they become a count such as "3 positions". This happens
    // before the footer note is added, so the note is not counted as a position.
    if (labels.size() >= 3) labels = {std::to_string(labels.size()) + " positions"};
    if (s.set("number")) labels.emplace_back("Footer hidden");
    return fit_summary(std::move(labels));
  }
  if (id == "sl-background") {
    const std::string text = effective_text(state.props, slide->key, "background-animation");
    const auto pieces = tsr_deck::background::names(text);
    // With no animation the background image is named, and failing that the slide's own colour.
    if (pieces.empty()) {
      if (s.set("background_image")) return "Image";
      std::string color = s.text("background");
      // Drops the leading #, so "#1a2b3c" becomes "1A2B3C". An unset colour finds no such
      // character, and the erase then leaves an empty string.
      color.erase(0, color.find_first_not_of('#'));
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which a plain char may hold.
      for (char& c : color) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return color;
    }
    if (pieces.size() == 1) {
      // A name without a known background is shown as it was written.
      if (const auto* b = tsr_deck::background::background(text)) return std::string(b->label);
      return text;
    }
    return std::to_string(pieces.size()) + " animations";
  }
  if (id == "sl-surface") {
    const auto v = s.get("z-reflection");
    const auto flag = v ? v->as_bool() : std::nullopt;
    // Three outcomes: unset or not a boolean shows nothing, an explicit false shows "Off", and
    // true names the reflection with its mode if it has one.
    if (!flag) return {};
    if (!*flag) return "Off";
    const std::string mode = s.text("z-reflection.mode");
    return mode.empty() ? std::string("Reflection") : "Reflection" + std::string(kDot) + tsr_model::titlecase(mode);
  }
  if (id == "sl-transition") {
    const std::string t = effective_text(state.props, slide->key, "transition");
    if (t.empty() || t == "none") return "None";
    // The duration shown when none resolves, or when the resolved one is not a finite number.
    double seconds = 0.6;
    const auto e = tsr_model::resolve::effective(state.props, s.target, "transition.duration", "slide");
    if (e.value)
      if (const auto n = e.value->as_f64(); n && std::isfinite(*n)) seconds = *n;
    return tsr_model::catalog::effect_title(t) + std::string(kDot) + format_num(1, seconds) + " s";
  }
  if (id == "sl-playback") {
    // The order is the priority: fit_summary takes items from the front and drops those that no
    // longer fit.
    Items items;
    if (const auto n = s.number("auto-advance")) items.push_back("Auto " + format_num(1, *n) + " s");
    if (s.on("skip")) items.emplace_back("Skipped");
    if (s.on("flat")) items.emplace_back("Flat");
    if (const auto n = s.number("camera-fov")) items.push_back("FOV " + format_num(0, *n) + "\u00b0");
    return fit_summary(std::move(items));
  }
  if (id == "sl-builds")
    return count_text(tsr_inspector_ui::definitions::build_rows(host).size(), "None", "1 build", "builds");
  if (id == "sl-layers") return count_text(state.slide_elements().size(), "None", "1 element", "elements");
  if (id == "notes") {
    const std::string all = s.text("notes");
    std::string_view rest = all;
    // Looks for the first line that holds more than white space. For "  \nHello" the first pass
    // finds only blanks and the second returns "Hello".
    for (;;) {
      const auto nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      // A carriage return is removed only where a newline ended the line, so that it does not
      // become part of the shown text.
      if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      // The limit here is 60 characters and not kBudget, and a cut line gets no ellipsis.
      if (line.find_first_not_of(" \t\r\f\v") != std::string_view::npos) return first_chars(line, 60);
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    return "None";
  }
  return {};
}

std::string group_rule(const tsr_document_session::SessionState& state, std::string_view id) {
  // Group sections follow the active group and stay blank without one.
  const auto group = state.active_group();
  if (!group) return {};
  const Subject s{state.props, Target::element(*group)};
  if (id == "gr-layout") {
    const std::string layout = s.text("layout");
    if (layout.empty()) return {};
    // The layout leads and the numbers follow: "Grid · gap 16 · 3 columns" takes 25 characters and
    // fits whole.
    Items items{tsr_model::titlecase(layout)};
    if (const auto n = s.number("gap")) items.push_back("gap " + format_num(0, *n));
    if (const auto n = s.number("grid-columns")) items.push_back(format_num(0, *n) + " columns");
    return fit_summary(std::move(items));
  }
  if (id == "gr-group") {
    Items items;
    if (const auto n = s.number("opacity")) items.push_back(format_num(0, *n) + " %");
    // "normal" is treated like no blend at all.
    if (const std::string blend = s.text("blend"); !blend.empty() && blend != "normal")
      items.push_back(tsr_model::titlecase(blend));
    if (s.set("backdrop-blur")) items.emplace_back("Backdrop");
    if (tsr_model::groups::scene_enabled(state.props, *group)) items.emplace_back("Shared scene");
    return fit_summary(std::move(items));
  }
  if (id == "gr-size") {
    Items items;
    // Either coordinate is enough, and its value is not shown.
    if (s.set("x") || s.set("y")) items.emplace_back("Moved");
    if (auto size = size_text(s.get("width"), s.get("height"))) items.push_back(std::move(*size));
    return fit_summary(std::move(items));
  }
  if (id == "gr-mask") return mask_rule(state, s, *group);
  return {};
}

std::string element_rule(const tsr_inspector_ui::InspectorHost& host, std::string_view id) {
  const auto& state = host.session();
  const auto* element = state.current_element();
  if (!element) return {};
  const Subject s{state.props, Target::element(element->id)};
  if (id == "el-layout") {
    Items items;
    // Free placement takes precedence, so a free element with its own x or y still reads "Free"
    // and not "Moved".
    if (tsr_model::arrange::is_free(state.props, element->id))
      items.emplace_back("Free");
    else if (s.set("x") || s.set("y"))
      items.emplace_back("Moved");
    if (auto size = size_text(s.get("width"), s.get("height"))) items.push_back(std::move(*size));
    return fit_summary(std::move(items));
  }
  if (id == "el-arrange") {
    // Behind and In front exclude each other, so the longest line is "Locked · In front" with 17
    // characters. That is why `join` can be used without a limit.
    Items items;
    if (tsr_model::arrange::is_locked(state.props, element->id)) items.emplace_back("Locked");
    const auto z = tsr_model::arrange::z_of(state.props, element->id);
    if (z < 0) items.emplace_back("Behind");
    if (z > 0) items.emplace_back("In front");
    return join(items);
  }
  if (id == "el-appearance") {
    Items items;
    if (const auto n = s.number("opacity")) items.push_back("Opacity " + format_num(0, *n) + " %");
    if (const std::string blend = s.text("blend"); !blend.empty() && blend != "normal")
      items.push_back(tsr_model::titlecase(blend));
    if (s.set("fill.kind")) items.emplace_back("Fill");
    if (s.set("rounded")) items.emplace_back("Corners");
    for (const auto& [group, label] : {std::pair{"border", "Border"}, std::pair{"outline", "Outline"},
                                       std::pair{"text-shadow", "Text shadow"}, std::pair{"box-shadow", "Box shadow"}})
      if (tsr_inspector_ui::appearance::enabled(state, element->id, group)) items.emplace_back(label);
    if (tsr_model::effects::make_3d_enabled(state.props, element->id)) items.emplace_back("Make 3D");
    if (state.mask_id(element->id) != "none") items.emplace_back("Mask");
    // All the items are listed whatever their length, and "Default" stands for an element on which
    // none of them is set.
    return items.empty() ? std::string("Default") : join(items);
  }
  if (id == "el-text") {
    // The font is put in even when unset. fit_summary passes over a leading empty item, and the
    // next one then starts the line with no separator.
    Items items{s.text("font")};
    // A size of 100 is left out; another size is shown as a percentage.
    if (const auto n = s.number("size"); n && std::abs(*n - 100) > 2.220446049250313e-16)
      items.push_back(format_num(0, *n) + " %");
    if (s.set("weight")) items.push_back(weight_title(s.text("weight")));
    for (const auto& [key, label] : {std::pair{"bold", "Bold"}, std::pair{"italic", "Italic"},
                                     std::pair{"underline", "Underline"}, std::pair{"strikethrough", "Struck"}})
      if (s.on(key)) items.emplace_back(label);
    if (const std::string c = s.text("case"); !c.empty()) items.push_back(tsr_model::titlecase(c));
    return fit_summary(std::move(items));
  }
  if (id == "el-shape") {
    std::string shape = s.text("shape");
    // The element's own shape fills in when the property is empty.
    if (shape.empty()) shape = element->shape.value_or("");
    Items items;
    if (!shape.empty()) items.push_back(spaced_title(shape, '-'));
    if (const auto n = s.number("corner-radius")) items.push_back("radius " + format_num(0, *n));
    // A solid line is not mentioned. A pattern that matches no preset still reads "Dashed",
    // through the last case of dash_label.
    if (const auto dash = s.get("stroke-dasharray")) {
      const std::string text = dash->display();
      const auto preset = tsr_inspector_ui::structured::dash_preset(text);
      if (preset != "solid") items.push_back(dash_label(preset));
    }
    return fit_summary(std::move(items));
  }
  if (id == "el-chart") {
    Items items;
    for (const auto key : {"type", "palette"})
      if (const std::string t = s.text(key); !t.empty()) items.push_back(tsr_model::titlecase(t));
    if (s.on("stacked")) items.emplace_back("Stacked");
    if (s.on("smooth")) items.emplace_back("Smooth");
    return fit_summary(std::move(items));
  }
  if (id == "el-picture") {
    Items items;
    if (const std::string fit = s.text("fit"); !fit.empty()) items.push_back(tsr_model::titlecase(fit));
    if (tsr_model::framing::has_crop(state.props, element->id)) items.emplace_back("Cropped");
    return fit_summary(std::move(items));
  }
  if (id == "el-media-playback") {
    Items items;
    for (const auto key : {"playback", "start"})
      if (const std::string t = s.text(key); !t.empty()) items.push_back(tsr_model::titlecase(t));
    // Both values are shown here, since an explicit false means "Sound". The is_bool check must
    // come before the dereference.
    if (const auto v = s.get("muted"); v && v->is_bool()) items.emplace_back(*v->as_bool() ? "Muted" : "Sound");
    return fit_summary(std::move(items));
  }
  if (id == "el-model") {
    Items items;
    // "none" and a spin of 0 mean no movement and are left out, while a zoom is shown whenever it
    // is set.
    if (const std::string a = s.text("animation"); !a.empty() && a != "none") items.push_back(a);
    if (const auto n = s.number("spin"); n && *n != 0) items.push_back("Spin " + format_num(0, *n) + "\u00b0/s");
    if (const auto n = s.number("zoom")) items.push_back("Zoom " + format_num(0, *n) + " %");
    return fit_summary(std::move(items));
  }
  if (id == "el-mask") return mask_rule(state, s, element->id);
  if (id == "el-media") return element->media ? std::string(tessarine::issues::media_badge(element->media->first)) : "";
  // Matches any kind by prefix, but only lists and code have a line; the rest stay blank.
  if (id.starts_with("el-kind-")) {
    using K = tsr_model::deck::ElementKind;
    if (element->kind == K::List) {
      const std::string layout = s.text("layout");
      return layout.empty() ? std::string("Bullets") : tsr_model::titlecase(layout);
    }
    if (element->kind == K::Code) return s.text("theme");
    return {};
  }
  if (id == "anim-emphasis") {
    const auto* slide = state.current_slide();
    // Only a current slide can give a scope. Without one the animations are read with neither a
    // scope nor a slide key.
    std::optional<tsr_model::anim::Scope> scope;
    if (slide) scope = tsr_deck::scope(state.props, *slide, *element);
    const auto anims = tsr_model::anim::emphasis_animations(state.props, element->id, scope,
                                                            slide ? std::optional(slide->key) : std::nullopt);
    // None reads "Off", a single effect is named with its duration, and several are only counted.
    if (anims.empty()) return "Off";
    if (anims.size() == 1) return anim_text(anims[0]);
    return std::to_string(anims.size()) + " effects";
  }
  return {};
}

// The theme's name, with "Custom" once the deck overrides a theme setting.
std::string theme_text(const tsr_model::props::Props& props) {
  bool custom = false;
  // The name, arrangement and spacing are not counted as overrides, so picking a theme or changing
  // either of these does not add "Custom".
  for (const auto& key : props.keys(Target::deck()))
    if (key.starts_with("theme.") && key != "theme.name" && key != "theme.arrangement" && key != "theme.spacing") {
      custom = true;
      break;
    }
  if (const auto* theme = tsr_model::themes::chosen(props))
    return custom ? theme->title() + std::string(kDot) + "Custom" : theme->title();
  // With no chosen theme there is no title to add to, so the one word stands alone.
  return custom ? "Custom" : "Default";
}

std::string deck_rule(const tsr_model::props::Props& props, std::string_view id) {
  if (id == "dk-theme") {
    const auto arrangement = tsr_deck::spatial::arrangement(props);
    const std::string theme = theme_text(props);
    // A spatial arrangement goes in front of the theme; any other is not mentioned.
    return arrangement.is_spatial() ? arrangement.title() + std::string(kDot) + theme : theme;
  }
  if (id == "dk-scene") return count_text(tsr_deck::scene::parts(props).size(), "Off", "1 part", "parts");
  if (id == "dk-look") {
    const auto look = tsr_deck::post::post_look(props);
    Items items;
    if (look.bloom) items.emplace_back("Bloom");
    if (look.dof) items.emplace_back("Depth of field");
    return items.empty() ? std::string("Off") : join(items);
  }
  // Read only after the three sections above have returned, since just the two below need it.
  const auto air = tsr_deck::post::atmosphere(props);
  if (id == "dk-atmosphere") {
    Items items;
    if (air.environment) items.emplace_back("Environment");
    if (air.fog != tsr_deck::post::Fog::None) items.emplace_back("Fog");
    if (air.volumetric) items.emplace_back("Volumetric");
    return items.empty() ? std::string("Off") : join(items);
  }
  if (id == "dk-camera-fx") {
    // One entry for each camera effect: a switch as it is, a mode when it is not None, and an
    // amount when above zero. Ambient occlusion with a vignette of 0.3 gives "2 on".
    const bool on[] = {air.ssao,
                       air.ssr,
                       air.auto_exposure,
                       air.antialias != tsr_deck::post::Antialias::None,
                       air.tonemapping != tsr_deck::post::Tonemapping::None,
                       air.chromatic_aberration > 0,
                       air.vignette > 0,
                       air.lens_distortion > 0,
                       air.motion_blur > 0};
    const auto n = std::ranges::count(on, true);
    return n == 0 ? std::string("Off") : std::to_string(n) + " on";
  }
  return {};
}

std::string effects_rule(const tsr_document_session::SessionState& state, std::string_view id) {
  // The part before the hyphen names the owner, so "el-effects" asks for "el". The ids `summary`
  // passes here all contain a hyphen.
  const auto owner = state.fx_owner(id.substr(0, id.find('-')));
  if (!owner) return {};
  const auto stack = tsr_model::effects::stack(state.props, *owner);
  // No effects leaves the line blank, not "None" as with the presets.
  if (stack.empty()) return {};
  if (stack.size() > 1) return std::to_string(stack.size()) + " effects";
  const auto& entry = stack.front();
  std::string type = entry.kind;
  // An entry that is not built in keeps its type on a target of its own. If none is stored there,
  // the entry's kind is used for the name.
  if (!entry.builtin())
    if (const auto v = state.props.get(tsr_model::effects::item_target(*owner, entry.id), "type")) type = v->display();
  return tsr_deck::effects::name_in(state.props, type);
}

}  // namespace

// Fills the line from the front, up to kBudget characters. The first item that is not empty is
// always shown, shortened if need be, while later ones are shown whole or not at all.
std::string fit_summary(std::vector<std::string> items) {
  std::string line;
  std::size_t used = 0;
  for (auto& item : items) {
    const std::size_t n = chars(item);
    if (line.empty()) {
      if (n <= kBudget) {
        line = std::move(item);
        used = n;
      } else {
        // Keeps 27 characters and adds the ellipsis as the 28th. The line is then full, and no
        // later item can join it.
        line = first_chars(item, kBudget - 1) + "\u2026";
        used = kBudget;
      }
      continue;
    }
    // The 3 is the separator's length. An item that does not fit is skipped without ending the
    // loop: after 12 characters, an item of 14 would make 29 and is dropped, but a following one
    // of 6 makes 21 and is kept.
    if (used + 3 + n > kBudget) continue;
    line += kDot;
    line += item;
    used += 3 + n;
  }
  return line;
}

std::string weight_title(std::string_view weight) {
  const auto first = weight.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return tsr_model::titlecase("");
  // Trims both ends so that the table compares equal: " 600 " is looked up as "600" and gives
  // "Semibold".
  weight = weight.substr(first, weight.find_last_not_of(" \t\r\n") - first + 1);
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"100", "Thin"},   {"200", "Extra Light"}, {"300", "Light"},      {"400", "Regular"}, {"500", "Medium"},
      {"600", "Semibold"}, {"700", "Bold"},      {"800", "Extra Bold"}, {"900", "Black"},
  };
  for (const auto& [w, name] : kNames)
    if (w == weight) return std::string(name);
  // A weight outside the table is shown by its own name, so "extra-light" becomes "Extra light".
  return spaced_title(std::string(weight), '-');
}

std::optional<std::string> size_text(const std::optional<tsr_model::props::PropValue>& width,
                                     const std::optional<tsr_model::props::PropValue>& height) {
  // A finite number is rounded to a whole one; anything else, such as a word, is shown as stored.
  const auto text = [](const PropValue& v) {
    const auto n = v.as_f64();
    return n && std::isfinite(*n) ? format_num(0, *n) : v.display();
  };
  // Both sides give "640 × 360", and one alone gets a letter, as in "W 640". With neither set
  // there is no text, so callers add no item.
  if (width && height) return text(*width) + " \u00d7 " + text(*height);
  if (width) return "W " + text(*width);
  if (height) return "H " + text(*height);
  return std::nullopt;
}

// Finds the rule for a section by its id. The exact ids are tested before the prefixes, because
// "sl-effects" also begins with "sl-" and would otherwise end in slide_rule. An id that no rule
// knows gives an empty line.
std::string summary(const tsr_inspector_ui::InspectorHost& host, std::string_view id) {
  const auto& state = host.session();
  if (id == "dk-theme" || id == "dk-scene" || id == "dk-look" || id == "dk-atmosphere" || id == "dk-camera-fx")
    return deck_rule(state.props, id);
  if (id == "dk-presets")
    return count_text(tsr_model::effects::presets(state.props).size(), "None", "1 preset", "presets");
  if (id == "dk-effects" || id == "sl-effects" || id == "gr-effects" || id == "el-effects")
    return effects_rule(state, id);
  if (id == "flat-transform") {
    // An active group takes precedence over the current element, as it does for the animations
    // below.
    const auto node = state.active_group() ? state.active_group()
                      : state.current_element() ? std::optional(state.current_element()->id)
                                                : std::nullopt;
    if (!node) return {};
    const Subject s{state.props, Target::element(*node)};
    Items items;
    // An angle that is set to 0 is still shown, as "X 0°"; only an unset one is left out.
    if (const auto n = s.number("rotate-x")) items.push_back("X " + format_num(0, *n) + "\u00b0");
    if (const auto n = s.number("rotate-y")) items.push_back("Y " + format_num(0, *n) + "\u00b0");
    if (const auto n = s.number("translate-z")) items.push_back("Z " + format_num(0, *n));
    return fit_summary(std::move(items));
  }
  if (id.starts_with("anim-") && id != "anim-emphasis") {
    // "anim-animate-in" reads the entrance; any other id that reaches this point reads the exit.
    const auto phase = id == "anim-animate-in" ? tsr_model::anim::Phase::In : tsr_model::anim::Phase::Out;
    std::optional<tsr_model::anim::Anim> anim;
    if (const auto group = state.active_group()) {
      anim = tsr_model::anim::Anim::read(state.props, *group, phase);
    } else if (const auto* element = state.current_element()) {
      const auto* slide = state.current_slide();
      std::optional<tsr_model::anim::Scope> scope;
      // An element is read within its slide's scope when there is a slide. The group branch above
      // reads its animation without one.
      if (slide) scope = tsr_deck::scope(state.props, *slide, *element);
      anim = tsr_model::anim::Anim::read_in(state.props, element->id, phase, scope);
    } else {
      return {};
    }
    // No animation reads "None", whereas having neither a group nor an element leaves the line
    // blank.
    return anim ? anim_text(*anim) : std::string("None");
  }
  if (id.starts_with("sl-") || id == "notes") return slide_rule(host, id);
  if (id.starts_with("gr-")) return group_rule(state, id);
  // "anim-emphasis" was kept out of the branch above because an element can have several emphasis
  // effects, which element_rule counts.
  if (id.starts_with("el-") || id == "anim-emphasis") return element_rule(host, id);
  return {};
}

}  // namespace tessarine::inspector
