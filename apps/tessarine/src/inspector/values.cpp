// Reading current values: what every field of an inspector form shows for
// what is selected, merged across a multi-selection, and the system that
// keeps the forms' values in step with the session.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include "tessarine/capture.hpp"
#include "tessarine/inspector/search.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/inspector/bullets.hpp"
#include "tessarine/keyframes/inspector.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tsr_deck/backgrounds.hpp"
#include "tsr_deck/container.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_deck/motion.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/shape_paths.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/keyframes/route.hpp"
#include "tsr_document_session/keyframes/titles.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_inspector_ui/defaults.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/pose.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/keyframes/edit.hpp"
#include "tsr_model/keyframes/sample.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_model/themes/lookups.hpp"

namespace tessarine::inspector {

namespace spec = tsr_design::form::spec;
using tsr_document_session::EditSelection;
using tsr_document_session::Selection;
using tsr_inspector_ui::bindings::Binding;
using tsr_inspector_ui::bindings::UiField;
using tsr_model::props::Collection;

namespace {

spec::Shown own_text(std::string text) { return spec::Shown::own(spec::Value::Text(std::move(text))); }

// Any tab other than Arrange and Animate falls to the default and reads as "style", so a new tab
// needs its own case here to be told apart.
std::string_view subtab_id(tsr_document_session::SubTab tab) {
  switch (tab) {
    case tsr_document_session::SubTab::Arrange: return "arrange";
    case tsr_document_session::SubTab::Animate: return "animate";
    default: return "style";
  }
}

// 0 gives "style" and 2 gives "animate"; 1 and every other number give "layout", so an
// out-of-range tab still names a real one.
std::string_view slide_tab_id(std::uint8_t tab) {
  return tab == 0 ? "style" : tab == 2 ? "animate" : "layout";
}

// The "scope" (the edit selection) a form carries, if any.
const EditSelection* edit_selection_of(const spec::Form* form) {
  // Null means there is no form, an empty scope, or a scope that yields no edit selection. Callers
  // then fall back to the session's selection.
  if (!form || form->scope.empty()) return nullptr;
  return form->scope.get<EditSelection>();
}

// The selection property fields resolve with: the one passed in, else the
// form scope's primary selection, else the session's.
Selection reading_selection(const state::Studio& studio, const spec::Form* form,
                            const std::optional<Selection>& passed) {
  // The passed selection comes first because form_values reads one form again for each further
  // selected element; with the scope first, every pass would read the primary element.
  if (passed) return *passed;
  if (const auto* edit = edit_selection_of(form)) return edit->primary;
  return studio->selection();
}

// The form's own selection, for script sections: never the passed one.
Selection own_selection(const state::Studio& studio, const spec::Form* form) {
  // While form_values reads another element, script rows still describe the primary one, since no
  // passed selection can reach this choice.
  if (const auto* edit = edit_selection_of(form)) return edit->primary;
  return studio->selection();
}

// The pointer borrows from the studio's deck and is null when the deck has no element of this id,
// so callers test it before use.
const tsr_model::deck::Element* element_of(const state::Studio& studio, std::uint64_t id) {
  const auto found = studio->deck.element(id);
  return found ? found->second : nullptr;
}

// A background layer setting's text as its setting's type reads it.
std::optional<spec::Value> background_value(std::string_view animation, std::string_view setting,
                                            const std::string& text) {
  // An unknown animation or setting gives nullopt, which background_layer passes on so that the
  // field gets no value.
  const auto* background = tsr_deck::background::background(animation);
  const auto* found = background ? background->setting(setting) : nullptr;
  if (!found) return std::nullopt;
  const auto trim = [](std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
  };
  if (std::holds_alternative<tsr_deck::background::kind::Number>(found->kind)) {
    // The text is trimmed on both sides of the percent strip, because a space may stand before the
    // sign: " 40 % " becomes "40 %", then "40 ", then "40", and reads as 40.
    std::string_view s = trim(text);
    while (s.ends_with('%')) s.remove_suffix(1);
    s = trim(s);
    const auto number = spec::Value::Text(std::string(s)).as_f64();
    // A text that was only spaces or percent signs is empty by now and gives no value rather than
    // a number.
    if (!number || s.empty()) return std::nullopt;
    return spec::Value::Num(*number);
  }
  if (std::holds_alternative<tsr_deck::background::kind::Flag>(found->kind)) {
    // Case and outer spaces are ignored, so " On " is true. Any word outside the four tested below
    // is false; unlike a number, a flag never fails to read.
    std::string lower(trim(text));
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return spec::Value::Bool(lower == "1" || lower == "on" || lower == "yes" || lower == "true");
  }
  // Settings of any other kind keep their text untrimmed, exactly as stored.
  return spec::Value::Text(text);
}

// "#RRGGBB" of a colour, each channel rounded and clamped; alpha dropped.
std::string hex_rgb(const deck_model::Color& color) {
  // A channel of 0.5 becomes 127.5, rounds to 128 and is written "80". The clamp holds a channel
  // of 1.5 at 255, which keeps both digit indexes below within 0 to 15.
  const auto channel = [](float c) {
    const double v = std::clamp(std::round(static_cast<double>(c) * 255.0), 0.0, 255.0);
    return static_cast<unsigned>(v);
  };
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (const float c : {color.r, color.g, color.b}) {
    const unsigned v = channel(c);
    out += kDigits[v >> 4U];
    out += kDigits[v & 15U];
  }
  return out;
}

// Reads one "scene-3d." field of a group. Most numbers and colours come from the resolved scene
// settings, while the environment, its map and the panels are read as raw text parts. The value is
// what the scene uses; whether it is inherited is decided separately, from the stored property
// alone.
std::optional<spec::Shown> group_scene_value(const state::Studio& studio, std::uint64_t group,
                                             std::string_view key) {
  const auto& props = studio->props;
  const auto settings = tsr_deck::groups::scene_settings(props, group);
  // A stored value that is not text is turned into its display form, so the caller gets nullopt
  // only when the part has no value at all.
  const auto studio_text = [&](std::string_view part) -> std::optional<std::string> {
    const auto v = tsr_deck::groups::studio_value(props, group, part);
    if (!v) return std::nullopt;
    return v->as_str() ? std::string(*v->as_str()) : v->display();
  };
  // The chain compares whole keys and its last branch takes whatever is left, so a key with no
  // branch of its own reads as the group's scene on/off flag. Shadows are stored as a fraction and
  // shown as a percentage: 0.5 reads 50.
  std::optional<spec::Value> value;
  if (key == "scene-3d.yaw") value = spec::Value::Num(settings.yaw);
  else if (key == "scene-3d.shadows") value = spec::Value::Num(static_cast<double>(settings.shadows) * 100.0);
  else if (key == "scene-3d.key-color") value = spec::Value::Text(hex_rgb(settings.key_color));
  else if (key == "scene-3d.fill-color") value = spec::Value::Text(hex_rgb(settings.fill_color));
  else if (key == "scene-3d.light-angle") value = spec::Value::Num(settings.light_angle);
  else if (key == "scene-3d.light-radius") value = spec::Value::Num(settings.light_radius);
  else if (key == "scene-3d.environment-rotation") value = spec::Value::Num(settings.reflection_rotation);
  else if (key == "scene-3d.environment")
    value = spec::Value::Text(studio_text("environment").value_or("studio"));
  else if (key == "scene-3d.environment-map")
    value = spec::Value::Text(studio_text("environment-map").value_or(""));
  else if (key == "scene-3d.panels")
    value = spec::Value::Text(studio_text("panels").value_or(""));
  else
    value = spec::Value::Bool(tsr_model::groups::scene_enabled(props, group));
  spec::Shown shown;
  shown.value = std::move(value);
  // Looks at the property under the full key, so a field can show a real setting and still be
  // marked inherited because the group itself stores nothing.
  shown.inherited = !props.get(Target::element(group), key);
  return shown;
}

// The shortest decimal form of a side: whole numbers without a point.
std::string side_text(double v) {
  // Tries more decimals until the text reads back within a millionth of the value. For 12.5, no
  // decimals misses by a half and one decimal gives "12.5"; 8 stops at once with "8".
  for (std::uint8_t d = 0; d <= 6; ++d) {
    const std::string s = spec::format_num(d, v);
    if (std::abs(std::stod(s) - v) < 1e-6) return s;
  }
  return spec::format_num(6, v);
}

// What a container supplies for a key the element leaves unset. "align" and "justify" answer with
// fixed words, the others from the container read. A key not listed gives nullopt, and resolved()
// goes on with its later rules.
std::optional<spec::Value> container_value(const tsr_deck::container::Container& c, std::string_view key) {
  if (key == "gap") return spec::Value::Num(c.gap);
  if (key == "align") return spec::Value::Text("stretch");
  if (key == "justify") return spec::Value::Text("start");
  if (key == "sizing")
    return spec::Value::Text(c.sizing == tsr_deck::container::Sizing::Equal ? "equal" : "hug");
  if (key == "border-width") return spec::Value::Num(c.border_width());
  if (key == "padding") return spec::Value::Text(padding_text(c.padding.top, c.padding.right,
                                                              c.padding.bottom, c.padding.left));
  return std::nullopt;
}

// The value an unset field of a list item shows, used by rule E of resolved() once nothing else
// has given one. The source depends on the collection the item belongs to; nullopt leaves the
// field without a value.
std::optional<PropValue> item_default(const state::Studio& studio, const Target& target, std::string_view key) {
  switch (target.collection) {
    case Collection::Emphasis: {
      // The deck can set its own emphasis default under "element." and the field name; that one
      // wins over the built-in default.
      const std::string field = tsr_model::anim::field(tsr_model::anim::Phase::Emphasis, key);
      if (auto deck = studio->props.get(Target::deck(), "element." + field)) return deck;
      return tsr_inspector_ui::field_default(field);
    }
    case Collection::Presets:
    case Collection::Scripts:
    case Collection::CodeVersions:
    case Collection::Keyframes:
    case Collection::Comments: return std::nullopt;
    // A mark's style, enter effect and connector follow its kind as the
    // code steps editor reads it; only an element owns marks.
    case Collection::Walkthrough:
    case Collection::CodeMarks:
      // The owner's id is handed on as an element id below, so any other kind of owner has to be
      // turned away first.
      if (target.owner.kind != tsr_model::props::Owner::Element) return std::nullopt;
      return code_steps::default_value(studio->props, target.collection, target.owner.id, target.item, key);
    default: return tsr_deck::effects::item_default(studio->props, target.owner, target.item, key);
  }
}

// The first choice of a segmented row leaves the property unset.
bool auto_first(const spec::RowSpec* row) {
  // Without a row there is no control to look at, so the answer is false and rule E goes on to the
  // ordinary default.
  if (!row) return false;
  const auto* seg = row->control.if_<spec::Control::Segmented>();
  return seg && !seg->choices.empty() && seg->choices.front().value.empty();
}

// The keys rule D.1 asks element_style_value for. All of them match whole, except that anything
// under "mask." also counts; "fill" and "fill.kind" are not among them and are handled by other
// rules.
bool is_style_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {
      "stroke-linecap", "stroke-linejoin", "stroke-dasharray", "stroke-dashoffset", "fill.color",
      "fill.image",     "fill.image-size", "fill.image-repeat", "fill.gradient",    "fill-rule",
      "mask",           "path"};
  return std::ranges::find(kKeys, key) != std::end(kKeys) || key.starts_with("mask.");
}

// The name of the code theme an element is drawn with: a built-in id, or
// "theme:" and the deck theme's key. The same choice as
// `tsr_deck::layout::element_code_theme`, which gives the colours only.
std::string code_theme_name(const tsr_model::props::Props& props, std::uint64_t element,
                            const tsr_deck::look::Look& look) {
  // The element's own theme wins over the one in the slide's look. The name found, if any, then
  // goes through resolve_code_theme, so the field shows the resolved theme's name and not the
  // stored text.
  std::string name;
  if (const auto own = tsr_deck::layout::ev(props, element, "theme")) name = own->display();
  else if (look.code_theme) name = *look.code_theme;
  return tsr_deck::syntax::resolve_code_theme(props, name).name;
}

// A single-precision setting widened by its shortest decimal form, so that
// 0.4 reads 0.4 and not 0.4000000059604645.
double widened(float value) {
  // to_chars writes the shortest text that reads back as the same float, and parsing that text as
  // a double gives the nearest double to what was typed. A plain cast would carry the float's
  // rounding error into the field. The cast remains only as the fallback if writing fails.
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  if (ec != std::errc{}) return static_cast<double>(value);
  double out = 0;
  std::from_chars(buffer.data(), end, out);
  return out;
}

// Reads the fields of one form for one selection. It borrows the studio and the form, so it must
// not outlive either; values_in makes a new one for each pass, and the cached look goes with it.
struct Reader {
  const state::Studio& studio;
  const spec::Form* form;
  Selection selection;
  // Kept beside `selection`, which has already fallen back to the scope or the session, because
  // media_element() has to know whether a selection was really passed.
  std::optional<Selection> passed;
  std::optional<tsr_deck::look::Look> look;  // the current slide's, read once
  bool look_read = false;

  // The first call settles the answer: later calls return the same look whatever slide they pass,
  // so one Reader serves one slide. The flag is set before the slide is tested, so a null slide is
  // remembered as "no look" too.
  const tsr_deck::look::Look* slide_look(const tsr_model::deck::Slide* slide) {
    if (!look_read) {
      look_read = true;
      if (slide) look = tsr_deck::look::for_slide(studio->props, *slide);
    }
    return look ? &*look : nullptr;
  }

  // The element rules D.9, D.10 and D.13 read: the passed selection's, else
  // the session's current one.
  std::optional<std::uint64_t> media_element() const {
    // A passed selection without an element gives nothing here; it does not fall back to the
    // session's element.
    return passed ? passed->element : studio->element;
  }

  // Looks up a background layer's setting for the current slide, then has background_value turn
  // its text into a number, flag or text. No slide, no value found or an unreadable number all
  // leave the field out.
  std::optional<spec::Shown> background_layer(const Binding::Background& bg) {
    const auto* slide = studio->current_slide();
    if (!slide) return std::nullopt;
    // Only the title is taken from the first slide, when the current one is missing from the deck
    // by key or has no elements. The key and index used below stay the current slide's.
    const auto* titled = slide;
    if (!studio->deck.slide_by_key(slide->key) || slide->elements.empty())
      titled = &studio->deck.slides.front();
    const tsr_deck::background::Scene scene{titled->title(), slide->index, false};
    // The index is passed as a flag and a number because layer 0 and "no layer named" are
    // different requests, and value_or(0) alone would merge them.
    const auto found = tsr_deck::background::form_value(studio->props, slide->key, scene, bg.animation,
                                                        bg.setting, bg.index.has_value(), bg.index.value_or(0));
    if (!found) return std::nullopt;
    auto value = background_value(bg.animation, bg.setting, found->first);
    if (!value) return std::nullopt;
    spec::Shown shown;
    shown.value = std::move(value);
    shown.inherited = found->second;
    return shown;
  }

  // Works out a property field in stages. The C rules answer special keys and return at once. Next
  // comes the effective value, which the D rules replace in order, each seeing what the earlier
  // ones left. Rule E fills in defaults and rule F turns the result into what the form shows. The
  // order matters: D.11, for one, acts only if the value is still empty. Nullopt means that the
  // binding has no target in this selection.
  std::optional<spec::Shown> resolved(const Binding& binding, const spec::RowSpec* row) {
    const auto res = binding.resolve(*studio, selection);
    if (!res) return std::nullopt;
    const auto& props = studio->props;
    const Target& target = res->target;
    const std::string& key = res->key;
    const bool is_element = target.kind == Target::Element;
    // The deck may have no element of this id although the target is of element kind, so the rules
    // below test this pointer separately from `is_element`.
    const auto* element = is_element ? element_of(studio, target.id) : nullptr;

    // C.1
    if (target.kind == Target::Slide)
      if (const auto part = tsr_inspector_ui::appearance::slide_gradient_part(key)) {
        const auto* slide = studio->deck.slide_by_key(target.id);
        const auto* l = slide ? slide_look(slide) : nullptr;
        return tsr_inspector_ui::appearance::slide_gradient_shown(
            props, target.id, l ? l->background_gradient : std::nullopt, *part);
      }
    // C.2
    if (is_element) {
      // The three are asked in turn and the first to answer ends the lookup; a key that none of
      // them answers falls through to the rules below.
      if (auto shown = bullets::shown(studio, target.id, key)) return shown;
      if (auto shown = tsr_inspector_ui::appearance::shown(*studio, target.id, key)) return shown;
      if (auto shown = tsr_inspector_ui::structured::shown(*studio, target.id, key)) return shown;
    }
    // C.3
    if (is_element && key.starts_with("make-3d.") && element)
      if (auto v = tsr_deck::make_3d::value(props, target.id, element->kind, key))
        return spec::Shown::own(tsr_inspector_ui::to_form(*v));
    // C.4
    if (is_element && tsr_model::groups::is_group(target.id) && key.starts_with("scene-3d."))
      return group_scene_value(studio, target.id, key);
    // True only for an element target that stores nothing under this key. Slide, deck and other
    // targets leave it false even when they have no value, which keeps the element-only rules
    // below away from them.
    const bool unset = is_element && !props.get(target, key);
    // C.5
    if (unset)
      if (const auto c = tsr_deck::container::read(props, target.id, deck_model::Color::rgba(0, 0, 0, 1)))
        if (auto v = container_value(*c, key)) return spec::Shown::of_inherited(std::move(*v));

    // The rules below may replace `eff.value` but leave `eff.inherited` alone, so the flag keeps
    // telling what this lookup found. That is how a value drawn from a style or a theme can be
    // shown and still count as inherited.
    auto eff = tsr_model::resolve::effective(props, target, key, res->scope);
    // Set when the value follows from the element itself, its shape or its kind, and handed to the
    // form as `plain_inherited`.
    bool derived = false;
    bool drawn = false;  // rule D.1 gave the value: shown on "Auto" rows too
    // D.1
    if (unset) {
      // Collected apart from `eff.value` so that a style lookup that finds nothing leaves the
      // effective value in place.
      std::optional<PropValue> v;
      if (is_style_key(key)) v = studio->element_style_value(target.id, key);
      else if (key == "fill.kind") {
        if (const auto kind = studio->fill_kind(target.id)) v = PropValue::text(*kind);
      } else if (key.starts_with("motion-")) {
        // A motion control may depend on several style values, so it gets a lookup function
        // instead of one value and asks for the keys it needs.
        v = tsr_deck::motion::motion_control_value(
            [&](std::string_view k) { return studio->element_style_value(target.id, k); }, key);
      }
      if (v) {
        eff.value = std::move(v);
        drawn = true;
      }
    }
    // D.2, D.3
    if (key.ends_with(".direction") && eff.value && eff.value->as_str() &&
        tsr_model::anim::parse_direction_vector(*eff.value->as_str()))
      eff.value = PropValue::text("custom");
    // The partner of a direction shown as "custom": when the vector field has no value of its own,
    // it shows the vector stored in the direction.
    if (key.ends_with(".direction-vector") && !eff.value) {
      // Drops the seven characters of "-vector", so "x.direction-vector" looks up "x.direction".
      // The lookup is made afresh because the "custom" replacement above applies only when the
      // direction field itself is read.
      const std::string direction = key.substr(0, key.size() - std::string_view("-vector").size());
      const auto d = tsr_model::resolve::effective(props, target, direction, res->scope);
      if (d.value && d.value->as_str() && tsr_model::anim::parse_direction_vector(*d.value->as_str()))
        eff.value = d.value;
    }
    // D.4
    if (target.kind == Target::Deck)
      for (const auto& p : tsr_deck::spatial::arrangement(props).parameters())
        if (p.key == key) eff.value = PropValue::number(p.value(&props));
    // D.5
    if (unset && key == "font" && element)
      if (const auto* slide = studio->current_slide())
        if (const auto* l = slide_look(slide))
          eff.value = PropValue::text(tsr_deck::layout::element_font(props, *element, *l));
    // D.6
    if (unset && key == "theme" && element && element->kind.tag == tsr_model::deck::ElementKind::Code)
      if (const auto* slide = studio->current_slide())
        if (const auto* l = slide_look(slide)) eff.value = PropValue::text(code_theme_name(props, target.id, *l));
    // D.7
    if (target.kind == Target::Slide && key == "master" && eff.inherited)
      if (const auto* slide = studio->deck.slide_by_key(target.id))
        eff.value = PropValue::text(tsr_model::themes::slide_master(props, *slide));
    // D.8
    if (unset && eff.inherited && (key == "animate-in" || key == "emphasis" || key == "animate-out"))
      eff.value.reset();
    // D.9, D.10, D.13
    if (key == "source" || key == "rounded") {
      // These two fields describe the passed or session element, which need not be the element the
      // binding resolved to.
      const auto id = media_element();
      const auto* media = id ? element_of(studio, *id) : nullptr;
      if (media && media->media) {
        if (key == "source") {
          const std::string t = tsr_deck::media::target(props, *media);
          // An element without a media target shows an empty source, even if the lookup above had
          // found a value.
          if (t.empty()) eff.value.reset();
          else eff.value = PropValue::text(t);
        } else if (eff.inherited && media->kind.scope() == std::optional<std::string_view>("appWindow")) {
          // An app window with no "rounded" value of its own shows the corner radius it resolves
          // to in the "appWindow" scope. Without one, the earlier value stays.
          const auto r = tsr_model::resolve::effective(props, Target::element(*id), "corner-radius", "appWindow");
          if (r.value) eff.value = r.value;
        }
      }
      // A window capture's text names one of the open windows as the
      // picker's choice value does, so the picker marks it current.
      if (key == "source" && media && media->media && eff.value && eff.value->as_str() &&
          media->media->first == tsr_blocks::MediaKind::Window) {
        std::string_view t = *eff.value->as_str();
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
        // Text of nothing but spaces names no window, so the field is cleared instead of being
        // matched against the open ones.
        if (t.empty()) {
          eff.value.reset();
        } else {
          // One list serves both the match and the lookup, because the match is an index into it.
          // If no open window fits, for instance because it was closed, the trimmed text is shown
          // so that the stored choice stays visible.
          const auto windows = capture::lists().windows;
          if (const auto match = deck_sources::capture::resolve_window(t, windows))
            eff.value = PropValue::text(deck_sources::capture::WindowTarget::of(windows[*match]).encode());
          else
            eff.value = PropValue::text(std::string(t));
        }
      }
    }
    // D.11
    if (unset && !eff.value && element) {
      // Fallbacks for an unset shape that has found no value so far: the theme's accent for the
      // fill, the shape's own name, and the corner radius that shape drawing starts from. As the
      // value must still be empty, none of them hides a theme or deck value.
      if (element->kind.tag == tsr_model::deck::ElementKind::Shape) {
        if (key == "fill") eff.value = PropValue::text(tsr_model::resolve::theme(props, "theme.accent"));
        if (key == "shape" && element->shape) {
          eff.value = PropValue::text(*element->shape);
          derived = true;
        }
        if (key == "corner-radius")
          eff.value = PropValue::number(tsr_deck::shape_paths::Options{}.corner_radius);
      }
      if (key == "fit")
        if (const auto fit = tsr_model::framing::default_fit(element->kind)) {
          // The fit comes from the element's kind, not from a stored or theme value, so it is
          // marked as derived.
          eff.value = PropValue::text(std::string(tsr_model::framing::id(*fit)));
          derived = true;
        }
      if (element->kind.tag == tsr_model::deck::ElementKind::Chart && key == "highlight")
        eff.value = PropValue::text("");
    }
    // D.12
    if (is_element && eff.inherited) {
      using tsr_model::anim::Phase;
      // An inherited stagger is shown as the phase's animation really reads it. A phase without an
      // animation changes nothing.
      for (const Phase phase : {Phase::In, Phase::Emphasis, Phase::Out})
        if (key == tsr_model::anim::field(phase, "stagger"))
          if (const auto anim = tsr_model::anim::Anim::read_on(props, target.id, phase, std::nullopt,
                                                                selection.slide))
            eff.value = PropValue::text(anim->stagger);
      // A chart's entrance effect can bring its own origin, duration and stagger delay, which
      // differ from the general defaults. These three keys therefore show what the animation will
      // use, but only if chart_build accepts the effect.
      const bool chart_key = key == tsr_model::anim::field(Phase::In, "origin") ||
                             key == tsr_model::anim::field(Phase::In, "duration") ||
                             key == tsr_model::anim::field(Phase::In, "stagger-delay");
      if (chart_key)
        if (const auto anim = tsr_model::anim::Anim::read_on(props, target.id, Phase::In, std::nullopt,
                                                              selection.slide);
            anim && tsr_model::anim::chart_build(anim->effect)) {
          if (key.ends_with(".origin")) eff.value = PropValue::text(anim->origin);
          else if (key.ends_with(".duration")) eff.value = PropValue::number(widened(anim->duration));
          else eff.value = PropValue::number(widened(anim->stagger_delay));
        }
    }

    // Rule E.
    if (target.is_item() && !eff.value) eff.value = item_default(studio, target, key);
    else if (!target.is_item() && eff.inherited) {
      // A row whose first choice is the empty one shows that choice while its value is inherited,
      // even if the theme or deck supplies a value. A value given by rule D.1 is exempt, since it
      // tells how the element is drawn.
      if (auto_first(row) && !drawn) {
        eff.value = PropValue::text("");
      } else if (!eff.value) {
        // field_default knows fields by their bare names, so "element.fill" is looked up as
        // "fill". deck_default below is given the full key instead and is asked only when the
        // first has no answer.
        std::string_view bare = key;
        if (bare.starts_with("element.")) bare.remove_prefix(8);
        else if (bare.starts_with("slide.")) bare.remove_prefix(6);
        eff.value = tsr_inspector_ui::field_default(bare);
        if (!eff.value && target.kind == Target::Deck) eff.value = tsr_model::resolve::deck_default(key);
      }
      // Runs after the defaults so that an unset shadow field shows the shadow's own reading in
      // place of a general default.
      if (unset && key.starts_with("shadow."))
        if (auto v = tsr_deck::effects::shadow_value(props, target.id, key)) eff.value = std::move(v);
    }
    // Rule F.
    spec::Shown shown;
    // With no value left, the field is still returned, carrying only its inherited state.
    if (eff.value) shown.value = tsr_inspector_ui::to_form(*eff.value);
    shown.inherited = eff.inherited;
    shown.plain_inherited = derived;
    return shown;
  }

  // A stack item's own field (its header summary), read when it names a
  // part of a structured element property, such as a light panel's line.
  std::optional<spec::Shown> structured_item(const FieldId& id) {
    const std::string_view text = id.as_str();
    // The part after the first dot must be a known structured field. Testing this before the
    // binding is built keeps other summary fields of a stack, such as those set as plain text in
    // values_in, from being overwritten here.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || !tsr_inspector_ui::structured::field(text.substr(dot + 1))) return std::nullopt;
    const auto binding = Binding::from_field(id);
    if (!binding) return std::nullopt;
    const auto res = binding->resolve(*studio, selection);
    if (!res || res->target.kind != Target::Element) return std::nullopt;
    return tsr_inspector_ui::structured::shown(*studio, res->target.id, res->key);
  }

  // Sends a field to the reader that fits it: effect switches first, then background layers and
  // scene parts, and everything else to resolved(). Nullopt means the field gets no value from
  // this pass.
  std::optional<spec::Shown> field(const FieldId& id, const spec::RowSpec* row) {
    // The effect is found through the session's own selection, not the Reader's.
    if (const auto fx = fx_key_in(studio, id, studio->selection()); fx && fx->parameter == "on") {
      const auto [target, key] = tsr_model::effects::enabled_key(fx->owner, fx->item);
      const auto stored = studio->props.get(target, key);
      // An effect is on unless false is stored for it, so a missing value reads as on. The result
      // is shown as the field's own value either way.
      const bool off = stored && stored->as_bool() == std::optional<bool>(false);
      return spec::Shown::own(spec::Value::Bool(!off));
    }
    const auto binding = Binding::from_field(id);
    if (!binding) return std::nullopt;
    if (const auto* bg = binding->if_<Binding::Background>()) return background_layer(*bg);
    if (const auto* part = binding->if_<Binding::ScenePart>()) {
      // The switch is on when the part is in the scene's current list. All parts share the one
      // stored property "theme.scene", so they are marked inherited together until the deck sets
      // it.
      const auto parts = tsr_deck::scene::parts(studio->props);
      const bool on = std::ranges::find(parts, part->part) != parts.end();
      spec::Shown shown;
      shown.value = spec::Value::Bool(on);
      shown.inherited = !studio->props.get(Target::deck(), "theme.scene");
      return shown;
    }
    return resolved(*binding, row);
  }
};

// Fields that describe the window and the session instead of a property. They need no form, so
// values_in sets them even when it has none.
void window_fields(const state::Studio& studio, tsr_app_commands::payloads::Appearance appearance,
                   spec::FormValues& out) {
  out.set(tsr_inspector_ui::bindings::field(UiField::Appearance), own_text(std::string(tsr_app_commands::payloads::id(appearance))));
  out.set(tsr_inspector_ui::bindings::field(UiField::TransitionSide),
          own_text(std::string(tsr_model::keyframes::name(studio->keyframes.scope))));
  out.set(tsr_inspector_ui::bindings::field(UiField::Subtab), own_text(std::string(subtab_id(studio->subtab))));
  out.set(tsr_inspector_ui::bindings::field(UiField::SlideTab), own_text(std::string(slide_tab_id(studio->slide_tab))));
  out.set(tsr_inspector_ui::bindings::field(UiField::ElementTarget),
          own_text(studio->active_group() ? "group" : "element"));
  // Without a selected media item the placement field is not set at all, rather than given a
  // default.
  if (studio->media_selection)
    out.set(tsr_inspector_ui::bindings::field(UiField::ImagePlacement),
            own_text(studio->media_selection->inline_ ? "inline" : "block"));
}

// Counts for the document section. It visits the steps of every slide, so values_in calls it only
// for forms that have that section.
void statistics(const state::Studio& studio, spec::FormValues& out) {
  const auto& props = studio->props;
  std::size_t skipped = 0, notes = 0, elements = 0, builds = 0;
  for (const auto& slide : studio->deck.slides) {
    const Target t = Target::slide(slide.key);
    // Only a stored true counts; a missing value or one that is not a flag leaves the slide
    // uncounted.
    if (const auto skip = props.get(t, "skip"); skip && skip->as_bool() == std::optional<bool>(true)) ++skipped;
    if (const auto n = props.get(t, "notes"); n && n->as_str()) {
      const std::string_view s = *n->as_str();
      // Notes made only of white space do not count. The character is taken as unsigned because
      // isspace is undefined for negative values, which bytes of UTF-8 text can have.
      if (std::ranges::any_of(s, [](unsigned char c) { return !std::isspace(c); })) ++notes;
    }
    elements += slide.elements.size();
    // Adds the elements each step brings, not the steps: a slide with steps of three elements and
    // one element adds 4.
    for (const auto& step : tsr_deck::steps(props, slide)) builds += tsr_model::anim::Step::elements(step).size();
  }
  const auto put = [&](std::string_view name, std::size_t n) {
    out.set(FieldId("ui.stats." + std::string(name)), own_text(std::to_string(n)));
  };
  put("slides", studio->deck.slides.size());
  put("skipped", skipped);
  put("notes", notes);
  put("elements", elements);
  put("builds", builds);
  put("pictures", studio->assets.len());
  put("presets", tsr_model::effects::presets(props).size());
}

// The one line shown for a script, most urgent first: a missing library script, a problem in the
// source, the library script's name, then its delay. A script with none of these gets an empty
// line.
std::string script_line(const state::Studio& studio, const tsr_model::scripts::Script& script) {
  const auto source = tsr_model::scripts::resolve_source(studio->props, script);
  if (!source) return "Error its library script is gone";
  // The exact text "No problems" is how diagnose reports success, so a change of wording there
  // would turn every sound script's line into an error.
  if (const std::string said = scripting::modal::diagnose(*source); said != "No problems") return "Error " + said;
  if (script.library)
    if (const auto item = tsr_model::scripts::library_item(studio->props, *script.library)) return item->name;
  if (script.trigger && script.trigger->delay > 0)
    return "after " + spec::format_num(2, script.trigger->delay) + " s";
  return {};
}

// Fills the three script sections, which hold lists of scripts and not properties. Sections with
// any other key are skipped, as are element and slide sections when the selection has no element
// or slide.
void script_sections(const state::Studio& studio, const spec::Form& form, spec::FormValues& out) {
  const Selection own = own_selection(studio, &form);
  for (const auto& section : form.sections) {
    std::optional<tsr_model::props::Owner> owner;
    std::string_view prefix;
    if (section.key == "el-scripts") {
      prefix = "el";
      if (own.element) owner = tsr_model::props::Owner::element(*own.element);
    } else if (section.key == "sl-scripts") {
      prefix = "sl";
      if (own.slide) owner = tsr_model::props::Owner::slide(*own.slide);
    } else if (section.key == "dk-scripts") {
      // The library belongs to the deck and needs no owner. Its empty count reads "None", while an
      // owner without scripts gets an empty summary below.
      const auto library = tsr_model::scripts::library(studio->props);
      out.set(FieldId(section.summary_key()),
              own_text(library.empty() ? std::string("None") : std::to_string(library.size())));
      for (const auto& item : library) {
        out.set(FieldId("summary:dk.scripts/" + std::to_string(item.id)), own_text(item.description));
      }
      continue;
    } else {
      continue;
    }
    if (!owner) continue;
    const auto scripts = tsr_model::scripts::attached(studio->props, *owner);
    out.set(FieldId(section.summary_key()), own_text(scripts.empty() ? std::string() : std::to_string(scripts.size())));
    // The prefix and the scope must agree: the prefix builds the summary key, such as
    // "summary:el.scripts/7", and the scope builds the key of the same script's "on" switch.
    const Scope scope = prefix == "el" ? Scope::Element : Scope::Slide;
    for (const auto& script : scripts) {
      out.set(Binding(Binding::Script{scope, script.id, "on"}).field(), spec::Shown::own(spec::Value::Bool(script.enabled)));
      out.set(FieldId("summary:" + std::string(prefix) + ".scripts/" + std::to_string(script.id)),
              own_text(script_line(studio, script)));
    }
  }
}

// The key button of a field whose property has the lane `lane` (titled
// `title`) and the track `track`, at the playhead `frame`.
tsr_design::form::accessory::Accessory key_button(const tsr_document_session::keyframes::route::Resolved& lane,
                                                  const std::optional<tsr_model::keyframes::Track>& track,
                                                  const std::string& title, bool base, std::uint32_t frame) {
  using tsr_design::form::accessory::Accessory;
  using G = tsr_design::form::accessory::AccessoryGlyph;
  using D = tsr_model::keyframes::edit::Diamond;
  // A lane without a kind cannot be keyed. This is tested before anything else, so it also wins
  // while a base value is being edited.
  if (const auto reason = lane.coverage.reason(); !lane.kind())
    return Accessory::new_(G::Unavailable, title + ": " + std::string(reason.value_or("")));
  // Only a property that already has a track has a base value apart from its keys; without one,
  // the ordinary "Add a key" button is shown.
  if (base && track)
    return Accessory::new_(G::Outlined, "Editing the base value of " + title +
                                            ": the track is not changed. Move the playhead to go back.");
  const std::string at = "\n at frame " + std::to_string(frame);
  // Every glyph made here also carries the "Add the missing keys" text through when_differ, next
  // to its own text.
  const auto button = [&](G glyph, std::string text) {
    return Accessory::new_(glyph, std::move(text)).when_differ("Add the missing keys for " + title + at);
  };
  // A null track stands for "no track yet" and gives the empty glyph. With a track, the glyph
  // depends on whether the frame holds a key, holds none, or is only partly keyed.
  switch (tsr_model::keyframes::edit::diamond(track ? &*track : nullptr, frame)) {
    case D::NoTrack: return button(G::Empty, "Add a key for " + title + at);
    case D::NoKey: return button(G::Outlined, "Add a key for " + title + at + ", sampled from its curve");
    case D::Key: return button(G::Filled, "Remove the key of " + title + at);
    case D::Mixed: return button(G::Partial, "Add the missing keys for " + title + at);
    default: return button(G::Unavailable, title + " cannot be keyed");
  }
}

// A track's base value at the playhead as a field shows it; a sample with
// no value (a colour that gives no text) keeps the value and marks it
// inherited.
void show_sample(const tsr_model::keyframes::sample::Sample& sample, spec::Shown& shown) {
  std::optional<spec::Value> value = std::visit(
      [](const auto& v) -> std::optional<spec::Value> {
        using V = std::decay_t<decltype(v)>;
        // The types are compared exactly, so a bool is not taken for a number. A sample of any
        // other type gives no value and takes the branch below.
        if constexpr (std::is_same_v<V, double>) return spec::Value::Num(v);
        else if constexpr (std::is_same_v<V, tsr_model::keyframes::Rgba>) return spec::Value::Text(v.to_hex());
        else if constexpr (std::is_same_v<V, bool>) return spec::Value::Bool(v);
        else if constexpr (std::is_same_v<V, std::string>) return spec::Value::Text(v);
        else return std::nullopt;
      },
      sample.value);
  if (!value) {
    shown.inherited = true;
    return;
  }
  shown.value = std::move(value);
  shown.inherited = false;
}

// While keyframes are recorded, every animatable field gets its key button
// and, once its property has a track, the value at the playhead: the value
// typed there and not yet keyed, else the track's base value (except while
// that base value itself is being edited).
void keyframe_keys(const state::Studio& studio, const spec::Form& form, const Selection& selection,
                   spec::FormValues& out) {
  namespace route = tsr_document_session::keyframes::route;
  const auto& context = studio->keyframes;
  // Outside recording nothing is touched, so the fields keep the values the Reader gave them and
  // get no key button.
  if (!context.active) return;
  for (const auto& section : form.sections)
    for (const auto& row : section.rows)
      for (const auto& key : row.keys()) {
        const auto property = keyframes::inspector::stored(studio, key, selection);
        if (!property) continue;
        const auto lane = route::resolve(*studio, property->first, property->second);
        if (!lane) continue;
        const std::string title = tsr_document_session::keyframes::lane_title(*studio, lane->owner, lane->address).title;
        const auto track = route::track_of(*studio, *lane);
        // The whole target, item included: another effect's parameter of
        // the same key is not the one being edited.
        const bool base = context.base && *context.base == *property;
        // Starts from the value already read for this field, so a property without a track only
        // gains its button.
        spec::Shown shown = out.get(key.as_str());
        shown.accessory = key_button(*lane, track, title, base, context.frame);
        if (track) {
          // There are two levels of optional here: the outer one says that an edit is waiting to
          // be keyed, the inner one what it holds. An edit that holds nothing clears the field and
          // shows it as inherited.
          if (const auto pending = route::pending_value(*studio, property->first, property->second)) {
            shown.value = *pending ? std::optional(tsr_inspector_ui::to_form(**pending)) : std::nullopt;
            shown.inherited = !*pending;
            shown.mixed = false;
          } else if (!base) {
            // Skipped while the base value is being edited, so that the field keeps the stored
            // value and not the curve's value at this frame.
            show_sample(track->sample_base(static_cast<double>(context.frame)), shown);
          }
        }
        out.set(key, std::move(shown));
      }
}

// A window or screen capture shows what another program draws: its values
// (the window it names among the open ones) change without an edit.
bool shows_by_itself(const state::Studio& studio) {
  // Looks at the session's current element only, not at the rest of a multi-selection.
  if (!studio->element) return false;
  const auto* element = element_of(studio, *studio->element);
  if (!element || !element->media) return false;
  const auto kind = element->media->first;
  return kind == tsr_blocks::MediaKind::Window || kind == tsr_blocks::MediaKind::Screen;
}

}  // namespace

Target slide_target(const tsr_document_session::SessionState& session) {
  const auto* slide = session.current_slide();
  // With no current slide the target has key 0, so callers always get a slide target and need no
  // null test.
  return Target::slide(slide ? slide->key : 0);
}

std::string padding_text(double top, double right, double bottom, double left) {
  // Four equal sides shrink to one number; otherwise all four are written, clockwise from the top:
  // 8, 12.5, 8 and 0 give "8 12.5 8 0".
  if (top == right && right == bottom && bottom == left) return spec::format_num(0, top);
  return side_text(top) + " " + side_text(right) + " " + side_text(bottom) + " " + side_text(left);
}

std::string scene_color_text(const deck_model::Color& color) { return hex_rgb(color); }

// Reads the whole form for one selection: window fields, then sections and rows, then scripts,
// then keyframes. A passed selection changes what property fields read, but not the window or
// script fields. Without a form, only the window fields and one fixed field are set.
spec::FormValues values_in(const state::Studio& studio, tsr_app_commands::payloads::Appearance appearance,
                           const spec::Form* form, const std::optional<Selection>& selection) {
  spec::FormValues out;
  window_fields(studio, appearance, out);
  if (form && std::ranges::any_of(form->sections, [](const auto& s) { return s.key == "dk-document"; }))
    statistics(studio, out);
  out.set(FieldId("ui.look.dof"), own_text("Off"));
  if (!form) return out;

  Reader reader{studio, form, reading_selection(studio, form, selection), selection, std::nullopt, false};
  for (const auto& section : form->sections) {
    // The general summary is set first; script_sections runs later and sets its own for the script
    // sections.
    out.set(FieldId(section.summary_key()), own_text(summary(studio, section.key)));
    for (const auto& row : section.rows) {
      if (const auto* stack = row.control.if_<spec::Control::Stack>()) {
        // For an effects stack, the part before ".effects", eight characters long, names the
        // owner: "el.effects" leaves "el". Each entry then gets a summary key ending in its id, so
        // the lines stay with their entries when the stack is reordered.
        const std::string_view id = row.key.as_str();
        if (id.ends_with(".effects"))
          if (const auto owner = studio->fx_owner(id.substr(0, id.size() - 8)))
            for (const auto& entry : tsr_model::effects::stack(studio->props, *owner))
              out.set(FieldId("summary:" + std::string(id) + "/" + std::to_string(entry.id)),
                      own_text(tsr_deck::effects::summary(studio->props, *owner, entry)));
        // A preset's line names its effects.
        if (id == "dk.presets")
          for (const auto& preset : tsr_model::effects::presets(studio->props))
            out.set(FieldId("summary:dk.presets/" + std::to_string(preset.id)),
                    own_text(tsr_inspector_ui::definitions::preset_effects(studio, preset)));
        for (const auto& item : stack->spec.items)
          if (auto shown = reader.structured_item(item.summary)) out.set(item.summary, std::move(*shown));
      }
      // One row can hold several fields, and each is read on its own. A field the Reader cannot
      // answer is left unset.
      for (const auto& key : row.keys())
        if (auto shown = reader.field(key, &row)) out.set(key, std::move(*shown));
    }
  }
  script_sections(studio, *form, out);
  // Has to come after the row pass, because it reads each field's value back and adds to it. It
  // uses the Reader's selection, so a pass for another element samples that element's tracks.
  keyframe_keys(studio, *form, reader.selection, out);
  return out;
}

// Reads the form for the primary element, then once more for each other selected element, and
// merges the shared fields. The cost is one full values_in pass per element, so the early returns
// below matter for large selections.
spec::FormValues form_values(const state::Studio& studio, tsr_app_commands::payloads::Appearance appearance,
                             const spec::Form* form) {
  spec::FormValues values = values_in(studio, appearance, form, std::nullopt);
  const auto* edit = edit_selection_of(form);
  if (!edit) return values;
  // The primary element is left out because `values` already holds its reading.
  std::vector<std::uint64_t> others;
  for (const auto id : edit->elements)
    if (id != edit->primary.element) others.push_back(id);
  // A form can still carry the scope of another session, whose element ids mean nothing in this
  // deck; such a scope is not merged.
  if (others.empty() || edit->session != studio->id) return values;
  // Only these keys are merged. All other fields, the window's and the scripts' among them, keep
  // what the primary pass read.
  std::vector<FieldId> shared;
  for (const auto& section : form->sections)
    for (const auto& row : section.rows)
      for (auto& key : row.keys())
        if (tsr_inspector_ui::shared_property(key)) shared.push_back(std::move(key));
  if (shared.empty()) return values;
  for (const auto id : others) {
    // Only the element changes; the slide and group stay the primary's, so that slide-dependent
    // lookups agree between passes.
    const Selection one{edit->primary.slide, id, edit->primary.group};
    const spec::FormValues theirs = values_in(studio, appearance, form, one);
    for (const auto& key : shared) {
      // Merges two at a time, with the result of the earlier rounds as the first of the pair. For
      // values 10, 10 and 20 the first round compares 10 with 10, the second that result with 20.
      const spec::Shown pair[] = {values.get(key.as_str()), theirs.get(key.as_str())};
      values.set(key, spec::Shown::shared(pair));
    }
  }
  return values;
}

// A snapshot of the session state the inspector depends on, compared as a whole by
// inspector_changed. State that is missing here does not refresh the forms when it changes, unless
// the session counts as live, so a newly shown piece of state must be added.
InspectorInputs InspectorInputs::of(const state::Studio& studio) {
  InspectorInputs in;
  in.session = studio->id;
  // The two revision numbers stand for the document's contents, which spares comparing the
  // properties themselves.
  in.derived_revision = studio->derived_revision;
  in.props_revision = studio->props.revision();
  in.current = studio->current;
  in.element = studio->element;
  in.entered_group = studio->entered_group;
  in.code_mark = studio->code_selected_mark;
  in.picked = studio->picked;
  in.layer_selection = studio->layer_selection;
  in.selected_group = studio->selected_group;
  in.code_editing = studio->code_editing;
  in.code_view = studio->code_view;
  in.media_selection = studio->media_selection;
  in.slide_pane = studio->inspector_slide;
  in.subtab = studio->subtab;
  in.slide_tab = studio->slide_tab;
  in.recording = studio->keyframes.active;
  in.transition = std::string(tsr_model::keyframes::name(studio->keyframes.scope));
  in.assets = studio->assets.len();
  return in;
}

Changed inspector_changed(const state::Studio& studio, bool studio_changed, std::optional<InspectorInputs>& cache) {
  // The cheap way out, taken on most quiet runs without building a snapshot. The session id is
  // tested as well because switching documents can bring in a studio that is not itself marked as
  // changed.
  if (!studio_changed && cache && cache->session == studio->id) return Changed::No;
  InspectorInputs fresh = InspectorInputs::of(studio);
  // Some values move while the snapshot stays equal: the playhead frame during recording is not
  // part of it, nor is the list of open windows. Such a session reports Live instead of No once
  // its studio is marked as changed.
  const bool live = fresh.recording || shows_by_itself(studio);
  if (!cache) {
    cache = std::move(fresh);
    return Changed::Yes;
  }
  if (*cache == fresh) return live ? Changed::Live : Changed::No;
  // The cache is replaced only when the snapshot differs, so it always holds the state last
  // reported as Yes.
  cache = std::move(fresh);
  return Changed::Yes;
}

// The system that refreshes the forms. It finds the active document's studio, decides whether
// anything the inspector shows has changed, collects the forms to fill and writes only values that
// differ. Without an active document or its studio, it leaves the forms as they are.
void fill_values(ecs::World& world, ecs::Local<ValuesMemory> memory) {
  const auto entity = tsr_document_session::document::active_document_entity(world);
  if (!entity) return;
  bool studio_changed = false;
  const state::Studio* studio = nullptr;
  for (const auto& [e, s] : world.query<ecs::Entity, ecs::Ref<state::Studio>,
                                        ecs::With<tsr_document_session::document::ActiveDocumentSession>>())
    if (e == *entity) {
      studio_changed = s.is_changed();
      studio = &s.get();
    }
  if (!studio) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto appearance = chrome ? chrome->appearance : tsr_app_commands::payloads::Appearance::Light;
  // Live counts as changed here, so recording and captures refresh the forms too.
  bool changed = inspector_changed(*studio, studio_changed, memory->inputs) != Changed::No;
  // The appearance belongs to the window, not the session, so the snapshot does not cover it and
  // it is remembered separately.
  if (memory->appearance != appearance) changed = true;
  memory->appearance = appearance;

  // A form just built (its values added) or redefined is filled even when
  // nothing else changed.
  std::set<ecs::Entity> fresh;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Added<spec::InstanceValues>>()) fresh.insert(e);
  for (ecs::Entity e : world.query<ecs::Entity, ecs::Changed<spec::Form>>()) fresh.insert(e);
  std::vector<ecs::Entity> forms;
  // Collects the forms that carry one marker type. The search through `forms` keeps an entity with
  // several markers from being filled twice, and a form enters only if the inputs changed or the
  // form itself is fresh.
  const auto each = [&](auto marker) {
    using M = decltype(marker);
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>, ecs::With<spec::InstanceValues>>())
      if (std::ranges::find(forms, e) == forms.end() && (changed || fresh.contains(e))) forms.push_back(e);
  };
  each(layout::InspectorForm{});
  each(layout::NotesForm{});
  each(layout::ProjectForm{});
  each(layout::ShellRoot{});
  each(search::SearchForm{});
  for (const ecs::Entity e : forms) {
    // An entity without a form component still gets the window fields, as values_in accepts a null
    // form.
    spec::FormValues values = form_values(*studio, appearance, world.get<spec::Form>(e));
    auto current = world.get_mut<spec::InstanceValues>(e);
    // The values are compared through read() and replaced through get() only if they differ, so an
    // unchanged form is not written to and code that watches for changes is not woken for nothing.
    if (current && !(current->read().values == values)) current->get().values = std::move(values);
  }
}

}  // namespace tessarine::inspector
