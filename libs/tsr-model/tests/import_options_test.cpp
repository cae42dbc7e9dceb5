/*
 * Tests for reading option text such as "key: value, key: value" into typed properties. They
 * follow the steps of that work: a written key is resolved to its stored name and type, the text
 * is split into fields, values are unquoted and typed, and apply() joins these and writes to a
 * store. Numbered keys for effects, emphasis and code walkthroughs become ordered items of a
 * collection instead of plain properties. What cannot be used is reported as warnings, and a few
 * ids are handed back to the caller in an Applied. Each apply() case starts from an empty store by
 * way of run().
 */
#include "tsr_model/import/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tsr_model/effects.hpp"

namespace tsr_model::import::options {
namespace {

using props::Collection;
using props::Owner;
using props::PropValue;
using props::Props;
using props::Target;
using Warnings = std::vector<std::string>;

PropValue txt(std::string v) { return PropValue::text(std::move(v)); }
PropValue num(double v) { return PropValue::number(v); }
PropValue yes(bool v) { return PropValue::boolean(v); }

// One id serves as both a target and an owner: properties are read through kElement, collections
// through Owner::element(kEl).
constexpr std::uint64_t kEl = 7;
const Target kElement = Target::element(kEl);
const Target kSlide = Target::slide(3);

// Puts the type in front of the value, so the number 42 ("num 42") and the text 42 ("text 42") do
// not compare equal, and a failure shows which one was stored.
std::string show(const std::optional<PropValue>& value) {
  if (!value) return "(none)";
  const char* tag = value->is_bool() ? "bool " : value->is_number() ? "num " : "text ";
  return tag + value->display();
}

// Every item of an owner's collection as key=value lists, in order.
std::vector<std::string> items(const Props& store, const Owner& owner, Collection collection) {
  std::vector<std::string> out;
  for (const auto id : store.items(owner, collection)) {
    std::string line;
    // Keys are listed in the order the store gives them, not as written: "pulse(scale=1.2;
    // origin=top)" is expected as origin, scale, type.
    for (const auto& key : store.keys(Target::item_of(owner, collection, id))) {
      if (!line.empty()) line += " ";
      line += key + "=" + show(store.get(Target::item_of(owner, collection, id), key));
    }
    out.push_back(line);
  }
  return out;
}

// Checks the table as a whole against its own naming rule, then a few entries by name.
TEST(OptionKeys, ThemeAliasTableHasItsEntries) {
  std::map<std::string, int, std::less<>> by_type;
  for (const auto& [alias, resolved] : KEY_TYPES) {
    // Must hold before the type is dereferenced on the next line; a failure ends the test.
    ASSERT_TRUE(resolved.type) << alias;
    ++by_type[std::string(*resolved.type)];
    // The alias is the key without "theme." and with dots written as hyphens.
    ASSERT_TRUE(resolved.key.starts_with("theme.")) << alias;
    // Cuts the six characters of "theme.", so "theme.title1.h1.size" becomes "title1.h1.size" and,
    // with the dots replaced, the alias "title1-h1-size". A key that itself holds a hyphen passes
    // too, since it is compared after the replacement.
    std::string back = resolved.key.substr(6);
    std::ranges::replace(back, '.', '-');
    EXPECT_EQ(back, alias);
  }
  EXPECT_EQ(KEY_TYPES.size(), 333u);  // a repeated alias would have stopped the program
  // The three counts add up to the 333 entries above, so a new alias means changing the total and
  // the count of its type.
  EXPECT_EQ(by_type, (std::map<std::string, int, std::less<>>{{"bool", 5}, {"float", 131}, {"string", 197}}));
  ASSERT_NE(KEY_TYPES.find("title1-h1-size"), nullptr);
  EXPECT_EQ(*KEY_TYPES.find("title1-h1-size"), (Resolved{"theme.title1.h1.size", "float"}));
  EXPECT_EQ(*KEY_TYPES.find("studio-environment"), (Resolved{"theme.studio.environment", "string"}));
  // Lookup takes the hyphenated alias; the dotted form is not found.
  EXPECT_EQ(KEY_TYPES.find("title1.h1.size"), nullptr);
}

// Expects a stored key and a type for each written key. A missing type means the key is still
// accepted, but its value will be typed by its looks alone.
TEST(OptionKeys, ResolvesWrittenKeys) {
  using K = Target::Kind;
  const std::optional<deck::ElementKind> none;
  // The element kind matters to the result: "numbers" is a bool on a code element and has no type
  // when the kind is not given.
  const std::optional<deck::ElementKind> code = deck::ElementKind(deck::ElementKind::Code);
  struct Case {
    K target;
    std::optional<deck::ElementKind> kind;
    std::string_view key;
    Resolved want;
  };
  // Turning hyphens into dots is not mechanical. "look-fog-density" becomes look.fog.density, but
  // "look-motion-blur" keeps the hyphen because motion-blur is one name; an unknown look key has
  // its hyphens changed and gets no type. The target decides as well: "valign" is typed on a slide
  // but not on a deck, where it needs the slide prefix. Case counts, so "Layer-Name" is not the
  // known key. In theme lists "bullet-size-2" splits off its level as .2, while "bullet-size-4"
  // does not.
  const Case cases[] = {
      // Deck-wide prefixes.
      {K::Deck, none, "look-fog-density", {"look.fog.density", "float"}},
      {K::Deck, none, "look-fog", {"look.fog", "string"}},
      {K::Deck, none, "look-motion-blur", {"look.motion-blur", "float"}},
      {K::Deck, none, "look.lens-distortion", {"look.lens-distortion", "float"}},
      {K::Deck, none, "look-unknown-thing", {"look.unknown.thing", std::nullopt}},
      {K::Deck, none, "element-font", {"element.font", "string"}},
      {K::Deck, none, "element.shadow-color", {"element.shadow.color", "color"}},
      {K::Deck, none, "slide-vertical-align", {"slide.valign", "enum"}},
      {K::Deck, none, "guides-x", {"guides.x", "string"}},
      // A plain deck key is a deck-wide element default, not a slide key.
      {K::Deck, none, "font", {"font", "string"}},
      {K::Deck, none, "valign", {"valign", std::nullopt}},
      {K::Slide, none, "valign", {"valign", "enum"}},
      {K::Slide, none, "vertical_align", {"valign", "enum"}},
      {K::Element, none, "animate", {"animate-in", "animation"}},
      {K::Element, code, "numbers", {"numbers", "bool"}},
      {K::Element, none, "numbers", {"numbers", std::nullopt}},
      // Families.
      {K::Slide, none, "shadow-color", {"shadow.color", "color"}},
      {K::Slide, none, "shadow-colour", {"shadow-colour", std::nullopt}},
      {K::Element, none, "make-3d-roughness", {"make-3d.roughness", "float"}},
      {K::Element, none, "mask-element", {"mask.element", "string"}},
      {K::Element, none, "blur-enabled", {"blur.enabled", "bool"}},
      {K::Element, none, "animate-in.origin", {"animate-in.origin", "string"}},
      // Fixed keys.
      {K::Element, none, "scene-3d-name", {"scene-3d.name", "string"}},
      {K::Element, none, "layer-name", {"layer-name", "string"}},
      {K::Element, none, "Layer-Name", {"Layer-Name", std::nullopt}},
      // Theme keys.
      {K::Deck, none, "theme-background", {"theme.background", "string"}},
      {K::Deck, none, "theme.spacing", {"theme.spacing", "float"}},
      {K::Deck, none, "theme-studio-yaw", {"theme.studio.yaw", "float"}},
      {K::Deck, none, "theme-studio-key-color", {"theme.studio.key-color", "color"}},
      {K::Deck, none, "theme-token-accent-2", {"theme.token.accent-2", std::nullopt}},
      {K::Deck, none, "theme-code-duration", {"theme.code-duration", "float"}},
      {K::Deck, none, "theme-walkthrough-ink", {"theme.walkthrough-ink", std::nullopt}},
      {K::Deck, none, "theme-code-h1-size", {"theme.code.h1.size", "float"}},
      {K::Deck, none, "theme-title2-h1-color", {"theme.title2.h1.color", "string"}},
      {K::Deck, none, "theme-h1-color", {"theme.h1.color", "color"}},
      {K::Deck, none, "theme-quote-author-size", {"theme.quote.author.size", "float"}},
      {K::Deck, none, "theme-quote-bar-width", {"theme.quote.bar-width", "float"}},
      {K::Deck, none, "theme-table-header-italic", {"theme.table.header.italic", "bool"}},
      {K::Deck, none, "theme-list-bullet-size-2", {"theme.list.bullet-size.2", "float"}},
      {K::Deck, none, "theme-list-bullet-offset", {"theme.list.bullet-offset", "float"}},
      {K::Deck, none, "theme-list-bullet-size-4", {"theme.list.bullet-size-4", std::nullopt}},
      {K::Deck, none, "theme-list-bullet-2", {"theme.list.bullet.2", "string"}},
      {K::Deck, none, "theme-section-subtitles", {"theme.section-subtitles", "bool"}},
      {K::Deck, none, "theme-title1-section-subtitles", {"theme.title1.section-subtitles", std::nullopt}},
      {K::Deck, none, "theme-regular1-walkthrough-duration", {"theme.regular1.walkthrough-duration", "float"}},
      {K::Deck, none, "theme-background-image-build", {"theme.background-image.build", "string"}},
      {K::Deck, none, "theme-background-image-build-delay", {"theme.background-image.build.delay", "float"}},
      {K::Deck, none, "theme-display-extrude", {"theme.display.extrude", "bool"}},
      {K::Deck, none, "theme-code-emphasis-italic", {"theme.code.emphasis.italic", "bool"}},
      {K::Deck, none, "theme-heading-shadow-x", {"theme.heading.shadow.x", "float"}},
  };
  for (const auto& c : cases) EXPECT_EQ(property(c.target, c.kind, c.key), c.want) << c.key;
}

TEST(OptionKeys, CatalogLookupTakesKeysBeforeAliases) {
  // "options" is an alias and gives the key "style" with its type. The next line asks for a name
  // that is already a key and gets it back unchanged.
  EXPECT_EQ(catalog_key("slide", "options"), (Resolved{"style", "css"}));
  EXPECT_EQ(catalog_key("element", "animate-in"), (Resolved{"animate-in", "animation"}));
  // An unknown group and a name in the wrong case both give nothing, without an error.
  EXPECT_EQ(catalog_key("nowhere", "size"), std::nullopt);
  EXPECT_EQ(catalog_key("element", "Size"), std::nullopt);
}

// The delimiter counts only outside quotes and brackets, so nested lists and shorthands such as
// (0.5;fade) survive as one field.
TEST(OptionLexing, SplitsFieldsOutsideQuotesAndBrackets) {
  using Pieces = std::vector<std::string_view>;
  struct Case {
    std::string_view text;
    char delimiter;
    Pieces want;
  };
  // Pieces keep their blanks, which leaves trimming to the caller. Empty text gives one empty
  // piece, and a trailing delimiter gives an empty last one. A backslash before a quote does not
  // end the quoted part, so the comma in "say \"x,y\"" does not split.
  const Case cases[] = {
      {"", ',', {""}},
      {"a,", ',', {"a", ""}},
      {" a , b ", ',', {" a ", " b "}},
      {"x: (0.5;fade), y: \"a, b\"", ',', {"x: (0.5;fade)", " y: \"a, b\""}},
      {"a: [1,{2,3}],b", ',', {"a: [1,{2,3}]", "b"}},
      {"q: \"say \\\"x,y\\\"\",z", ',', {"q: \"say \\\"x,y\\\"\"", "z"}},
      {"), a, b", ',', {")", " a", " b"}},  // depth never goes below 0
      {"r=1; s=(a;b); t", ';', {"r=1", " s=(a;b)", " t"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fields(c.text, c.delimiter), c.want) << c.text;
}

TEST(OptionLexing, UnquotesOneLevel) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\"", "\""},
      {"\"\"", ""},
      {"\"a\\nb\\u00e9\"", "a\nb\xc3\xa9"},
      {"\"42\"", "42"},
      // Not JSON: only backslashes before quotes go.
      {"\"say \\\"hi\\\" \\q\"", "say \"hi\" \\q"},
      {"\"a\"b\"", "a\"b"},
      {"'single'", "'single'"},
  };
  for (const auto& c : cases) EXPECT_EQ(unquote(c.text), c.want) << c.text;
}

TEST(OptionLexing, TypesScalars) {
  struct Case {
    std::string_view value;
    std::optional<std::string_view> type;
    PropValue want;
  };
  // Without a type, the exact words true and false become booleans, finite decimal numbers become
  // numbers and the rest is text. "1e999" overflows and "+-3" has two signs, so both stay text.
  // With a type, a value that does not fit is kept as text and not dropped: "yes" for a bool,
  // "true" for a float. A colour stays text even when it looks like the number 12.
  const Case cases[] = {
      {"true", std::nullopt, yes(true)},
      {"True", std::nullopt, txt("True")},
      {"42", std::nullopt, num(42)},
      {"-1.5e2", std::nullopt, num(-150)},
      {"+3", std::nullopt, num(3)},
      {"+-3", std::nullopt, txt("+-3")},
      {".5", std::nullopt, num(0.5)},
      {"inf", std::nullopt, txt("inf")},
      {"1e999", std::nullopt, txt("1e999")},
      {"0x10", std::nullopt, txt("0x10")},
      {"24px", std::nullopt, txt("24px")},
      {"#FF8800", std::nullopt, txt("#FF8800")},
      {"", std::nullopt, txt("")},
      {"yes", "bool", txt("yes")},
      {"false", "bool", yes(false)},
      {"1", "bool", txt("1")},
      {"2.7", "int", num(2.7)},  // no rounding here
      {"2.5", "rounded", num(2.5)},
      {"true", "float", txt("true")},
      {"12", "color", txt("12")},
  };
  for (const auto& c : cases) EXPECT_EQ(scalar(c.value, c.type), c.want) << c.value;
}

// Holds what one call of apply() leaves behind: the store it wrote to, the warnings it added and
// the ids it returned.
struct Run {
  Props store;
  Warnings warnings;
  Applied applied;
  std::optional<PropValue> get(const Target& target, std::string_view key) const { return store.get(target, key); }
};

// The kind is passed separately because a target holds just an id, and some keys depend on the
// kind of element.
Run run(const Target& target, std::optional<deck::ElementKind> kind, std::string_view chunk) {
  Run r;
  r.applied = apply(r.store, target, kind, chunk, r.warnings);
  return r;
}

TEST(OptionApply, BlankChunksWriteNothing) {
  for (const std::string_view chunk : {"", " , ,, ", "\t"}) {
    const auto r = run(kElement, std::nullopt, chunk);
    // An empty list of targets shows that not even an empty entry was made for the element.
    EXPECT_TRUE(r.store.targets().empty()) << chunk;
    EXPECT_TRUE(r.warnings.empty()) << chunk;
  }
}

TEST(OptionApply, WarnsAboutFieldsWithoutKey) {
  // Splits into ":", "novalue", ": x" and "ok: 1". The first three lack a key or a colon and are
  // warned about with their blanks trimmed; the good field after them is still stored.
  const auto r = run(kSlide, std::nullopt, ":, novalue , : x, ok: 1");
  EXPECT_EQ(r.warnings, (Warnings{"Invalid option \":\"", "Invalid option \"novalue\"", "Invalid option \": x\""}));
  EXPECT_EQ(r.get(kSlide, "ok"), num(1));
}

TEST(OptionApply, StoresValuesByTheirKeysType) {
  // The first colon ends the key, so "a:b:c" stores "b:c" under a. When a key is repeated the last
  // value stays, and a key may contain a blank.
  const auto r = run(kElement, std::nullopt,
                     "a:b:c, plain: \"42\", bare: 42, flag: \"true\", rotation: \"42\", spin: 42,"
                     " bold: yes, italic: true, color: 12, same: 1, same: 2, list: [1, 2], odd key : x");
  struct Case {
    std::string_view key;
    std::optional<PropValue> want;
  };
  // Quotes matter where the key has no type: plain: "42" stays text while bare: 42 is a number.
  // Where the type is known it decides, so rotation: "42" is still a number and color: 12 is still
  // text.
  const Case cases[] = {
      {"a", txt("b:c")},
      {"plain", txt("42")},  // quoting keeps it text
      {"bare", num(42)},
      {"flag", txt("true")},
      {"rotation", num(42)},  // typed "int": quoted or not, a number
      {"spin", num(42)},
      {"bold", txt("yes")},
      {"italic", yes(true)},
      {"color", txt("12")},
      {"same", num(2)},
      {"list", txt("[1, 2]")},
      {"odd key", txt("x")},
  };
  for (const auto& c : cases) EXPECT_EQ(show(r.get(kElement, c.key)), show(c.want)) << c.key;
  EXPECT_TRUE(r.warnings.empty());
}

TEST(OptionApply, AddsEffectsInNumberOrder) {
  // Effects are sorted by the number in their key, not by where they stand in the text.
  // "effect-+2" also reads as 2 and stays behind the earlier effect-2, while "effect-x" has no
  // number and is stored as a plain property. Parameters are separated by semicolons; "bare" and
  // "=3" lack a name or a value and are skipped without a warning.
  const auto r = run(kSlide, std::nullopt,
                     "effect-5: glow(), effect-2: gaussian_blur(radius=12; quality=\"high\"), "
                     "effect-+2: vignette(amount=\"5\"; bare; =3) off, effect-0: noise(), effect-x: no()");
  const auto stack = effects::stack(r.store, Owner::slide(3));
  std::vector<std::string> kinds;
  for (const auto& e : stack) kinds.push_back(e.kind + (e.enabled ? "" : " off"));
  EXPECT_EQ(kinds, (std::vector<std::string>{"noise", "gaussian_blur", "vignette off", "glow"}));
  // Needed before stack[1] and stack[2] are read.
  ASSERT_EQ(stack.size(), 4u);
  // Parameters are stored on the effect's own item, found by its id, and not on the slide.
  const Target blur = effects::item_target(Owner::slide(3), stack[1].id);
  EXPECT_EQ(r.get(blur, "radius"), num(12));
  EXPECT_EQ(r.get(blur, "quality"), txt("high"));
  // Parameters are typed without the catalog: a quoted 5 is a number.
  EXPECT_EQ(r.get(effects::item_target(Owner::slide(3), stack[2].id), "amount"), num(5));
  EXPECT_EQ(r.get(kSlide, "effect-x"), txt("no()"));
  EXPECT_TRUE(r.warnings.empty());
}

TEST(OptionApply, EqualEffectNumbersKeepWrittenOrder) {
  // Both effects numbered 2 keep their written order, a before b, and 5 follows. An unstable sort
  // could swap the equal ones and change the stack.
  const auto r = run(kSlide, std::nullopt, "effect-5: c(), effect-2: a(), effect-2: b()");
  std::vector<std::string> kinds;
  for (const auto& e : effects::stack(r.store, Owner::slide(3))) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"a", "b", "c"}));
}

// On an element, blur is not a new item with a fresh id: it uses the fixed id kBlur and is
// switched through the element's own properties.
TEST(OptionApply, SwitchedOffBuiltInBlur) {
  const auto r = run(kElement, std::nullopt, "effect-1: blur(radius=3) off");
  // The 8 is not in the option text, so it comes from adding the effect. The written radius=3 goes
  // to the effect's item and does not replace it. "off" sets the flag but leaves the entry in the
  // stack.
  EXPECT_EQ(r.get(kElement, "blur"), num(8));
  EXPECT_EQ(r.get(kElement, "blur.enabled"), yes(false));
  EXPECT_EQ(r.get(effects::item_target(Owner::element(kEl), effects::kBlur), "radius"), num(3));
  const auto stack = effects::stack(r.store, Owner::element(kEl));
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack[0], (effects::Entry{"blur", effects::kBlur, false}));
}

TEST(OptionApply, WarnsAboutMalformedEffectsAndEmphasis) {
  struct Case {
    Target target;
    std::string_view chunk;
    Warnings want;
  };
  // An effect item cannot own effects itself, so on this target even the well-formed "glow()" is
  // refused.
  const Target item = Target::item_of(Owner::element(kEl), Collection::Effects, 20);
  // An effect needs a name followed by parentheses, and after them nothing except "off" set apart
  // by a blank: "glow()off" is invalid. Emphasis uses the same form but takes no "off".
  const Case cases[] = {
      {kElement, "effect-1: glow", {"Invalid effect \"glow\""}},
      {kElement, "effect-1: (x)", {"Invalid effect \"(x)\""}},
      {kElement, "effect-1: glow() extra", {"Invalid effect \"glow() extra\""}},
      {kElement, "effect-1: glow()off", {"Invalid effect \"glow()off\""}},
      {item, "effect-1: glow()", {"Invalid effect \"glow()\""}},
      {kElement, "emphasis-1: pulse", {"Invalid emphasis \"pulse\""}},
      {kElement, "emphasis-1: pulse() off", {"Invalid emphasis \"pulse() off\""}},
  };
  for (const auto& c : cases) {
    const auto r = run(c.target, std::nullopt, c.chunk);
    EXPECT_EQ(r.warnings, c.want) << c.chunk;
    // A refused entry must leave no half-made item behind in either collection.
    EXPECT_TRUE(r.store.items(Owner::element(kEl), Collection::Effects).empty()) << c.chunk;
    EXPECT_TRUE(r.store.items(Owner::element(kEl), Collection::Emphasis).empty()) << c.chunk;
  }
}

TEST(OptionApply, AddsEmphasisItemsOnElementsOnly) {
  // As with effects, the numbers set the order, so shake comes before pulse. The name in front of
  // the parentheses is stored as the item's type.
  const auto r = run(kElement, std::nullopt, "emphasis-2: pulse(scale=1.2; origin=top), emphasis-1: shake()");
  EXPECT_EQ(items(r.store, Owner::element(kEl), Collection::Emphasis),
            (std::vector<std::string>{"type=text shake", "origin=text top scale=num 1.2 type=text pulse"}));
  // A slide has no emphasis list, so the same key is kept there as an ordinary text property, with
  // no item made.
  const auto slide = run(kSlide, std::nullopt, "emphasis-1: pulse()");
  EXPECT_EQ(slide.get(kSlide, "emphasis-1"), txt("pulse()"));
  EXPECT_TRUE(slide.store.items(Owner::slide(3), Collection::Emphasis).empty());
}

// Numbered keys of a code element are gathered by number into three collections: walkthrough
// steps, marks and versions.
TEST(OptionApply, CollectsWalkthroughKeysOfCodeElements) {
  const deck::ElementKind code(deck::ElementKind::Code);
  // "step-3-..." and "focus-3-..." feed the same step, so delay, highlight and lens end up in one
  // item, with the later delay of 0.75 in place of 0.5. A bare "step-1: final" sets the version of
  // the step, a bare "mark-2" its kind and a bare "version-1" its text, with \n turned into a line
  // break.
  const auto r = run(kElement, code,
                     "step-3-delay: 0.5, step-1: final, step-0: 2, step-2-bogus: x, focus-3-highlight: true,"
                     " step-3-lens: \"true\", mark-2: highlight, mark-2-at: L3-5, mark-1-dx: -4,"
                     " version-1: \"a\\nb\", version-1-name: start, step-3-delay: 0.75, version-x: 1");
  const Owner owner = Owner::element(kEl);
  // Two items and not three: "step-2-bogus" has no known field name, so it creates no step 2.
  EXPECT_EQ(items(r.store, owner, Collection::Walkthrough),
            (std::vector<std::string>{"version=text final",
                                      "delay=num 0.75 highlight=bool true lens=bool true"}));
  EXPECT_EQ(items(r.store, owner, Collection::CodeMarks),
            (std::vector<std::string>{"dx=num -4", "at=text L3-5 kind=text highlight"}));
  EXPECT_EQ(items(r.store, owner, Collection::CodeVersions),
            (std::vector<std::string>{"name=text start text=text a\nb"}));
  // Numbers start at 1, so "step-0" is not a step. Like other keys that do not fit the pattern, it
  // is stored as a plain property and typed by its looks.
  EXPECT_EQ(r.get(kElement, "step-0"), num(2));
  EXPECT_EQ(r.get(kElement, "step-2-bogus"), txt("x"));
  EXPECT_EQ(r.get(kElement, "version-x"), num(1));
  // Other elements have no walkthrough.
  const auto plain = run(kElement, deck::ElementKind(deck::ElementKind::Paragraph), "step-1: final");
  EXPECT_EQ(plain.get(kElement, "step-1"), txt("final"));
  EXPECT_TRUE(plain.store.items(owner, Collection::Walkthrough).empty());
}

// Some values are meant for the caller and not the store: the element's own id and the id of its
// matte element are returned in Applied, and so is the name of a 3D scene.
TEST(OptionApply, ReportsIdsForTheImporter) {
  struct Case {
    std::string_view chunk;
    Applied want;
    Warnings warnings;
  };
  // The last field for an id decides, even if it is unusable: after "mask-element: 12" the empty
  // "mask.element" clears the id and gives a warning. A bad element-id also clears the earlier 40,
  // but silently. Quotes around a number and a leading plus are accepted.
  const Case cases[] = {
      {"mask.element: abc", {}, {"Invalid element matte ID \"abc\""}},
      {"mask-element: 12, mask.element: \"\"", {}, {"Invalid element matte ID \"\""}},
      {"mask-element: +12", {std::nullopt, 12, std::nullopt}, {}},
      {"element-id: 40, element-id: x", {}, {}},
      {"element-id: \"40\", scene-3d: room", {40, std::nullopt, "room"}, {}},
  };
  for (const auto& c : cases) {
    const auto r = run(kElement, std::nullopt, c.chunk);
    EXPECT_EQ(r.applied, c.want) << c.chunk;
    EXPECT_EQ(r.warnings, c.warnings) << c.chunk;
    // Neither id may reach the store, whether it was valid or not.
    EXPECT_EQ(r.get(kElement, "mask.element"), std::nullopt) << c.chunk;
    EXPECT_EQ(r.get(kElement, "element-id"), std::nullopt) << c.chunk;
  }
  // An empty scene name is written like any other value; slides keep the keys.
  EXPECT_EQ(run(kElement, std::nullopt, "scene-3d: ").get(kElement, "scene-3d"), txt(""));
  // On a slide the matte key has no special meaning and is stored as text under its own name. A
  // key starting with @ is not stored at all.
  const auto slide = run(kSlide, std::nullopt, "mask.element: 4, @effects: 1");
  EXPECT_EQ(slide.get(kSlide, "mask.element"), txt("4"));
  EXPECT_EQ(slide.get(kSlide, "@effects"), std::nullopt);
  EXPECT_EQ(slide.applied, Applied{});
}

// Merging goes field by field: a value that is set replaces the old one, and an unset one leaves
// it. So {1, 2, "x"} merged with a lone 5 in the middle gives {1, 5, "x"}.
TEST(OptionApply, MergesResultsLastSetWins) {
  Applied a{1, 2, "x"};
  a.merge({std::nullopt, 5, std::nullopt});
  EXPECT_EQ(a, (Applied{1, 5, "x"}));
  a.merge({9, std::nullopt, "y"});
  EXPECT_EQ(a, (Applied{9, 5, "y"}));
}

// A value of the form (seconds;type;detail) is spread over several properties: the main key gets
// the type, and the parts go under its name with a suffix.
TEST(OptionApply, ExpandsAnimationShorthands) {
  struct Case {
    Target target;
    std::string_view chunk;
    std::vector<std::pair<std::string_view, std::optional<PropValue>>> want;
  };
  // The third part is a direction for fade and move but an origin for rotate, and a fourth part is
  // dropped. The form must fit: the first part has to be a number, the separator a semicolon and
  // the type not empty; otherwise the whole text is stored under the main key. "size" is not an
  // animation key, so its value is not split.
  const Case cases[] = {
      {kElement, "animate-in: (0.6;fade;left)",
       {{"animate-in", txt("fade")}, {"animate-in.duration", num(0.6)}, {"animate-in.direction", txt("left")}}},
      // The alias resolves first; rotate takes an origin.
      {kElement, "animate: ( 1 ; rotate ; center ; more )",
       {{"animate-in", txt("rotate")}, {"animate-in.duration", num(1)}, {"animate-in.origin", txt("center")}}},
      {kElement, "emphasis: (2;pulse)", {{"emphasis", txt("pulse")}, {"emphasis.duration", num(2)}}},
      {Target::deck(), "element-animate-out: (1;move;up)",
       {{"element.animate-out", txt("move")},
        {"element.animate-out.duration", num(1)},
        {"element.animate-out.direction", txt("up")}}},
      {kSlide, "transition: (0.5;push)", {{"transition", txt("push")}, {"transition.duration", num(0.5)}}},
      {kElement, "animate-in: (soon;fade)", {{"animate-in", txt("(soon;fade)")}, {"animate-in.duration", std::nullopt}}},
      {kElement, "animate-in: (0.6, fade, left)", {{"animate-in", txt("(0.6, fade, left)")}}},
      {kElement, "animate-in: (0.6;)", {{"animate-in", txt("(0.6;)")}}},
      {kElement, "size: (0.6;fade)", {{"size", txt("(0.6;fade)")}, {"size.duration", std::nullopt}}},
  };
  for (const auto& c : cases) {
    const auto r = run(c.target, std::nullopt, c.chunk);
    // Asking for a key with no wanted value checks that a rejected shorthand did not leave a stray
    // duration behind.
    for (const auto& [key, want] : c.want) EXPECT_EQ(show(r.get(c.target, key)), show(want)) << c.chunk << " " << key;
  }
}

}  // namespace
}  // namespace tsr_model::import::options
