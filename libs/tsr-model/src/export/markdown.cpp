/*
 * Turns a deck with its blocks and property store into Markdown text. One form carries the
 * properties along as option fields, written on separator lines, on lines above elements and on
 * lines starting with ";;"; the other drops the fields and keeps the text and, if asked, the
 * notes. For the first form, control runs from the deck to its slides, from a slide to its
 * elements, and back into the slide routine for the children of a toggle. One field builder serves
 * decks, slides, elements and groups, and its values pass through quoting and number helpers meant
 * to let them read back unchanged. The store and blocks are only read, so the functions share no
 * mutable state.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/structure.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/export.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/walkthrough/fields.hpp"
#include "written_key.hpp"

namespace tsr_model::export_ {

using props::PropValue;
using props::Target;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

namespace {

// The seconds are the fallback for a missing ".duration" property, so a stored "fade" transition
// without one is written as "(0.60;fade)".
constexpr AnimationKey kSlideKeys[] = {{"transition", 0.6}, {"animate", 0.4}};
constexpr AnimationKey kElementKeys[] = {{"animate-in", 0.4}, {"animate-out", 0.4}, {"emphasis", 0.8}};

// Looked up as "scene-3d." plus the name on the group's target; the order here is the order in
// which the fields are written.
constexpr std::string_view kSceneKeys[] = {
    "enabled",     "yaw",          "environment", "environment-rotation", "panels",  "environment-map",
    "light-angle", "light-radius", "key-color",   "fill-color",           "shadows"};

// If one of these is set on the element, or on the deck with an "element." prefix, the shadow
// already shows up in a field and options_for adds no default color.
constexpr std::string_view kShadowKeys[] = {"shadow.color", "shadow.x", "shadow.y", "shadow.blur",
                                            "shadow.spread"};

// The code point at `at` and its length; a stray byte counts as itself.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  // A continuation byte (0x80 to 0xBF) in lead position falls through to length 1, as does a
  // sequence cut off by the end of the text, so the caller moves on by at least one byte and no
  // read passes the end.
  std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (at + len > text.size()) len = 1;
  if (len == 1) return {b, 1};
  // The mask drops the length bits of the lead byte. For C2 A0 the length is 2, C2 & 1F gives 2,
  // and (2 << 6) | 20 gives A0, the no-break space. Continuation bytes are masked but not checked.
  char32_t c = b & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {c, len};
}

// The Unicode white space characters, listed by hand so that the answer does not depend on the C
// locale, as std::isspace would.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Empty text needs quotes because a bare field would show no value at all.
bool needs_quotes(std::string_view text) {
  if (text.empty()) return true;
  for (std::size_t at = 0; at < text.size();) {
    const auto [c, len] = decode(text, at);
    at += len;
    if (is_white_space(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // These characters structure fields, shorthands and strings. The range test must come before
    // the cast: U+012C cut down to one byte would be 2C, a comma.
    if (c < 0x80 && std::string_view(",;:()\"#\\").find(static_cast<char>(c)) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Works byte by byte; bytes from 0x20 up, apart from the quote and the backslash, are copied as
// they are, so UTF-8 sequences stay whole.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

// The number must fill the whole text, so "12px" gives nothing, and so do an empty text and a
// value out of range. std::from_chars takes no leading plus sign but does accept "inf" and "nan",
// which callers have to consider.
std::optional<double> read_number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Whether the option reader would take the unquoted text for a boolean or a
// number; such texts are quoted so they come back as texts.
bool reads_as_scalar(std::string_view text) {
  if (text == "true" || text == "false") return true;
  std::string_view body = text;
  // The sign is removed here because std::from_chars rejects "+". Demanding a digit or a dot next
  // keeps out "inf", "nan" and doubled signs such as "+-5".
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) return false;
  const auto number = read_number(body);
  return number && std::isfinite(*number);
}

// The shown form of a number, unless it would read back as another number.
std::string number_text(double value) {
  const PropValue shown = PropValue::number(value);
  std::string text = shown.display();
  // NaN differs from itself and would fail the comparison below, so non-finite values leave early
  // with their display form.
  if (!std::isfinite(value)) return text;
  // The display form is kept only if it parses to exactly the same double; otherwise plain_number
  // supplies enough digits.
  if (const auto back = read_number(text); back && *back == value) return text;
  return plain_number(value);
}

// A plain property's value in a field.
std::string value_text(const PropValue& value) {
  if (value.is_number()) return number_text(*value.as_f64());
  const std::string text = value.display();
  // The text "12" needs no quotes by the rules of quote(), yet bare it would come back as a
  // number, so it is quoted here.
  if (value.is_text() && reads_as_scalar(text)) return json_string(text);
  return quote(text);
}

// Returns the value unquoted. In effect parameters the surrounding "kind(...)" text is quoted as a
// whole by options_for.
std::string shown_text(const PropValue& value) {
  if (value.is_number()) {
    if (const auto number = value.as_f64()) return number_text(*number);
  }
  return value.display();
}

bool skipped(std::span<const std::string_view> skip, std::string_view key) {
  return std::find(skip.begin(), skip.end(), key) != skip.end();
}

// Gives an empty view when nothing is stored under the key, which direction_in_shorthand then
// takes as a no.
std::string_view parameter_of(const props::Props& store, const Target& target, std::string_view key) {
  const auto name = store.get(target, key);
  if (!name) return {};
  return catalog::effect_parameter(name->display());
}

// options_for asks this twice, once to put the direction into the shorthand and once to leave out
// its separate field. Both places must use the same test, or a direction would be written twice or
// lost.
bool direction_in_shorthand(const props::Props& store, const Target& target, std::string_view key) {
  const std::string_view parameter = parameter_of(store, target, key);
  return parameter == "scale" || parameter == "direction";
}

// Adds the separator only when something precedes the field, so the call order is the field order
// and callers may start from an empty string.
void join_field(std::string& out, std::string_view field) {
  if (!out.empty()) out += ", ";
  out += field;
}

// Texts are quoted here one by one, and options_for then quotes the whole entry again, so a text
// with a comma ends up as an escaped string inside a string.
std::string emphasis_parameter(const PropValue& value) {
  if (value.is_bool()) return value.display();
  if (value.is_number()) {
    const auto number = value.as_f64();
    return number ? plain_number(*number) : value.display();
  }
  return quote(value.display());
}

// Builds the comma-separated fields in a fixed order: animation shorthands, plain properties, a
// default shadow, effects, walkthrough fields, emphasis entries. The skip list affects the plain
// properties alone, and the kind matters only for how written_key resolves a key. The result is
// empty when there is nothing to write.
std::string options_for(const props::Props& store, const Target& target, std::optional<deck::ElementKind> kind,
                        std::span<const AnimationKey> animation_keys, std::span<const std::string_view> skip) {
  std::string out;
  // Animations as shorthands.
  for (const AnimationKey& animation : animation_keys) {
    const auto name = store.get(target, animation.key);
    if (!name) continue;
    const std::string key(animation.key);
    double duration = animation.duration;
    // A stored duration that does not convert to a number leaves the fallback in place.
    if (const auto stored = store.get(target, key + ".duration")) {
      if (const auto seconds = stored->as_f64()) duration = *seconds;
    }
    // An effect "fade" of 0.4 seconds with direction "left" gives "(0.40;fade;left)"; the
    // parentheses and semicolons then make quote() wrap it.
    std::string value = "(" + duration_text(duration) + ";" + name->display();
    // A direction that the effect's parameter does not cover stays out of the shorthand and is
    // written by the plain pass below as a "-direction" field.
    if (const auto direction = store.get(target, key + ".direction");
        direction && direction_in_shorthand(store, target, animation.key)) {
      value += ";" + direction->display();
    }
    value += ")";
    join_field(out, key + ": " + quote(value));
  }
  // Plain properties.
  for (const std::string& key : store.content_keys(target)) {
    if (key.starts_with('@')) continue;
    // Notes are left to tessarine_markdown_with_notes, which writes them as lines after the slide
    // if asked to.
    if (target.kind == Target::Slide && key == "notes") continue;
    if (skipped(skip, key)) continue;
    const PropValue value = *store.get(target, key);
    const std::size_t dot = key.find('.');
    // Without a dot, substr gets npos and the head is the whole key, so "emphasis" matches its
    // animation just as "emphasis.duration" does.
    const std::string_view head = std::string_view(key).substr(0, dot);
    const bool animated = std::any_of(animation_keys.begin(), animation_keys.end(),
                                      [&](const AnimationKey& a) { return a.key == head; });
    if (animated) {
      const std::string_view tail = dot == std::string::npos ? std::string_view() : std::string_view(key).substr(dot + 1);
      // The name and the duration belong to the shorthand. Other parts get a field of their own,
      // such as "animate-in.delay" as "animate-in-delay".
      if (dot == std::string::npos || tail == "duration") continue;
      if (tail == "direction" && direction_in_shorthand(store, target, head)) continue;
      join_field(out, std::string(head) + "-" + std::string(tail) + ": " + value_text(value));
      continue;
    }
    join_field(out, written_key(target, kind, key) + ": " + value_text(value));
  }
  if (target.kind == Target::Element) {
    const props::Owner owner = props::Owner::element(target.id);
    // The built-in shadow is on by default, so a bare one still needs a field.
    if (effects::has_shadow(store, owner)) {
      const bool own = std::any_of(std::begin(kShadowKeys), std::end(kShadowKeys),
                                   [&](std::string_view k) { return store.get(target, k).has_value(); });
      // Deck-wide shadow settings are written among the deck's own fields, so they too make the
      // bare default unnecessary.
      const bool deck_wide = std::any_of(std::begin(kShadowKeys), std::end(kShadowKeys), [&](std::string_view k) {
        return store.get(Target::deck(), "element." + std::string(k)).has_value();
      });
      if (!own && !deck_wide) join_field(out, "shadow-color: \"#000000\"");
    }
  }
  // Effects other than the built-ins, numbered from 1.
  if (const auto owner = target.as_owner()) {
    // The counter moves only for entries that are written: a built-in followed by two others gives
    // effect-1 and effect-2.
    std::size_t n = 0;
    for (const effects::Entry& entry : effects::stack(store, *owner)) {
      if (entry.builtin()) continue;
      const Target item = Target::item_of(*owner, props::Collection::Effects, entry.id);
      std::string parameters;
      for (const std::string& key : store.keys(item)) {
        // The type already stands in front of the parentheses, and a disabled entry is marked by
        // the " off" suffix, as in "blur(radius=4) off".
        if (key == "enabled" || key == "type") continue;
        if (!parameters.empty()) parameters += ";";
        parameters += key + "=" + shown_text(*store.get(item, key));
      }
      std::string value = entry.kind + "(" + parameters + ")";
      if (!entry.enabled) value += " off";
      join_field(out, "effect-" + std::to_string(++n) + ": " + quote(value));
    }
  }
  if (target.kind == Target::Element) {
    for (const auto& [key, value] : walkthrough::export_fields(store, target.id)) {
      join_field(out, key + ": " + (value.is_text() ? quote(value.display()) : shown_text(value)));
    }
    std::size_t n = 0;
    for (const anim::EmphasisEntry& entry : anim::emphasis_entries(store, target.id)) {
      // The element's own property was written as a shorthand above. Skipping it before the
      // counter moves lets the remaining entries start at emphasis-1.
      if (!entry.item) continue;  // the legacy entry is the element's own "emphasis" property
      const std::string& name = entry.effect;
      const Target t = anim::emphasis_target(target.id, *entry.item);
      std::string parameters;
      for (const std::string& key : store.keys(t)) {
        if (key == "type") continue;
        if (!parameters.empty()) parameters += ";";
        parameters += key + "=" + emphasis_parameter(*store.get(t, key));
      }
      join_field(out, "emphasis-" + std::to_string(++n) + ": " + quote(name + "(" + parameters + ")"));
    }
  }
  return out;
}

std::string trim_end(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Empty text counts as blank, since std::all_of holds for an empty range.
bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// The language is glued to the opening backticks, so it may hold just letters, digits and a few
// signs. "c++" passes; "plain text" fails on the space and stays an option field.
bool fence_language(std::string_view language) {
  if (language.empty()) return false;
  return std::all_of(language.begin(), language.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("#+-._").find(c) != std::string_view::npos;
  });
}

// Tells whether a group can be expressed entirely by scene fields on its members. It needs an
// enabled scene or a scene name, no content property outside "scene-3d." and no nested group;
// otherwise slide_text_in gives it a layer-folder line.
bool is_scene_group(const props::Props& store, const groups::Tree& tree, std::uint64_t group) {
  const Target target = Target::element(group);
  if (!groups::scene_enabled(store, group) && !store.get(target, "scene-3d.name")) return false;
  for (const std::string& key : store.content_keys(target)) {
    if (!key.starts_with("scene-3d.")) return false;
  }
  const auto children = tree.children(group);
  return std::none_of(children.begin(), children.end(), [](std::uint64_t id) { return groups::is_group(id); });
}

// Declared ahead because element_text calls it for the children of a toggle, and it calls
// element_text for each element it writes.
std::string slide_text_in(const deck::Slide& slide, std::span<const Block> blocks, const props::Props& store);

// The Markdown of one element's blocks; a toggle with its children.
std::string element_text(const deck::Slide& slide, const deck::Element& element, std::span<const Block> blocks,
                         const std::vector<std::uint8_t>& levels, const props::Props& store, std::size_t& end) {
  const std::size_t first = element.blocks.start;
  end = std::min(element.blocks.end, blocks.size());
  const bool toggle = blocks[first].kind.tag == BlockKind::Toggle;
  // A toggle reaches beyond its own element: it takes in the following blocks with a deeper list
  // level. With levels 0, 1, 2, 0 it covers the first three. The levels are counted from the
  // slide's first block, hence the subtraction.
  if (toggle) {
    end = first + 1;
    const std::uint8_t level = levels[first - slide.blocks.start];
    while (end < slide.blocks.end && levels[end - slide.blocks.start] > level) ++end;
  }
  const std::uint8_t base = blocks[first].indent;
  std::vector<Block> copies(blocks.begin() + static_cast<std::ptrdiff_t>(first),
                            blocks.begin() + static_cast<std::ptrdiff_t>(toggle ? first + 1 : end));
  // Indents become relative to the first block, so 2, 3, 2 turns into 0, 1, 0; a smaller indent
  // stops at 0 instead of wrapping around.
  for (Block& block : copies) block.indent = block.indent > base ? block.indent - base : 0;
  std::string text = markdown(copies);
  if (!toggle) return text;
  // Only the toggle's own block was rendered. Cutting at the first blank line keeps its opening
  // part, so that the children can follow before the closing tag is added.
  if (const std::size_t blank = text.find("\n\n"); blank != std::string::npos) text.resize(blank);
  text += "\n\n";
  const std::span<const Block> children = blocks.subspan(first + 1, end - first - 1);
  // Slides derived from the children have block ranges counted from the first child, so the
  // recursive call must receive this span and not the full one.
  const deck::Deck inner = deck::derive(children);
  std::string body;
  for (const deck::Slide& part : inner.slides) {
    const std::string piece = slide_text_in(part, children, store);
    if (piece.empty()) continue;
    if (!body.empty()) body += "\n\n";
    body += piece;
  }
  text += body;
  text += "\n\n</details>";
  return text;
}

// Collects pieces in writing order, folder lines first and then the elements with the blocks
// between them, and joins them with blank lines. The position p is the first block not yet
// written.
std::string slide_text_in(const deck::Slide& slide, std::span<const Block> blocks, const props::Props& store) {
  std::vector<std::string> pieces;
  std::vector<std::uint64_t> ids;
  for (const auto& element : slide.elements) ids.push_back(element.id);
  const groups::Tree tree(store, ids);
  std::map<std::uint64_t, bool> scene;
  const auto scene_group = [&](std::uint64_t group) {
    // The verdict on a group is cached, because the folder pass and each member ask for it and
    // must get the same answer.
    auto [it, fresh] = scene.try_emplace(group, false);
    if (fresh) it->second = is_scene_group(store, tree, group);
    return it->second;
  };
  for (const std::uint64_t node : tree.nodes(std::nullopt)) {
    if (!groups::is_group(node) || scene_group(node)) continue;
    pieces.push_back(";; layer-folder " + std::to_string(node) + " :: " +
                     options_for(store, Target::element(node), std::nullopt, {}, {}));
  }
  const auto mattes = framing::mattes(store, ids);
  const std::span<const Block> slide_blocks =
      blocks.subspan(slide.blocks.start, std::min(slide.blocks.end, blocks.size()) - slide.blocks.start);
  const std::vector<std::uint8_t> levels = tsr_blocks::list_levels(slide_blocks);
  std::map<std::uint64_t, bool> scene_started;
  std::size_t p = slide.blocks.start;
  for (const deck::Element& element : slide.elements) {
    // The element lies inside a toggle that is already written. After a toggle over blocks 3 to 6,
    // p is 7 and an element starting at 5 is passed over.
    if (element.blocks.start < p) continue;
    if (element.blocks.start > p) {
      // Blocks before the next element that belong to no element are still written, but without
      // fields.
      const std::string between = markdown(blocks.subspan(p, element.blocks.start - p));
      if (!is_blank(between)) pieces.push_back(between);
    }
    const Target target = Target::element(element.id);
    std::vector<std::string_view> skip;
    std::string language;
    if (element.kind.tag == deck::ElementKind::Code) {
      if (const auto stored = store.get(target, "language")) {
        language = stored->display();
        // A language that fits the fence is left out of the fields and inserted after the
        // backticks further down; otherwise it is cleared here so that the field alone carries it.
        if (fence_language(language)) {
          skip.push_back("language");
        } else {
          language.clear();
        }
      }
    }
    std::string fields;
    const auto group = groups::group_of(store, element.id);
    if (group && groups::is_group(*group) && scene_group(*group)) {
      // The scene field below names the group, so the raw group property would repeat it.
      skip.push_back("group");
      const Target group_target = Target::element(*group);
      const auto name = store.get(group_target, "scene-3d.name");
      fields = "scene-3d: " + quote(name ? name->display() : "group-" + std::to_string(*group));
      // Each member carries the scene's name, but the settings go on the first member written, so
      // they appear once per group.
      if (!scene_started[*group]) {
        scene_started[*group] = true;
        for (const std::string_view key : kSceneKeys) {
          const auto value = store.get(group_target, "scene-3d." + std::string(key));
          if (!value) continue;
          // Only a real boolean true is left implicit; false, or a value of another type, is
          // written out.
          if (key == "enabled" && value->as_bool() == true && value->is_bool()) continue;
          fields += ", scene-3d-" + std::string(key) + ": " + value_text(*value);
        }
      }
      const std::string own = options_for(store, target, element.kind, kElementKeys, skip);
      if (!own.empty()) fields += ", " + own;
    } else {
      fields = options_for(store, target, element.kind, kElementKeys, skip);
    }
    if (std::find(mattes.begin(), mattes.end(), element.id) != mattes.end()) {
      join_field(fields, "element-id: " + std::to_string(element.id));
    }
    std::size_t end = 0;
    std::string text = element_text(slide, element, blocks, levels, store, end);
    if (!language.empty() && text.starts_with("```")) {
      // The backticks are counted because a fence may be longer than three; "```" with language
      // "cpp" becomes "```cpp".
      const std::size_t ticks = text.find_first_not_of('`');
      text.insert(ticks == std::string::npos ? text.size() : ticks, language);
    }
    pieces.push_back(fields.empty() ? text : ":: " + fields + "\n" + text);
    // For a toggle this lies past its children, which makes the test at the top of the loop skip
    // their elements.
    p = end;
  }
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += "\n\n";
    out += pieces[i];
  }
  return out;
}

std::string notes_of(const props::Props& store, std::uint64_t slide) {
  const auto value = store.get(Target::slide(slide), "notes");
  return value ? value->display() : std::string();
}

}  // namespace

std::span<const AnimationKey> slide_animation_keys() { return kSlideKeys; }
std::span<const AnimationKey> element_animation_keys() { return kElementKeys; }

std::string plain_number(double value) {
  if (!std::isfinite(value)) return PropValue::number(value).display();
  // Catches negative zero as well, which std::to_chars would print as "-0".
  if (value == 0) return "0";
  char buffer[400];
  // Fixed format without a precision gives the shortest digits that read back exactly and has no
  // exponent: 1e-6 becomes "0.000001". The longest double in this form takes fewer than 330
  // characters, so the buffer suffices.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return PropValue::number(value).display();
  return std::string(buffer, end);
}

std::string duration_text(double seconds) {
  if (!std::isfinite(seconds)) return plain_number(seconds);
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
  if (ec != std::errc()) return plain_number(seconds);
  std::string text(buffer, end);
  // Two decimals are used only if they lose nothing: 0.4 gives "0.40", while 0.125 does not
  // survive rounding and is written as "0.125".
  if (const auto back = read_number(text); back && *back == seconds) return text;
  return plain_number(seconds);
}

std::string quote(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  return json_string(text);
}

std::vector<std::string> notes(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // The bound includes the end of the text, so a final newline yields one more, empty line, and
  // empty text yields a single ";;".
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    std::string line(text.substr(at, nl - at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The outer trim turns the prefix of an empty line from ";; " into ";;", leaving no trailing
    // space.
    line = trim_end(";; " + trim_end(std::move(line)));
    out.push_back(std::move(line));
    at = nl + 1;
  }
  return out;
}

// Renders a copy of the blocks through a temporary editor, so the caller's blocks stay untouched,
// and trims the end so that callers control the blank lines.
std::string markdown(std::span<const Block> blocks) {
  const tsr_blocks::Editor fragment =
      tsr_blocks::Editor::fragment(std::vector<Block>(blocks.begin(), blocks.end()));
  return trim_end(fragment.to_markdown());
}

std::string options(const props::Props& store, const Target& target, std::span<const AnimationKey> animation_keys,
                    std::span<const std::string_view> skip) {
  return options_for(store, target, std::nullopt, animation_keys, skip);
}

std::string slide_text(const deck::Slide& slide, std::span<const Block> blocks, const props::Props& store) {
  return slide_text_in(slide, blocks, store);
}

std::string tessarine_markdown_with_notes(const deck::Deck& deck, std::span<const Block> blocks,
                                          const props::Props& store, Notes with_notes) {
  std::string out;
  if (const std::string deck_fields = options(store, Target::deck(), {}, {}); !deck_fields.empty()) {
    out += ";; deck defaults and theme (spike keys): " + deck_fields + "\n\n";
  }
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const deck::Slide& slide = deck.slides[i];
    const std::string fields = options(store, Target::slide(slide.key), kSlideKeys, {});
    if (i > 0) {
      // The slide text before this ends in one newline, so the leading one makes a blank line.
      // Without it, Markdown would read "---" below a paragraph as a heading underline.
      out += fields.empty() ? "\n---\n\n" : "\n--- :: " + fields + "\n\n";
    } else if (!fields.empty()) {
      // No separator precedes the first slide, so its fields get a "***" line of their own;
      // without fields nothing is written.
      out += "*** :: " + fields + "\n\n";
    }
    out += slide_text(slide, blocks, store);
    out += "\n";
    if (with_notes == Notes::Yes) {
      const std::string text = notes_of(store, slide.key);
      if (!is_blank(text)) {
        out += "\n";
        const auto lines = notes(text);
        for (std::size_t l = 0; l < lines.size(); ++l) {
          if (l) out += "\n";
          out += lines[l];
        }
        out += "\n";
      }
    }
  }
  return out;
}

// Renders each slide's block range in one go, without elements, groups or fields; the store is
// consulted for notes alone.
std::string github_markdown(const deck::Deck& deck, std::span<const Block> blocks, const props::Props& store,
                            Notes with_notes, Separators separators) {
  std::string out;
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const deck::Slide& slide = deck.slides[i];
    if (i) out += separators == Separators::Yes ? "\n\n---\n\n" : "\n\n";
    const std::size_t end = std::min(slide.blocks.end, blocks.size());
    out += markdown(blocks.subspan(slide.blocks.start, end - slide.blocks.start));
    if (with_notes == Notes::Yes) {
      const std::string text = notes_of(store, slide.key);
      if (!is_blank(text)) {
        // The bare ">" line keeps the title and the notes in one block quote while separating them
        // into paragraphs.
        out += "\n\n> **Speaker notes**\n>\n";
        std::size_t at = 0;
        bool first = true;
        while (at <= text.size()) {
          std::size_t nl = text.find('\n', at);
          if (nl == std::string::npos) nl = text.size();
          if (!first) out += "\n";
          first = false;
          // Empty lines get the prefix too, since an unmarked blank line would end the quote
          // early.
          out += "> ";
          out.append(text, at, nl - at);
          at = nl + 1;
        }
      }
    }
  }
  out += "\n";
  return out;
}

}  // namespace tsr_model::export_
