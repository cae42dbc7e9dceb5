/*
 * Answers what a theme gives a deck: resolved values, fonts, surface images, shaders and other
 * named parts, artwork, and the master a slide falls under. The Theme methods read the manifest
 * through bundle, which may be null, and then return nothing, null or an empty list. Where tokens
 * matter, an optional property store is passed along so that the deck's own tokens win over the
 * theme's. The free functions at the end name the keys and masters for slide content, with
 * slide_master relying on section_subtitle for one of its cases.
 */
#include "tsr_model/themes/lookups.hpp"

#include <algorithm>
#include <cstdio>

#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/expressions.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_model::themes {

using props::PropValue;
using props::Target;

namespace {

constexpr std::string_view kArtworkPrefix = "theme-artwork:";

// The lookup holds a reference to the theme and the bare store pointer, so it must not outlive
// either. With a null store only the theme's tokens count.
expressions::Lookup lookup_over(const Theme& theme, const props::Props* store) {
  return [&theme, store](std::string_view name) -> std::optional<PropValue> {
    if (store) {
      if (auto own = deck_token(*store, name)) return own;
    }
    return theme.token(name);
  };
}

// Returns a pointer into the map, not a copy, so it is good only as long as the map entry is.
template <typename Map>
const typename Map::mapped_type* find_in(const Map& map, std::string_view name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

std::string fnv1a_hex(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // Bytes are taken as unsigned because a negative char would be sign-extended and disturb the
  // upper bits of the hash.
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  // Sixteen zero-padded hex digits and the terminator, so each hash has the same length.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

// Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. "é" stored
// as two bytes counts once.
std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(
      text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool deck_flag(const props::Props& store, std::string_view key) {
  auto value = resolve::deck_value(store, key);
  return value && value->as_bool() == true;
}

}  // namespace

// Empty both when the manifest lacks the key and when its value holds a reference that can't be
// resolved.
std::optional<PropValue> Theme::resolved(const props::Props* store, std::string_view key) const {
  auto value = raw(key);
  if (!value) return std::nullopt;
  return expressions::resolve(*value, lookup_over(*this, store));
}

// Collects the text values of keys ending in "font", in manifest order. A font used under several
// keys is listed once, at its first place; the comparison is made after tokens are expanded, so
// two different references can fold into one entry.
std::vector<std::string> Theme::fonts_resolved(const props::Props* store) const {
  std::vector<std::string> fonts;
  const Manifest* manifest = bundle();
  if (!manifest) return fonts;
  for (const auto& [key, unused] : manifest->values) {
    if (!key.ends_with("font")) continue;
    auto value = resolved(store, key);
    if (!value || !value->is_text()) continue;
    std::string text(*value->as_str());
    if (std::ranges::find(fonts, text) == fonts.end()) fonts.push_back(std::move(text));
  }
  return fonts;
}

// Picks out the listed map keys in manifest order, not in the order of kKeys. Unlike
// fonts_resolved it keeps repeats, and values that aren't text are added in their display form.
std::vector<std::string> Theme::surface_images_with(const props::Props* store) const {
  static constexpr std::string_view kKeys[] = {
      "theme.iris.normal-map", "theme.iris.roughness-map", "theme.oblique.normal-map",
      "theme.oblique.brushed-map", "theme.studio.environment-map"};
  std::vector<std::string> images;
  const Manifest* manifest = bundle();
  if (!manifest) return images;
  for (const auto& [key, unused] : manifest->values) {
    if (std::ranges::find(kKeys, key) == std::end(kKeys)) continue;
    if (auto value = resolved(store, key)) images.push_back(value->display());
  }
  return images;
}

// Like the four lookups after it, returns null both for an unknown name and for a manifest that
// couldn't be loaded. The pointer refers into the manifest, which install does not replace once
// one is stored.
const ThemeShader* Theme::shader(std::string_view name) const {
  const Manifest* m = bundle();
  return m ? find_in(m->shaders, name) : nullptr;
}
const ThemeProgram* Theme::effect(std::string_view name) const {
  const Manifest* m = bundle();
  return m ? find_in(m->effects, name) : nullptr;
}
const ThemeProgram* Theme::transition(std::string_view name) const {
  const Manifest* m = bundle();
  return m ? find_in(m->transitions, name) : nullptr;
}
const ThemeScript* Theme::script(std::string_view name) const {
  const Manifest* m = bundle();
  return m ? find_in(m->scripts, name) : nullptr;
}
const ThemeCodeTheme* Theme::code_theme(std::string_view name) const {
  const Manifest* m = bundle();
  return m ? find_in(m->code_themes, name) : nullptr;
}

// Names are copied, but the shader pointers still belong to the manifest.
std::vector<std::pair<std::string, const ThemeShader*>> Theme::shaders() const {
  std::vector<std::pair<std::string, const ThemeShader*>> all;
  if (const Manifest* m = bundle()) {
    for (const auto& [name, shader] : m->shaders) all.emplace_back(name, &shader);
  }
  return all;
}

// For a theme "night" and artwork "logo" the id is "theme-artwork:night/logo.svg", or
// "theme-artwork:night/logo~" with 16 hex digits and ".svg" if the source uses tokens. The format
// must stay in step with artwork_bytes_for, which takes it apart again.
std::optional<std::string> Theme::artwork_id(const props::Props* store,
                                             std::string_view name) const {
  const Manifest* m = bundle();
  const std::string* source = m ? find_in(m->artwork, name) : nullptr;
  if (!source) return std::nullopt;
  const std::string expanded = expressions::expand_source(*source, lookup_over(*this, store));
  std::string id = std::string(kArtworkPrefix) + id_ + "/" + std::string(name);
  // Artwork that uses tokens changes with them, and so must every cache key.
  if (source->find("var(") != std::string::npos) id += "~" + fnv1a_hex(expanded);
  return id + ".svg";
}

// Takes apart an id made by artwork_id and returns nothing if the prefix, theme or suffix doesn't
// fit. The hash is dropped without being compared, so the bytes follow the tokens in the store
// passed now, even for an id made under earlier ones.
std::optional<std::string> Theme::artwork_bytes_for(const props::Props* store,
                                                    std::string_view id) const {
  if (!id.starts_with(kArtworkPrefix)) return std::nullopt;
  id.remove_prefix(kArtworkPrefix.size());
  const std::size_t slash = id.find('/');
  if (slash == std::string_view::npos || id.substr(0, slash) != id_) return std::nullopt;
  std::string_view name = id.substr(slash + 1);
  if (!name.ends_with(".svg")) return std::nullopt;
  name.remove_suffix(4);
  // Without a "~" find gives npos, and substr then keeps the whole name.
  name = name.substr(0, name.find('~'));
  const Manifest* m = bundle();
  const std::string* source = m ? find_in(m->artwork, name) : nullptr;
  if (!source) return std::nullopt;
  return expressions::expand_source(*source, lookup_over(*this, store));
}

// Pairs the element's own scope with the broader family it shares, in the form element_keys takes.
// Both are views of literals and stay valid.
std::pair<std::string_view, std::string_view> element_kind(const deck::ElementKind& kind) {
  using K = deck::ElementKind;
  static constexpr std::string_view kHeadings[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
  switch (kind.tag) {
    case K::Headline:
      // Levels outside 1 to 6 fall to "h6", which also keeps the array index in range.
      return {kind.level >= 1 && kind.level <= 6 ? kHeadings[kind.level - 1] : "h6", "heading"};
    case K::Paragraph:
      return {"paragraph", "body"};
    case K::List:
      return {"list", "body"};
    case K::Quote:
      return {"quote", "body"};
    case K::Code:
      return {"code", "body"};
    case K::Table:
      return {"table", "body"};
    case K::Image:
      return {"image", "object"};
    case K::Media:
      return {"media", "object"};
    case K::Shape:
      return {"shape", "object"};
    case K::Chart:
      return {"chart", "object"};
  }
  return {"paragraph", "body"};
}

// Runs from the most specific key to the most general. For "title1", "h1", "heading" and "color"
// that is theme.title1.h1.color, theme.title1.heading.color, theme.h1.color, theme.heading.color.
std::array<std::string, 4> element_keys(std::string_view master, std::string_view scope,
                                        std::string_view family, std::string_view key) {
  const std::string m(master), s(scope), f(family), k(key);
  return {"theme." + m + "." + s + "." + k, "theme." + m + "." + f + "." + k,
          "theme." + s + "." + k, "theme." + f + "." + k};
}

// True when the flag is on, a headline comes first, and the single paragraph has exactly one
// non-blank line of at most 90 code points. Other element kinds are not refused here; slide_master
// rules them out beforehand through title_like.
bool section_subtitle(const props::Props& store, std::span<const deck::Element> elements) {
  using K = deck::ElementKind;
  if (!deck_flag(store, "theme.section-subtitles")) return false;
  if (elements.empty() || elements.front().kind.tag != K::Headline) return false;
  const deck::Element* paragraph = nullptr;
  for (const auto& element : elements) {
    if (element.kind.tag != K::Paragraph) continue;
    if (paragraph) return false;
    paragraph = &element;
  }
  if (!paragraph) return false;
  std::optional<std::string_view> only;
  for (std::string_view text : paragraph->lines) {
    // One stored line may itself contain line feeds, so each is split again: "Intro\n\n" counts as
    // one line, "a\nb" as two and fails.
    while (true) {
      const std::size_t feed = text.find('\n');
      std::string_view line = text.substr(0, feed);
      if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      line = props::trim_unicode_space(line);
      if (!line.empty()) {
        if (only) return false;
        only = line;
      }
      if (feed == std::string_view::npos) break;
      text.remove_prefix(feed + 1);
    }
  }
  return only && scalar_count(*only) < 91;
}

// Tries the slide's own master, then the deck's, then guesses from the content if the deck allows
// it. The order of the tests decides overlaps, so moving one changes which master a slide gets.
std::string slide_master(const props::Props& store, const deck::Slide& slide) {
  using K = deck::ElementKind;
  if (auto authored = store.get(Target::slide(slide.key), "master")) {
    // An authored master whose references can't be resolved is passed over, and the deck's value
    // gets its turn.
    if (auto value = expand(store, *authored)) return value->display();
  }
  if (auto deck_master = resolve::deck_value(store, "slide.master")) return deck_master->display();
  if (!deck_flag(store, "theme.content-masters")) return "regular1";

  const auto& elements = slide.elements;
  auto any = [&](auto pred) { return std::ranges::any_of(elements, pred); };
  auto all = [&](auto pred) { return std::ranges::all_of(elements, pred); };
  auto is = [](K::Tag tag) { return [tag](const deck::Element& e) { return e.kind.tag == tag; }; };
  // One to three elements, headlines and paragraphs only, with at least one level 1 headline.
  const bool title_like =
      !elements.empty() && elements.size() <= 3 &&
      any([](const deck::Element& e) { return e.kind.tag == K::Headline && e.kind.level == 1; }) &&
      all([](const deck::Element& e) {
        return e.kind.tag == K::Headline || e.kind.tag == K::Paragraph;
      });
  // Code is tested before alignment, so a two-column slide with code is still "code".
  if (any(is(K::Code))) return "code";
  auto alignment = resolve::effective(store, Target::slide(slide.key), "alignment", "slide").value;
  if (alignment && alignment->as_str() == "two_column") return "regular2";
  if (title_like && slide.index == 0) return "title1";
  // Reached by title-like slides after the first. A headline with an ordinary paragraph fails both
  // tests and ends as "regular1" unless the subtitle rule accepts it.
  if (title_like && (all(is(K::Headline)) || section_subtitle(store, elements))) return "title2";
  if (elements.empty()) return "regular1";
  // Requiring a quote keeps slides of headlines alone out of this case, such as a single level 2
  // headline.
  if (any(is(K::Quote)) && all([](const deck::Element& e) {
        return e.kind.tag == K::Quote || e.kind.tag == K::Headline;
      })) {
    return "title2";
  }
  return "regular1";
}

}  // namespace tsr_model::themes
