// The animated background table, the settings text and its lookups.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "slide_values.hpp"
#include "text.hpp"
#include "tsr_deck/backgrounds.hpp"

namespace tsr_deck::background {

namespace {

using kind::Choice;
using kind::Flag;
using kind::Number;
using kind::Palette;

// Decides which of the two texts in TSR_DARK becomes the default. In the table the dark variant is
// the higher number wherever the pair is used, so an effect is a little stronger on a dark slide.
bool dark(const Look& l) { return look::luminance(l.background) < 0.35F; }

// An exact, case-sensitive match. Masters not named here, such as title1 and code, get the eclipse
// figure.
std::string master_shape(std::string_view master) {
  if (master == "regular1") return "tidal";
  if (master == "regular2") return "halo";
  if (master == "title2") return "silk";
  return "eclipse";
}

// The separator goes between pieces only, so one piece comes back unchanged and an empty list
// gives an empty string.
std::string join(const std::vector<std::string>& pieces, std::string_view by) {
  std::string out;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) out += by;
    out += pieces[k];
  }
  return out;
}

// Shared by the entries made with background_colour(). It has to stay above BACKGROUNDS in this
// file, because table() copies it during static initialisation.
const std::vector<std::string_view> kBg = {"bg", "bgcolor", "bgcolors"};

// Defaults are written as text, the same form a user would type, so num(), flag() and colors() put
// them through the same parsers as written values.
#define TSR_LIT(text) [](const Look&, const Scene&) { return std::string(text); }
#define TSR_DARK(on_dark, on_light) \
  [](const Look& l, const Scene&) { return std::string(dark(l) ? on_dark : on_light); }
#define TSR_PALETTE(n) [](const Look& l, const Scene&) { return palette_list(l, n); }

std::string text_hex(const Look& l, const Scene&) { return hex(l.text); }
std::string background_hex(const Look& l, const Scene&) { return hex(l.background); }

Setting morph() { return {"morph", "Morph", Flag{}, {}, TSR_LIT("on")}; }
Setting background_colour() {
  return {"background", "Background", kind::Color{}, kBg, background_hex};
}

// Keys and aliases must be lower case, because pairs() lower-cases what the user wrote before the
// lookup. Within one background the first setting that answers to a name wins, so an alias must
// not repeat a name used further up. Each entry has a "colors" setting, which Values::colors()
// relies on: find() aborts the program for a key the background lacks.
std::array<Background, 7> table() {
  return {{
      {"stipple-field",
       "Stipple Field",
       {{"shapes",
         "Figure",
         Choice{{{"eclipse", "Eclipse"},
                 {"silk", "Silk"},
                 {"tidal", "Tidal"},
                 {"halo", "Halo"},
                 {"field", "Field"}}},
         {"shape"},
         [](const Look& l, const Scene&) { return master_shape(l.master); }},
        {"colors", "Color", kind::Color{}, {"color"}, text_hex},
        {"pixel-opacity",
         "Opacity",
         Number{0, 1, 0.05F},
         {"opacity"},
         [](const Look& l, const Scene&) { return std::string(l.code_master ? "0.18" : "0.3"); }},
        {"pixel-size", "Dot pitch", Number{2, 64, 1}, {}, TSR_LIT("6")},
        {"pace", "Speed", Number{0, 10, 0.1F}, {"speed"}, TSR_LIT("1")},
        {"flow", "Flow", Number{0, 8, 0.1F}, {}, TSR_LIT("0")},
        {"invert", "Invert", Flag{}, {}, TSR_LIT("off")},
        morph()}},
      {"living-light",
       "Living Light",
       {{"colors", "Color", Palette{3}, {"color"}, TSR_PALETTE(3)},
        {"intensity", "Intensity", Number{0, 2, 0.05F}, {}, TSR_DARK("0.5", "0.4")},
        {"radius", "Radius", Number{0.02F, 3, 0.05F}, {}, TSR_LIT("0.45")},
        {"speed", "Speed", Number{0, 10, 0.1F}, {"pace"}, TSR_LIT("1")},
        morph()}},
      {"sine-grid",
       "Sine Grid",
       {{"colors", "Color", Palette{3}, {"color"}, TSR_PALETTE(3)},
        background_colour(),
        {"density", "Density", Number{8, 80, 1}, {"cells"}, TSR_LIT("30")},
        {"amplitude", "Swell", Number{0, 1.5F, 0.05F}, {}, TSR_LIT("1")},
        {"frequency", "Waves", Number{0.2F, 3, 0.1F}, {}, TSR_LIT("1.2")},
        {"line-width", "Line width", Number{0.5F, 8, 0.5F}, {"line"}, TSR_LIT("1.5")},
        {"opacity", "Opacity", Number{0, 1, 0.05F}, {}, TSR_DARK("0.75", "0.5")},
        {"speed", "Speed", Number{0, 5, 0.1F}, {"pace"}, TSR_LIT("1")},
        {"scroll", "Scroll", Number{-3, 3, 0.1F}, {}, TSR_LIT("0.5")},
        morph()}},
      {"shapes",
       "Shapes",
       {{"colors", "Color", Palette{4}, {"color", "lines"}, TSR_PALETTE(4)},
        background_colour(),
        {"count", "Shapes", Number{1, 6, 1}, {}, TSR_LIT("3")},
        {"line-width", "Line width", Number{0.5F, 12, 0.5F}, {"line"}, TSR_LIT("3")},
        {"dash", "Dash", Number{0, 60, 1}, {}, TSR_LIT("14")},
        {"fill", "Fill", Number{0, 1, 0.01F}, {}, TSR_LIT("0.05")},
        {"opacity", "Opacity", Number{0, 1, 0.05F}, {}, TSR_DARK("0.8", "0.7")},
        {"speed", "Speed", Number{0, 5, 0.1F}, {"pace"}, TSR_LIT("1")},
        {"seed",
         "Arrangement",
         Number{0, 999, 1},
         {},
         [](const Look&, const Scene& s) { return std::to_string(7 * s.index + 1); }},
        morph()}},
      {"floating-cubes",
       "Floating Cubes",
       {{"colors", "Color", Palette{3}, {"color", "cubecolor"}, TSR_PALETTE(3)},
        background_colour(),
        {"count", "Cubes", Number{1, 24, 1}, {}, TSR_LIT("16")},
        {"size", "Size", Number{0.3F, 3, 0.1F}, {}, TSR_LIT("1")},
        {"opacity", "Opacity", Number{0, 1, 0.05F}, {}, TSR_DARK("0.7", "0.5")},
        {"speed", "Speed", Number{0, 5, 0.1F}, {"pace"}, TSR_LIT("1")},
        {"travel", "Travel a slide", Number{0, 3, 0.1F}, {}, TSR_LIT("1")},
        morph()}},
      {"light-curtain",
       "Light Curtain",
       {{"colors", "Color", Palette{3}, {"color"}, TSR_PALETTE(3)},
        background_colour(),
        {"center", "Position", Number{0, 1, 0.01F}, {}, TSR_LIT("0.77")},
        {"width", "Width", Number{0.05F, 1, 0.01F}, {}, TSR_LIT("0.22")},
        {"intensity", "Intensity", Number{0, 1, 0.05F}, {}, TSR_LIT("0.8")},
        {"speed", "Speed", Number{0, 5, 0.1F}, {"pace"}, TSR_LIT("1")},
        morph()}},
      {"moving-words",
       "Moving Words",
       {{"text",
         "Words",
         kind::Text{},
         {"words"},
         [](const Look&, const Scene& s) { return join(default_words(s.title), ", "); }},
        {"colors",
         "Color",
         Palette{2},
         {"color", "fontcolors"},
         [](const Look& l, const Scene&) {
           // Both tones start from the slide background and use small weights, 0.055 of the text
           // colour and 0.11 of the accent. The comma between them is what parse_list() splits on.
           return hex(look::mix(l.background, l.text, 0.055F)) + ", " +
                  hex(look::mix(l.background, l.accent, 0.11F));
         }},
        background_colour(),
        {"size", "Size", Number{16, 240, 2}, {"fontsize"}, TSR_LIT("56")},
        {"font",
         "Font",
         kind::Text{},
         {"fontname"},
         [](const Look& l, const Scene&) { return l.heading_font; }},
        {"opacity", "Opacity", Number{0, 1, 0.05F}, {}, TSR_LIT("1")},
        {"speed", "Speed", Number{0, 5, 0.1F}, {"pace"}, TSR_LIT("1")}}},
  }};
}

#undef TSR_LIT
#undef TSR_DARK
#undef TSR_PALETTE

// Reads the whole text as one number or gives nothing. Trailing percent signs are dropped without
// scaling, so "50 %" reads as 50.
std::optional<float> parse_number(std::string_view text) {
  auto t = text::trim(text);
  while (!t.empty() && t.back() == '%') t.remove_suffix(1);
  // Trimmed a second time because removing the percent sign can expose a space, and from_chars
  // would stop there.
  t = text::trim(t);
  // from_chars accepts a leading minus but not a plus.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  float v = 0;
  const auto [end, ec] =
      std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // Requiring the end pointer to reach the end refuses "12px". The finite test is needed because
  // from_chars also accepts "inf" and "nan".
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Any text outside these four words, including an empty one, counts as off.
bool flag_text(std::string_view text) {
  const auto t = text::ascii_lower(text::trim(text));
  return t == "1" || t == "on" || t == "yes" || t == "true";
}

// Pieces that are not colours are skipped, so the result can be shorter than the written list, or
// empty. list_item() differs: there a blank piece still takes up a position.
std::vector<Color> parse_list(std::string_view text) {
  std::vector<Color> out;
  std::size_t at = 0;
  // The comparison includes the end so that empty text and text ending in a comma still get one
  // last, empty piece. The break on npos is what ends the loop. The other splitters here work the
  // same way.
  while (at <= text.size()) {
    const auto comma = text.find(',', at);
    const auto piece = text::trim(
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
    if (auto c = look::parse_color(piece)) out.push_back(*c);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return out;
}

// Helps master_entries() tell a per-master map from a plain value that happens to contain a colon.
// Only "*" or a run of ASCII letters, digits, hyphens and underscores passes.
bool valid_master_name(std::string_view name) {
  if (name == "*") return true;
  if (name.empty()) return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// The reverse of pairs(), giving for example "speed: 2; dash: 4". Text that goes through both
// comes out with lower-case keys and even spacing.
std::string write_pairs(const std::vector<Pair>& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += "; ";
    out += k + ": " + v;
  }
  return out;
}

}  // namespace

// background() and Background::setting() hand out pointers into this array, which stay valid
// because it is const and lives as long as the program.
const std::array<Background, 7> BACKGROUNDS = table();

// Compares exactly, so callers pass names already in lower case.
bool Setting::answers_to(std::string_view name) const {
  return key == name || std::ranges::find(aliases, name) != aliases.end();
}

const Setting* Background::setting(std::string_view name) const {
  for (const auto& s : settings) {
    if (s.answers_to(name)) return &s;
  }
  return nullptr;
}

// Gives null for an unknown id. Settings::only() and prune() also use it to test whether a key's
// prefix names a background at all.
const Background* background(std::string_view id) {
  for (const auto& b : BACKGROUNDS) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

// Splits a combination such as "shapes + none + sine-grid" into shapes and sine-grid. Order and
// duplicates are kept, and ids are not checked against the table.
std::vector<std::string> names(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const auto plus = text.find('+', at);
    const auto piece = text::trim(
        text.substr(at, plus == std::string_view::npos ? std::string_view::npos : plus - at));
    if (!piece.empty() && piece != "none") out.emplace_back(piece);
    if (plus == std::string_view::npos) break;
    at = plus + 1;
  }
  return out;
}

// Returns the animation text first and its settings text second. A property without a value reads
// as an empty string, which names() and pairs() both turn into an empty list.
std::pair<std::string, std::string> slide_strings(const tsr_model::props::Props& props,
                                                  std::uint64_t slide) {
  const auto read = [&](std::string_view key) {
    const auto v = layout::slide_values::value(props, slide, key);
    return v ? v->display() : std::string();
  };
  return {read("background-animation"), read("background-animation-settings")};
}

// Entries without a colon or with an empty key are dropped. Repeated keys are all kept in written
// order, because Settings::raw() lets the last one win.
std::vector<Pair> pairs(std::string_view text) {
  std::vector<Pair> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const auto semi = text.find(';', at);
    const auto entry =
        text.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
    // Only the first colon splits, so "speed: title1: 2, *: 1" keeps "title1: 2, *: 1" as its
    // value for master_entries() to read later.
    if (const auto colon = entry.find(':'); colon != std::string_view::npos) {
      auto key = text::ascii_lower(text::trim(entry.substr(0, colon)));
      if (!key.empty())
        out.emplace_back(std::move(key), std::string(text::trim(entry.substr(colon + 1))));
    }
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
  return out;
}

// Reads a value that differs by master. "title1: #fff, #000, *: red" becomes title1 with
// "#fff,#000" and * with "red". A result of nullopt means the value is plain and should be used as
// it stands.
std::optional<std::vector<Pair>> master_entries(std::string_view value) {
  std::vector<Pair> items;
  bool any_colon = false;
  std::size_t at = 0;
  while (at <= value.size()) {
    const auto comma = value.find(',', at);
    const auto piece =
        value.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    if (const auto colon = piece.find(':'); colon != std::string_view::npos) {
      const auto name = text::trim(piece.substr(0, colon));
      // One unsuitable name makes the whole value plain, even when earlier pieces looked like map
      // entries.
      if (!valid_master_name(name)) return std::nullopt;
      any_colon = true;
      items.emplace_back(std::string(name), std::string(text::trim(piece.substr(colon + 1))));
    } else if (!items.empty()) {
      // A piece without a colon continues the previous entry. The comma is put back so that a list
      // of colours survives the split.
      items.back().second += ",";
      items.back().second += text::trim(piece);
    } else if (!text::trim(piece).empty()) {
      // A leading piece that belongs to no name: a plain value.
      return std::nullopt;
    }
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  // Without a colon this point is reached only when all pieces were blank, as in "" or ",".
  if (!any_colon) return std::nullopt;
  return items;
}

// Resolves per-master values for one master, so the later lookups see plain values. For master
// code, "title1: 2, *: 1" becomes "1".
Settings Settings::parse(std::span<const Pair> pairs, std::string_view master) {
  Settings out;
  const auto lower_master = text::ascii_lower(master);
  for (const auto& [key, value] : pairs) {
    std::string resolved = value;
    if (const auto map = master_entries(value)) {
      std::optional<std::string> own, fallback;
      for (const auto& [name, v] : *map) {
        // Master names match in any letter case, while "default" must be lower case. If a name is
        // repeated, the last entry counts.
        if (text::ascii_lower(name) == lower_master) own = v;
        if (name == "*" || name == "default") fallback = v;
      }
      // An entry for this master wins even when it is empty: "title1:, *: 3" on title1 resolves to
      // nothing, not to 3.
      resolved = own ? *own : fallback.value_or("");
    }
    // An empty value is left out instead of stored, so it cannot hide an earlier pair with the
    // same key, and without one the default applies.
    if (!resolved.empty()) out.pairs.emplace_back(key, std::move(resolved));
  }
  return out;
}

// Narrows shared settings to one background. For shapes, "speed: 1; shapes.speed: 2;
// sine-grid.speed: 3" leaves speed 1 and then speed 2, and raw() picks 2. Order is preserved, so a
// later plain key overrides an earlier prefixed one.
Settings Settings::only(std::string_view id, std::span<const std::string> ids,
                        const Settings& settings) {
  Settings out;
  for (const auto& [key, value] : settings.pairs) {
    const auto dot = key.find('.');
    if (dot == std::string::npos) {
      out.pairs.emplace_back(key, value);
      continue;
    }
    const std::string_view prefix = std::string_view(key).substr(0, dot);
    if (prefix == id) {
      out.pairs.emplace_back(key.substr(dot + 1), value);
    } else if (std::ranges::find(ids, prefix) == ids.end() && background(prefix) == nullptr) {
      out.pairs.emplace_back(key, value);
    }
  }
  return out;
}

// Searches from the back, which is what makes the last of several equal keys win. Aliases are not
// considered here; written() handles them.
std::optional<std::string> Settings::raw(std::string_view key) const {
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return std::nullopt;
}

// An unknown key is a programming error, not user input, so it stops the program. Callers may only
// ask for settings this background has. The lengths are passed to fprintf because a string_view
// need not end in a null character.
const Setting& Values::find(std::string_view key) const {
  if (const auto* s = background->setting(key)) return *s;
  std::fprintf(stderr, "%.*s has no setting '%.*s'\n", static_cast<int>(background->id.size()),
               background->id.data(), static_cast<int>(key.size()), key.data());
  std::abort();
}

// The key may itself be an alias. The main name is tried first, then the aliases in table order,
// so for living-light "speed: 2; pace: 3" gives 2 although pace comes later.
std::optional<std::string> Values::written(std::string_view key) const {
  const auto& s = find(key);
  if (auto v = settings.raw(s.key)) return v;
  for (const auto alias : s.aliases) {
    if (auto v = settings.raw(alias)) return v;
  }
  return std::nullopt;
}

// Computed on each call from the current look and scene. The look pointer is dereferenced, so it
// must be set.
std::string Values::default_(std::string_view key) const {
  return find(key).default_(*look, scene);
}

// Tries the written value, then the default, then 0. Text that is not a number, such as "speed:
// fast", falls back to the default and is not an error.
float Values::num(std::string_view key) const {
  const auto& s = find(key);
  std::optional<float> v;
  if (const auto w = written(key)) v = parse_number(*w);
  if (!v) v = parse_number(default_(key));
  float out = v.value_or(0.0F);
  // The range applies to defaults as well. The seed of shapes is 7 * index + 1, so slide index 143
  // gives 1002 and comes back as 999.
  if (const auto* n = std::get_if<Number>(&s.kind)) out = std::clamp(out, n->min, n->max);
  return out;
}

// Unlike num(), unrecognised text does not fall back to the default: "morph: maybe" reads as off
// although morph defaults to on.
bool Values::flag(std::string_view key) const {
  const auto w = written(key);
  return flag_text(w ? *w : default_(key));
}

// One readable colour is enough for the written list to be used. Its length is not matched to the
// palette size, so callers must cope with fewer or more colours.
std::vector<Color> Values::colors() const {
  if (const auto w = written("colors")) {
    if (auto list = parse_list(*w); !list.empty()) return list;
  }
  return parse_list(default_("colors"));
}

// Writes RGB only; alpha is lost. A channel of 0.5 becomes 127.5, rounds to 128 and prints as 80.
std::string hex(Color color) {
  const auto byte = [](float c) {
    // NaN is replaced first because clamp would pass it through, and converting it to int is
    // undefined.
    const float v = std::round(std::clamp(std::isnan(c) ? 0.0F : c, 0.0F, 1.0F) * 255.0F);
    return std::min(static_cast<int>(v), 255);
  };
  // Exactly "#", six digits and the terminating null. This fits because byte() stays within 0 to
  // 255.
  char out[8];
  std::snprintf(out, sizeof out, "#%02X%02X%02X", byte(color.r), byte(color.g), byte(color.b));
  return out;
}

std::string palette_list(const Look& l, std::size_t count) {
  // Missing theme colours are replaced by mixes. A strong colour equal to the accent is replaced
  // too, so that the palette does not simply open with the same colour twice.
  const std::array<Color, 4> candidates = {
      l.accent,
      l.strong && *l.strong != l.accent ? *l.strong : look::mix(l.accent, l.text, 0.5F),
      l.emphasis ? *l.emphasis : look::mix(l.accent, l.background, 0.4F),
      look::mix(l.text, l.background, 0.5F),
  };
  std::vector<std::string> out;
  // Only four candidates exist, so a larger count yields four colours.
  for (std::size_t k = 0; k < std::min<std::size_t>(count, 4); ++k)
    out.push_back(hex(candidates[k]));
  return join(out, ", ");
}

// Takes up to five upper-case words from the slide title. "The Art of UI" gives THE and ART, and
// punctuation inside a word is removed, so "Don't" gives DONT.
std::vector<std::string> default_words(std::string_view title) {
  std::vector<std::string> words;
  for (const auto word : text::split_whitespace(title)) {
    std::string kept;
    for (std::size_t at = 0; at < word.size();) {
      // Steps by decoded character, not by byte, so a multi-byte letter is kept or dropped as a
      // whole.
      const auto d = text::decode(word, at);
      if (text::is_alphanumeric(d.cp)) kept += word.substr(at, d.len);
      at += d.len;
    }
    if (!kept.empty()) words.push_back(text::unicode_upper(kept));
  }
  // Counts characters, since a byte count would treat a two-letter accented word as long.
  const auto long_word = [](const std::string& w) {
    std::size_t chars = 0;
    for (std::size_t at = 0; at < w.size(); at += text::decode(w, at).len) ++chars;
    return chars > 2;
  };
  // Short words go only when a longer one exists; a title like "UI UX" keeps both words.
  if (std::ranges::any_of(words, long_word))
    std::erase_if(words, [&](const auto& w) { return !long_word(w); });
  // Cut after the short words are gone, so they do not use up the five places.
  if (words.size() > 5) words.resize(5);
  if (words.empty()) return {"MOVING", "WORDS"};
  return words;
}

// Ties plain keys to one background: with id shapes, "pace: 2; foo: 1" becomes "shapes.pace: 2;
// foo: 1". Aliases stay as written. With an unknown id no key changes, but the text is still
// rewritten in the even form.
std::string qualify_settings(std::string_view text, std::string_view id) {
  const auto* b = background(id);
  auto list = pairs(text);
  for (auto& [key, value] : list) {
    if (key.find('.') == std::string::npos && b != nullptr && b->setting(key) != nullptr) {
      key = std::string(id) + "." + key;
    }
  }
  return write_pairs(list);
}

// Drops settings that none of the listed backgrounds can use. With only shapes listed, "speed: 1;
// cells: 9; sine-grid.speed: 2; shapes.dash: 4" keeps speed and shapes.dash.
std::string prune(std::string_view text, std::span<const std::string> ids) {
  std::vector<Pair> kept;
  for (auto& pair : pairs(text)) {
    const auto& key = pair.first;
    bool keep = false;
    const auto dot = key.find('.');
    const auto prefix =
        dot == std::string::npos ? std::string_view() : std::string_view(key).substr(0, dot);
    // A dotted key with an unknown prefix is treated as unqualified. It is then looked up whole,
    // and as no name in the table contains a dot, it is removed.
    const bool qualified =
        dot != std::string::npos &&
        (background(prefix) != nullptr || std::ranges::find(ids, prefix) != ids.end());
    if (qualified) {
      const auto* b = background(prefix);
      keep = std::ranges::find(ids, prefix) != ids.end() && b != nullptr &&
             b->setting(key.substr(dot + 1)) != nullptr;
    } else {
      keep = std::ranges::any_of(ids, [&](const std::string& id) {
        const auto* b = background(id);
        return b != nullptr && b->setting(key) != nullptr;
      });
    }
    // The move has to come last, because key and prefix refer to the string inside pair.
    if (keep) kept.push_back(std::move(pair));
  }
  return write_pairs(kept);
}

// The index counts from zero and blank pieces hold their place: in "a, , c" index 1 gives nothing
// and index 2 gives "c". An index past the end also gives nothing.
std::optional<std::string> list_item(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t k = 0;; ++k) {
    const auto comma = text.find(',', at);
    if (k == index) {
      const auto piece = text::trim(
          text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
      return piece.empty() ? std::nullopt : std::optional(std::string(piece));
    }
    if (comma == std::string_view::npos) return std::nullopt;
    at = comma + 1;
  }
}

}  // namespace tsr_deck::background
