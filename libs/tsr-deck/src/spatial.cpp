/*
 * Reads the catalogue of spatial layouts from JSON and turns a deck's theme.arrangement text into
 * an Arrangement, which holds an index into that catalogue or nothing. Parsing passes errors up as
 * text, and the first one rejects the whole catalogue. The loaded list is kept for the life of the
 * process. The accessors take a catalogue as an argument, which should be the one the index was
 * made from, and fall back to defaults when the index does not fit it.
 */
#include "tsr_deck/spatial.hpp"

#include <cmath>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "text.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::spatial {
namespace {

using nlohmann::json;

// A missing optional member reads as empty text, but one that is present with the wrong type is an
// error even when optional.
std::expected<std::string, std::string> text_member(const json& object, const char* name, bool required) {
  const auto it = object.find(name);
  if (it == object.end()) {
    if (required) return std::unexpected("missing \"" + std::string(name) + "\"");
    return std::string();
  }
  if (!it->is_string()) return std::unexpected("\"" + std::string(name) + "\" is not a text");
  return it->get<std::string>();
}

std::expected<double, std::string> number_member(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) return std::unexpected("missing \"" + std::string(name) + "\"");
  if (!it->is_number()) return std::unexpected("\"" + std::string(name) + "\" is not a number");
  return it->get<double>();
}

// Fields are filled through pointers in table order, so the first bad member decides the error:
// with both "key" and "min" missing, the message names "key". Only "unit" may be left out.
std::expected<Parameter, std::string> parse_parameter(const json& object) {
  if (!object.is_object()) return std::unexpected(std::string("a parameter is not an object"));
  Parameter p;
  const std::pair<const char*, std::string*> texts[] = {{"key", &p.key}, {"name", &p.name}, {"label", &p.label}};
  for (const auto& [name, field] : texts) {
    auto value = text_member(object, name, true);
    if (!value) return std::unexpected(value.error());
    *field = std::move(*value);
  }
  const std::pair<const char*, double*> numbers[] = {
      {"min", &p.min}, {"max", &p.max}, {"step", &p.step}, {"default", &p.default_}};
  for (const auto& [name, field] : numbers) {
    auto value = number_member(object, name);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  auto unit = text_member(object, "unit", false);
  if (!unit) return std::unexpected(unit.error());
  p.unit = std::move(*unit);
  return p;
}

std::expected<Layout, std::string> parse_layout(const json& object) {
  if (!object.is_object()) return std::unexpected(std::string("a layout is not an object"));
  Layout layout;
  auto id = text_member(object, "id", true);
  if (!id) return std::unexpected(id.error());
  auto title = text_member(object, "title", true);
  if (!title) return std::unexpected(title.error());
  layout.id = std::move(*id);
  layout.title = std::move(*title);
  // Presence is tested first so that a layout without a script keeps an unset value rather than an
  // empty text; arrangement treats the two differently.
  if (object.contains("script")) {
    auto script = text_member(object, "script", true);
    if (!script) return std::unexpected(script.error());
    layout.script = std::move(*script);
  }
  if (const auto it = object.find("parameters"); it != object.end()) {
    if (!it->is_array()) return std::unexpected(std::string("\"parameters\" is not an array"));
    for (const auto& entry : *it) {
      auto parameter = parse_parameter(entry);
      if (!parameter) return std::unexpected(parameter.error());
      layout.parameters.push_back(std::move(*parameter));
    }
  }
  return layout;
}

// The accessors look up through here, so an unset index, or one made from a longer catalogue,
// gives null instead of an out-of-range read.
const Layout* at(std::span<const Layout> catalogue, std::optional<std::size_t> index) {
  if (!index || *index >= catalogue.size()) return nullptr;
  return &catalogue[*index];
}

}  // namespace

// Takes the deck's number if it is finite, else the default, and clamps whichever was taken. With
// bounds 0 to 10, a stored 14 gives 10. The upper bound is applied last, so it wins if the two are
// crossed.
double Parameter::value(const tsr_model::props::Props* props) const {
  double v = default_;
  if (props != nullptr) {
    if (const auto n = tsr_model::resolve::deck_num(*props, key); n && std::isfinite(*n)) v = *n;
  }
  if (v < min) v = min;  // a NaN bound compares false and leaves the value alone
  if (v > max) v = max;
  return v;
}

std::expected<std::vector<Layout>, std::string> parse_layouts(std::string_view text) {
  // The false argument turns exceptions off, so malformed text comes back as a discarded value to
  // test.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return std::unexpected(std::string("not JSON"));
  if (!root.is_array()) return std::unexpected(std::string("the layouts are not an array"));
  std::vector<Layout> out;
  for (const auto& entry : root) {
    auto layout = parse_layout(entry);
    // The count of layouts already accepted gives the position: when two have passed, the failing
    // one is reported as layout 3.
    if (!layout) return std::unexpected("layout " + std::to_string(out.size() + 1) + ": " + layout.error());
    out.push_back(std::move(*layout));
  }
  return out;
}

std::span<const Layout> layouts() {
  // Asked once: a missing file is reported once rather than on every
  // conversion, and every deck stays flat for the life of the process.
  static const std::vector<Layout>* const loaded = [] {
    // The catalogue object is static as well, so it is not destroyed when the lambda returns the
    // pointer taken from it.
    static tsr_model::resources::Catalog<std::vector<Layout>> catalog(LAYOUTS, parse_layouts);
    return catalog.get();
  }();
  if (loaded == nullptr) return {};
  return *loaded;
}

std::string Arrangement::title(std::span<const Layout> catalogue) const {
  const auto* layout = at(catalogue, index_);
  return layout != nullptr ? layout->title : std::string("Stack");
}

std::optional<std::string> Arrangement::script(std::span<const Layout> catalogue) const {
  const auto* layout = at(catalogue, index_);
  return layout != nullptr ? layout->script : std::nullopt;
}

std::vector<Parameter> Arrangement::parameters(std::span<const Layout> catalogue) const {
  const auto* layout = at(catalogue, index_);
  return layout != nullptr ? layout->parameters : std::vector<Parameter>{};
}

std::string Arrangement::debug() const {
  return index_ ? "Arrangement(Some(" + std::to_string(*index_) + "))" : std::string("Arrangement(None)");
}

Arrangement arrangement(const tsr_model::props::Props& props) {
  // No id matches the empty text, so a deck that names nothing never needs
  // the file.
  const std::string chosen = tsr_model::resolve::theme(props, "theme.arrangement");
  if (text::trim(chosen).empty()) return Arrangement();
  return arrangement(props, layouts());
}

// Ids are compared exactly, after trimming the deck's text. The first match ends the search even
// if it has no script, in which case the default Arrangement is returned, as it is for an unknown
// id.
Arrangement arrangement(const tsr_model::props::Props& props, std::span<const Layout> catalogue) {
  const std::string chosen = tsr_model::resolve::theme(props, "theme.arrangement");
  const std::string_view id = text::trim(chosen);
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].id != id) continue;
    return catalogue[i].script ? Arrangement(i) : Arrangement();
  }
  return Arrangement();
}

// Layouts without a script stay in the list, in catalogue order, but carry the default
// Arrangement.
std::vector<std::tuple<Arrangement, std::string, std::string>> arrangements(std::span<const Layout> catalogue) {
  std::vector<std::tuple<Arrangement, std::string, std::string>> out;
  out.reserve(catalogue.size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const auto& layout = catalogue[i];
    out.emplace_back(layout.script ? Arrangement(i) : Arrangement(), layout.id, layout.title);
  }
  return out;
}

// A slide's flat setting counts only in a spatial deck; an unset or non-boolean value reads as
// false.
bool is_flat(const tsr_model::props::Props& props, std::uint64_t slide) {
  if (!arrangement(props).is_spatial()) return false;
  const auto value =
      tsr_model::resolve::effective(props, tsr_model::props::Target::slide(slide), "flat", "slide").value;
  return value && value->as_bool().value_or(false);
}

// This is not the inverse of is_flat: in a deck without a spatial arrangement both return false.
bool shows_depth(const tsr_model::props::Props& props, std::uint64_t slide) {
  return arrangement(props).is_spatial() && !is_flat(props, slide);
}

}  // namespace tsr_deck::spatial
