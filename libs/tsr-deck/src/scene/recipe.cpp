/*
 * Turns JSON text into scene recipes and into a list of parts, and loads a part's recipe from disk
 * the first time it is wanted. Text goes through json_text::parse and then down a chain of readers
 * that hand errors back as values; parse_recipe and parse_parts turn those errors into plain
 * strings. A Part starts with an empty slot, which load or install fills through an atomic pointer
 * that is written once. Until that has happened, dependency has nothing to answer, so a part must
 * be loaded or installed before it is asked.
 */
#include <array>
#include <cstdio>

#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "tsr_deck/scene_recipe.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::scene::recipe {
namespace {

using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::Value;

// Feeds the text of the unknown-variant error. The dispatch in read_recipe is a separate chain of
// comparisons, so a new kind has to be added in both places.
constexpr std::array<std::string_view, 4> kKinds = {"plane", "scene", "scatter", "effect"};

// Plane and scene share a body with the single field "script", so one reader serves both and the
// flag picks which alternative is built.
Result<Recipe> read_script(const Reader& r, const Value& v, std::string_view name, bool plane) {
  std::string script;
  auto done = Record(r, v, name).required("script", script).finish();
  if (!done) return std::unexpected(std::move(done.error()));
  if (plane) return Recipe(Plane{std::move(script)});
  return Recipe(Scene{std::move(script)});
}

Result<Recipe> read_scatter(const Reader& r, const Value& v) {
  Scatter s;
  std::optional<Value> material;
  auto done = Record(r, v, "struct Scatter")
                  .required("model", s.model)
                  .required("label", s.label)
                  .required("count", s.count)
                  .required("distance", s.distance)
                  .required("size", s.size)
                  .required("meshes", s.meshes)
                  .required("spin", s.spin)
                  .required("emissive", s.emissive)
                  .required("metallic", s.metallic)
                  .required("roughness", s.roughness)
                  .optional_with("material",
                                 [&](const Value& m) -> Result<void> {
                                   // An explicit null counts the same as leaving the key out:
                                   // s.material keeps its initial state.
                                   if (m.is_null()) return {};
                                   auto spec = material::MaterialSpec::from_json(m);
                                   // from_json has its own error type, so the error is wrapped
                                   // with r.custom, which also ties it to the value m.
                                   if (!spec) return std::unexpected(r.custom(spec.error(), m));
                                   s.material = std::move(*spec);
                                   return {};
                                 })
                  .optional("materials", s.materials)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return Recipe(std::move(s));
}

Result<GateProfile> read_gates(const Reader& r, const Value& v) {
  GateProfile g;
  auto done = Record(r, v, "struct GateProfile")
                  .required("positions", g.positions)
                  .required("radii", g.radii)
                  .required("spine_meshes", g.spine_meshes)
                  .required("spine_radii", g.spine_radii)
                  .required("inner_radius", g.inner_radius)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return g;
}

// A point is read as an array of three floats, whose elements 0, 1 and 2 become x, y and z.
Result<deck_model::Vec3> read_point(const Reader& r, const Value& v) {
  auto xyz = r.read<std::array<float, 3>>(v);
  if (!xyz) return std::unexpected(std::move(xyz.error()));
  return deck_model::Vec3{(*xyz)[0], (*xyz)[1], (*xyz)[2]};
}

Result<field::RouteProfile> read_profile(const Reader& r, const Value& v) {
  field::RouteProfile p;
  // Makes the callback for one point field. The inner lambda captures out by reference, which
  // binds to the field of p itself and not to the parameter, so it stays valid after point
  // returns. The callbacks must not outlive p; here they are used up within the one Record
  // expression.
  const auto point = [&](deck_model::Vec3& out) {
    return [&r, &out](const Value& x) -> Result<void> {
      auto got = read_point(r, x);
      if (!got) return std::unexpected(std::move(got.error()));
      out = *got;
      return {};
    };
  };
  auto done = Record(r, v, "struct RouteProfile")
                  .required_with("approach",
                                 [&](const Value& x) -> Result<void> {
                                   auto got = r.read<std::vector<std::array<float, 3>>>(x);
                                   if (!got) return std::unexpected(std::move(got.error()));
                                   // The list is emptied first so that it ends up holding just the
                                   // points from the JSON, whatever a new RouteProfile starts
                                   // with.
                                   p.approach.clear();
                                   for (const auto& a : *got) p.approach.push_back({a[0], a[1], a[2]});
                                   return {};
                                 })
                  .required_with("departure", point(p.departure))
                  .required_with("anchor", point(p.anchor))
                  .required_with("slab_anchor", point(p.slab_anchor))
                  .required("tube_radius", p.tube_radius)
                  .required("station_radius", p.station_radius)
                  .required("line_radius", p.line_radius)
                  .required("glow_size", p.glow_size)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return p;
}

// "effect" is the one field registered as required. The others are optional, so an effect that
// leaves them out keeps the initial values of Effect.
Result<Recipe> read_effect(const Reader& r, const Value& v) {
  Effect e;
  auto done = Record(r, v, "struct Effect")
                  .required("effect", e.effect)
                  .optional("model", e.model)
                  .optional("count", e.count)
                  .optional("meshes", e.meshes)
                  .optional_with("path",
                                 [&](const Value& p) -> Result<void> {
                                   // A null path is treated like no path and leaves e.path
                                   // untouched.
                                   if (p.is_null()) return {};
                                   auto profile = read_profile(r, p);
                                   if (!profile) return std::unexpected(std::move(profile.error()));
                                   e.path = std::move(*profile);
                                   return {};
                                 })
                  .optional_with("gates",
                                 [&](const Value& g) -> Result<void> {
                                   // There is no null shortcut here as there is for "path": a null
                                   // goes on to read_gates like any other value.
                                   auto gates = read_gates(r, g);
                                   if (!gates) return std::unexpected(std::move(gates.error()));
                                   e.gates = std::move(*gates);
                                   return {};
                                 })
                  .optional("parameters", e.parameters)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  return Recipe(std::move(e));
}

// Picks the reader by kind for two layouts. {"kind": "plane", "script": "a"} is passed on whole,
// with its kind key still inside, while ["plane", "a"] is passed on as ["a"].
Result<Recipe> read_recipe(const Reader& r, const Value& v) {
  // Internally tagged by "kind"; the array form starts with the kind.
  const Value* kind = nullptr;
  // Declared at this level because body may point to it until the chosen reader has returned.
  Value rest;
  const Value* body = &v;
  if (v.is_object()) {
    kind = v.find("kind");
    if (!kind) return std::unexpected(r.custom("missing field `kind`", v));
  } else if (v.is_array() && !v.items().empty()) {
    kind = &v.items().front();
    rest = Value::array(Value::Array(v.items().begin() + 1, v.items().end()));
    // The shortened array is a new value with no place in the source text, so it takes over the
    // positions of the full array for use in error messages.
    rest.set_positions(v.from(), v.to());
    body = &rest;
  } else {
    // An empty array ends up here too, since it has no first element to name the kind.
    return std::unexpected(r.invalid_type(v, "internally tagged enum Recipe"));
  }
  if (!kind->is_string()) return std::unexpected(r.invalid_type(*kind, "variant identifier"));
  const std::string& name = kind->as_string();
  if (name == "plane") return read_script(r, *body, "struct variant Recipe::Plane", true);
  if (name == "scene") return read_script(r, *body, "struct variant Recipe::Scene", false);
  if (name == "scatter") return read_scatter(r, *body);
  if (name == "effect") return read_effect(r, *body);
  return std::unexpected(r.custom(
      "unknown variant `" + name + "`, expected " + json_text::expected_names(kKinds), *kind));
}

// Reads the parts in order and stops at the first bad entry, so the caller gets either the full
// list or an error. Ids are not compared with each other, so duplicates are kept.
Result<std::vector<Part>> read_parts(const Reader& r, const Value& v) {
  if (!v.is_array()) return std::unexpected(r.invalid_type(v, "a sequence"));
  std::vector<Part> out;
  for (std::size_t i = 0; i < v.items().size(); ++i) {
    std::string id, title, help, recipe;
    auto done = Record(r, v.items()[i], "struct Part")
                    .required("id", id)
                    .required("title", title)
                    .required("help", help)
                    .required("recipe", recipe)
                    .finish();
    // The error arose inside element i, so it is settled against the enclosing array and that
    // index before it leaves.
    if (!done) return std::unexpected(r.settle_in_array(std::move(done.error()), v, i));
    out.emplace_back(std::move(id), std::move(title), std::move(help), std::move(recipe));
  }
  return out;
}

std::expected<std::vector<Part>, std::string> parse_catalog(std::string_view text) {
  return parse_parts(text);
}

// The function-local static is built on the first call, which C++ makes thread-safe, and is shared
// by later calls.
tsr_model::resources::Catalog<std::vector<Part>>& parts_catalog() {
  static tsr_model::resources::Catalog<std::vector<Part>> catalog(PARTS, &parse_catalog);
  return catalog;
}

}  // namespace

// The fallback is for names that are not in the map. A stored 0 is returned as 0, not replaced.
float Effect::parameter(std::string_view name, float fallback) const {
  const auto it = parameters.find(name);
  return it == parameters.end() ? fallback : it->second;
}

// Fails in two stages, first on JSON syntax and then on the recipe's structure, and both give the
// caller a display string. It does not check that a scatter has meshes; Part::install does that.
std::expected<Recipe, std::string> parse_recipe(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  const Reader reader;
  auto recipe = read_recipe(reader, *value);
  if (!recipe) return std::unexpected(recipe.error().display());
  // The local result has another error type than the return type, so the value is moved out
  // explicitly instead of being copied.
  return std::move(*recipe);
}

// Reads the list alone. No recipe file is opened here; each part just keeps the name of its
// recipe.
std::expected<std::vector<Part>, std::string> parse_parts(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  const Reader reader;
  auto parts = read_parts(reader, *value);
  if (!parts) return std::unexpected(parts.error().display());
  return std::move(*parts);
}

// The slot lives behind a unique_ptr because its atomic pointer cannot be moved, while parts are
// moved when the vector that holds them grows.
Part::Part(std::string id, std::string title, std::string help, std::string recipe)
    : id_(std::move(id)),
      title_(std::move(title)),
      help_(std::move(help)),
      recipe_(std::move(recipe)),
      slot_(std::make_unique<Slot>()) {}

// The first caller to fill the slot wins. A later one deletes its own copy, so a pointer already
// handed out by get is not replaced under its user.
void Part::Slot::fill(Recipe recipe) const {
  auto* fresh = new Recipe(std::move(recipe));
  const Recipe* expected = nullptr;
  // The release half of the ordering publishes the finished Recipe together with the pointer, so a
  // thread that acquires the pointer sees the full object.
  if (!value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
}

// Parses and checks before touching the slot, so bad bytes leave it as it was. If the slot is
// already full, the call still succeeds but the earlier recipe stays.
std::expected<void, std::string> Part::install(std::string_view bytes) const {
  auto parsed = parse_recipe(bytes);
  if (!parsed) return std::unexpected(recipe_ + ": " + parsed.error());
  if (const auto* scatter = std::get_if<Scatter>(&*parsed); scatter && scatter->meshes.empty()) {
    return std::unexpected(recipe_ + ": a scatter needs a mesh");
  }
  slot_->fill(std::move(*parsed));
  return {};
}

// Returns the cached recipe or reads the file. A failure is reported but not remembered, so the
// next call tries the file again and reports again.
const Recipe* Part::load() const {
  if (const Recipe* r = slot_->get()) return r;
  const auto path = tsr_model::resources::asset_root() / recipe_;
  auto bytes = tsr_model::resources::detail::read_file(path);
  if (!bytes) {
    tsr_model::resources::detail::report(path.string() + ": " + bytes.error());
    return nullptr;
  }
  if (auto done = install(*bytes); !done) {
    tsr_model::resources::detail::report(path.string() + ": " + done.error());
    return nullptr;
  }
  // Reads back from the slot instead of using its own parse, because another thread may have
  // filled it first and that copy is the one that counts.
  return slot_->get();
}

// Looks at the slot without loading, so nullopt can mean that the part is not loaded yet. The
// answer is the script for a plane or scene and the model for a scatter or effect.
std::optional<std::string> Part::dependency() const {
  const Recipe* r = slot_->get();
  if (r == nullptr) return std::nullopt;
  if (const auto* p = std::get_if<Plane>(r)) return p->script;
  if (const auto* s = std::get_if<Scene>(r)) return s->script;
  if (const auto* s = std::get_if<Scatter>(r)) return s->model;
  // std::get throws on a wrong alternative. The three checks above leave Effect as the last kind
  // that read_recipe can build.
  return std::get<Effect>(*r).model;
}

// A catalogue that could not be had gives an empty span, which callers cannot tell from a
// catalogue without parts.
std::span<const Part> catalog() {
  const auto* parts = parts_catalog().get();
  if (parts == nullptr) return {};
  return *parts;
}

}  // namespace tsr_deck::scene::recipe
