// The property catalog: the program's built-in description of what an author
// can set. For every scope (the slide, elements in general, each kind of
// element) it lists the option keys with their value type, aliases, choices
// and default; it holds named choice lists with display titles, and the
// named colours. Beside it: the built-in tables of newer effects and the
// sample data of new charts.
//
// The catalog is one document built into the program, read on the first call
// of catalog() (from any thread) and never changed afterwards, so lookups
// hand out references into it without locking. It does not resolve values:
// effective values combine it with the store and the theme elsewhere.
#pragma once

#include <array>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsr_model::catalog {

// One option of a scope.
struct OptionDef {
  std::string key;
  // Other names the option may be written under in Markdown option lines.
  std::vector<std::string> aliases;
  // "enum", "bool", "int", "float", "string", "color", "css", "transition",
  // "animation", "backgroundImage", "shadow", "fill" or "rounded".
  std::string type;
  // The choices of an "enum" option, in order. A default need not be one of
  // them ("block_alignment" defaults to "default").
  std::vector<std::string> values;
  // Always text: "100", "false", "0.25".
  std::optional<std::string> default_;
  // One-line description for tooltips; empty for the options added in code.
  std::string doc;

  friend bool operator==(const OptionDef&, const OptionDef&) = default;
};

// One entry of a named choice list.
struct EnumItem {
  std::string id;  // the stored value
  std::string title;
  std::optional<std::string> group;      // animation kinds: "element", "chart" or "text"
  std::optional<std::string> parameter;  // "moveDirection" or "scaleDirection"
  std::optional<float> defaultWidth;     // a new shape's size in points
  std::optional<float> defaultHeight;
  std::vector<std::string> optionKeys;  // the shape scope's keys that apply to this shape

  friend bool operator==(const EnumItem&, const EnumItem&) = default;
};

struct NamedColor {
  std::string name;
  std::string hex;  // "#rrggbb", lower case

  friend bool operator==(const NamedColor&, const NamedColor&) = default;
};

// Every lookup compares texts exactly: case matters, nothing is trimmed.
struct Catalog {
  std::map<std::string, std::vector<OptionDef>, std::less<>> scopes;
  std::map<std::string, std::vector<EnumItem>, std::less<>> enums;
  std::vector<NamedColor> colors;

  // The options of a scope in catalog order; empty for an unknown scope.
  std::span<const OptionDef> options(std::string_view scope) const;
  // The first option of the scope with exactly this key, or null. Aliases
  // are not keys: the Markdown import maps them itself.
  const OptionDef* option(std::string_view scope, std::string_view key) const;
  // The items of a choice list in order; empty for an unknown list.
  std::span<const EnumItem> items(std::string_view list) const;
  // (id, title) of each item of a choice list; empty for an unknown list.
  std::vector<std::pair<std::string, std::string>> choices(std::string_view list) const;
  // The title of the first item whose id is value, else titlecase(value).
  std::string title(std::string_view list, std::string_view value) const;

  friend bool operator==(const Catalog&, const Catalog&) = default;
};

// The process-wide catalog, read from the built-in document on first use.
// A built-in document that does not read stops the program with a message
// beginning "catalog.json"; the unit tests read it, so a release cannot.
const Catalog& catalog();

// The built-in document, as compiled into the program.
std::string_view document_text();
// Reads a catalog document and adds the options that live in code (see
// catalog.cpp). The error is "catalog.json: " and the reader's message.
std::expected<Catalog, std::string> read_document(std::string_view document);

// One row of the built-in effect tables that the inspector's pickers list.
struct NewEffect {
  std::string_view id;
  std::string_view title;
  std::string_view group;      // "element", "text", "emphasis", "3d-text" or "transition"
  std::string_view parameter;  // "direction", "origin" or empty for none
};

inline constexpr std::array<NewEffect, 14> BUILD_EFFECTS{{
    {"rise", "Rise", "element", "direction"},
    {"drop", "Drop and Bounce", "element", ""},
    {"flip-x", "Flip Horizontally", "element", ""},
    {"flip-y", "Flip Vertically", "element", ""},
    {"rotate", "Rotate", "element", "origin"},
    {"swing", "Swing", "element", "origin"},
    {"spring-pop", "Spring Pop", "element", "origin"},
    {"iris", "Iris", "element", ""},
    {"wipe", "Wipe", "element", "direction"},
    {"blur-in", "Blur", "element", ""},
    {"word-rise", "Word Rise", "text", "direction"},
    {"letter-cascade", "Letter Cascade", "text", ""},
    {"highlight-sweep", "Highlight Sweep", "text", ""},
    {"scramble", "Scramble", "text", ""},
}};

inline constexpr std::array<NewEffect, 13> EMPHASIS_EFFECTS{{
    {"pulse", "Pulse", "emphasis", "origin"},
    {"shake", "Shake", "emphasis", ""},
    {"wiggle", "Wiggle", "emphasis", ""},
    {"bounce", "Bounce", "emphasis", ""},
    {"spin", "Spin", "emphasis", "origin"},
    {"flash", "Flash", "emphasis", ""},
    {"heartbeat", "Heartbeat", "emphasis", "origin"},
    {"rubber-band", "Rubber Band", "emphasis", ""},
    {"glow", "Glow", "emphasis", ""},
    {"fire", "Fire", "emphasis", ""},
    {"color-shift", "Color Shift", "emphasis", ""},
    {"rotate-letters", "Rotate Letters", "3d-text", ""},
    {"jump-letters", "Jump Letters", "3d-text", ""},
}};

inline constexpr std::array<NewEffect, 9> TRANSITION_EFFECTS{{
    {"push", "Push", "transition", "direction"},
    {"wipe", "Wipe", "transition", "direction"},
    {"zoom", "Zoom", "transition", ""},
    {"cube", "Cube", "transition", "direction"},
    {"dissolve", "Dissolve", "transition", ""},
    {"smart-move", "Smart Move", "transition", ""},
    {"page-curl", "Page Curl", "transition", "direction"},
    {"swap", "Swap", "transition", ""},
    {"blinds", "Blinds", "transition", ""},
}};

// The display title of an animation, emphasis or transition kind: the effect
// tables first, then the catalog lists "animationTypes" and
// "transitionTypes", else titlecase(id).
std::string effect_title(std::string_view id);

// The extra parameter a kind takes: "direction", "origin", "scale", or the
// empty text for none.
std::string_view effect_parameter(std::string_view id);

// The rows of a new chart of this kind, the first row its header.
std::vector<std::vector<std::string>> sample_chart(std::string_view kind);

}  // namespace tsr_model::catalog
