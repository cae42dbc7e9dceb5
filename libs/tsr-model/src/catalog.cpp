// Reading the built-in catalog document, the options added in code, and the
// lookups over both.
#include "tsr_model/catalog.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "json_text/reader.hpp"
#include "tsr_model/titlecase.hpp"

namespace tsr_model::catalog {

using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::Value;

// Readers, found by argument-dependent lookup beside the types. Members the
// program does not read are skipped, so the document may carry notes.

Result<OptionDef> read_json(const Reader& r, const Value& v, std::type_identity<OptionDef>) {
  // `key` and `type` must be present; the other members may be missing, and `out` then keeps what
  // OptionDef starts with. The chain fills `out` member by member, and its outcome is only looked
  // at after finish().
  OptionDef out;
  auto done = Record(r, v, "struct OptionDef")
                  .required("key", out.key)
                  .optional("aliases", out.aliases)
                  .required("type", out.type)
                  .optional("values", out.values)
                  .optional("default", out.default_)
                  .optional("doc", out.doc)
                  .finish();
  // On failure only the error goes on to the caller; the partly filled `out` is dropped.
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// An item needs just an id and a title. `parameter` may stay unset, which is why effect_parameter
// tests it before reading it.
Result<EnumItem> read_json(const Reader& r, const Value& v, std::type_identity<EnumItem>) {
  EnumItem out;
  auto done = Record(r, v, "struct EnumItem")
                  .required("id", out.id)
                  .required("title", out.title)
                  .optional("group", out.group)
                  .optional("parameter", out.parameter)
                  .optional("defaultWidth", out.defaultWidth)
                  .optional("defaultHeight", out.defaultHeight)
                  .optional("optionKeys", out.optionKeys)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

Result<NamedColor> read_json(const Reader& r, const Value& v, std::type_identity<NamedColor>) {
  NamedColor out;
  auto done = Record(r, v, "struct NamedColor")
                  .required("name", out.name)
                  .required("hex", out.hex)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// All three sections must be there, even if one is empty. A single scope may be missing from
// `scopes`, though, because add_code_options creates the ones it needs.
Result<Catalog> read_json(const Reader& r, const Value& v, std::type_identity<Catalog>) {
  Catalog out;
  auto done = Record(r, v, "struct Catalog")
                  .required("scopes", out.scopes)
                  .required("enums", out.enums)
                  .required("colors", out.colors)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

namespace {

// Options the program relies on that are not in the document: newer slide
// and element keys, the shape and code-language pickers and list timing.
// Each goes to the end of its scope's list, in this order.
struct CodeOption {
  // The views point at the string literals in code_options(), which live as long as the program.
  // add_code_options copies them into owned strings.
  std::string_view scope;
  std::string_view key;
  std::string_view type;
  // Filled for the "enum" rows and empty for the other types.
  std::vector<std::string_view> values;
  // The default as text whatever the type, such as "28" for a float. Unset means the option has no
  // default, which differs from a default of "false".
  std::optional<std::string_view> default_;
};

// Built on the first call and returned by reference, so the rows are made once.
const std::vector<CodeOption>& code_options() {
  // Only the order within one scope shows in the catalog. The "code" rows stand on both sides of
  // the "list" rows, yet that scope simply gains `language` and then `panel`.
  static const std::vector<CodeOption> options = {
      {"slide", "autoscale", "bool", {}, "false"},
      {"slide", "hide-webcam-overlay", "bool", {}, "false"},
      {"slide", "flat", "bool", {}, "false"},
      {"slide", "camera-fov", "float", {}, std::nullopt},
      {"slide", "z-reflection", "bool", {}, "false"},
      {"slide", "z-reflection.mode", "enum", {"x", "z", "frosted"}, "x"},
      {"slide", "z-reflection.strength", "float", {}, "28"},
      {"element", "width", "float", {}, std::nullopt},
      {"element", "height", "float", {}, std::nullopt},
      {"element", "z", "int", {}, std::nullopt},
      {"element", "depth", "float", {}, std::nullopt},
      {"element", "locked", "bool", {}, "false"},
      {"element", "placement", "enum", {"flow", "free"}, "flow"},
      {"element", "fit", "enum", {"fill", "fit", "stretch"}, std::nullopt},
      {"element", "mask", "string", {}, std::nullopt},
      {"shape",
       "shape",
       "enum",
       {"rectangle", "rounded-rectangle", "circle", "triangle", "polygon", "star", "line",
        "chevron", "bubble", "ring", "check", "cross", "heart", "lightning", "cloud", "arrow-up",
        "arrow-down", "arrow-left", "arrow-right"},
       std::nullopt},
      {"code",
       "language",
       "enum",
       {"rust", "swift", "javascript", "python", "go", "c", "java", "shell", "json", "markup",
        "css", "plain"},
       std::nullopt},
      {"list", "entry-stagger", "float", {}, "0"},
      {"list", "nested-with-parent", "bool", {}, "false"},
      {"code", "panel", "enum", {"reserve", "grow"}, "reserve"},
  };
  return options;
}

// Appends without looking for an existing key. Catalog::option returns the first match, so an
// option from the document wins over a row here with the same key. Call it once per catalog, since
// a second call would append every row again.
void add_code_options(Catalog& catalog) {
  for (const auto& row : code_options()) {
    OptionDef def;
    def.key = std::string(row.key);
    def.type = std::string(row.type);
    def.values.assign(row.values.begin(), row.values.end());
    // A row without a default leaves `default_` unset, so callers can tell "no default" from a
    // default text.
    if (row.default_) def.default_ = std::string(*row.default_);
    // operator[] creates the scope when the document lacks it.
    catalog.scopes[std::string(row.scope)].push_back(std::move(def));
  }
}

// Searches the build, emphasis and transition tables in that order, and the first match wins. The
// spans only view the tables, so the returned pointer refers to the table row itself and not to a
// copy. Null means the id is in none of them.
const NewEffect* find_effect(std::string_view id) {
  for (std::span<const NewEffect> table :
       {std::span<const NewEffect>(BUILD_EFFECTS), std::span<const NewEffect>(EMPHASIS_EFFECTS),
        std::span<const NewEffect>(TRANSITION_EFFECTS)}) {
    for (const auto& row : table) {
      if (row.id == id) return &row;
    }
  }
  return nullptr;
}

// Returns a pointer into the storage behind `items`, so it is valid as long as the catalog that
// owns the list is neither changed nor destroyed. With duplicate ids the first one is found.
const EnumItem* find_item(std::span<const EnumItem> items, std::string_view id) {
  auto it = std::ranges::find(items, id, &EnumItem::id);
  return it == items.end() ? nullptr : &*it;
}

}  // namespace

// Parses first and adds the code options only to a document that was read in full. A failure comes
// back as text starting with "catalog.json: ", which catalog() prints before it stops the program.
std::expected<Catalog, std::string> read_document(std::string_view document) {
  auto read = json_text::read_text<Catalog>(document);
  if (!read) return std::unexpected("catalog.json: " + read.error().display());
  add_code_options(*read);
  return std::move(*read);
}

const Catalog& catalog() {
  // A function-local static: the first caller builds it, concurrent callers
  // wait for that, and everyone afterwards reads it without locking.
  static const Catalog instance = [] {
    auto read = read_document(document_text());
    if (!read) {
      // The document is part of the program; without it nothing can offer
      // options or defaults, so there is no partial catalog to fall back on.
      std::fprintf(stderr, "%s\n", read.error().c_str());
      std::abort();
    }
    return std::move(*read);
  }();
  return instance;
}

// An unknown scope gives an empty span, the same as a scope without options. The span views the
// catalog's own vector, so adding options to that scope could leave it dangling; the shared
// instance is const and avoids this.
std::span<const OptionDef> Catalog::options(std::string_view scope) const {
  auto it = scopes.find(scope);
  if (it == scopes.end()) return {};
  return it->second;
}

// Null covers both an unknown scope and an unknown key. The pointer outlives the local span
// because it refers to the element inside the catalog.
const OptionDef* Catalog::option(std::string_view scope, std::string_view key) const {
  auto list = options(scope);
  auto it = std::ranges::find(list, key, &OptionDef::key);
  return it == list.end() ? nullptr : &*it;
}

// Works like options(), for the enum lists: an unknown list name gives an empty span and not an
// error.
std::span<const EnumItem> Catalog::items(std::string_view list) const {
  auto it = enums.find(list);
  if (it == enums.end()) return {};
  return it->second;
}

// Copies id and title pairs in list order, so the result does not depend on the catalog's
// lifetime. An unknown list gives no choices.
std::vector<std::pair<std::string, std::string>> Catalog::choices(std::string_view list) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& item : items(list)) out.emplace_back(item.id, item.title);
  return out;
}

// Falls back to titlecase(value) when the list or the value is unknown, so the caller gets a text
// to show in either case.
std::string Catalog::title(std::string_view list, std::string_view value) const {
  if (const auto* item = find_item(items(list), value)) return item->title;
  return titlecase(value);
}

// The effect tables come first, then the animation list, then the transition list. An id in both
// catalog lists therefore gets its animation title, and an id found nowhere is put through
// titlecase.
std::string effect_title(std::string_view id) {
  if (const auto* effect = find_effect(id)) return std::string(effect->title);
  const auto& all = catalog();
  if (const auto* item = find_item(all.items("animationTypes"), id)) return item->title;
  if (const auto* item = find_item(all.items("transitionTypes"), id)) return item->title;
  return titlecase(id);
}

// Returns the name of the option that steers an effect. A row in the effect tables settles it at
// once, even if its parameter is empty; the catalog and the fixed ids are consulted only for other
// effects.
std::string_view effect_parameter(std::string_view id) {
  if (const auto* effect = find_effect(id)) return effect->parameter;
  if (const auto* item = find_item(catalog().items("animationTypes"), id);
      item && item->parameter) {
    // The catalog's parameter names differ from the option keys returned here: "scaleDirection"
    // becomes "scale" and "moveDirection" becomes "direction". An entry with another parameter
    // falls through to the id checks below.
    if (*item->parameter == "scaleDirection") return "scale";
    if (*item->parameter == "moveDirection") return "direction";
  }
  // Kinds whose catalog entry names no parameter of its own.
  if (id == "move") return "direction";
  if (id == "chart-sweep" || id == "chart-grow") return "origin";
  // An empty view tells the caller that there is no such parameter.
  return {};
}

namespace {

using Rows = std::vector<std::vector<std::string_view>>;

// The first row holds the column headings. Unlike the other samples, the first column holds
// numbers, "1" to "5", instead of names.
const Rows& scatter_rows() {
  static const Rows rows = {{"Hours", "Team A", "Team B"},
                            {"1", "12", "8"},
                            {"2", "19", "13"},
                            {"3", "17", "22"},
                            {"4", "26", "24"},
                            {"5", "31", "29"}};
  return rows;
}

// A single value column, one number per segment; the shares add up to 42 + 27 + 18 + 13 = 100.
const Rows& segment_rows() {
  static const Rows rows = {{"Segment", "Share"},
                            {"Product", "42"},
                            {"Services", "27"},
                            {"Support", "18"},
                            {"Other", "13"}};
  return rows;
}

const Rows& quarter_rows() {
  static const Rows rows = {{"Quarter", "Product A", "Product B"},
                            {"Q1", "12", "9"},
                            {"Q2", "19", "14"},
                            {"Q3", "15", "21"},
                            {"Q4", "24", "18"}};
  return rows;
}

}  // namespace

// "scatter" gets the hours, "pie" and "donut" the segments, and any other kind, known or not, the
// quarters. For "bar" the result is five rows of three cells, headings included.
std::vector<std::vector<std::string>> sample_chart(std::string_view kind) {
  const Rows& rows = kind == "scatter"                  ? scatter_rows()
                     : kind == "pie" || kind == "donut" ? segment_rows()
                                                        : quarter_rows();
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  // The iterator pair lets each inner vector build its strings from the views, so the caller owns
  // cells it can edit without touching the shared rows.
  for (const auto& row : rows) out.emplace_back(row.begin(), row.end());
  return out;
}

}  // namespace tsr_model::catalog
