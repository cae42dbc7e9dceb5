// The context object's bindings.
#include <array>
#include <cmath>
#include <set>

#include "api_texts.hpp"
#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/element.hpp"
#include "tsr_script/api/globals.hpp"
#include "tsr_script/api/layer.hpp"
#include "tsr_script/api/registry.hpp"
#include "tsr_script/api/scene_api.hpp"
#include "tsr_script/api/slide.hpp"
#include "tsr_script/overlay.hpp"

namespace tsr_script::api {

using ctx::Ctx;

// Gives scripts their context object and assembles the whole script API from per-type entry
// tables. Every handle made here carries the call's Shared transaction, so getters read that
// transaction and methods such as stop and go_to leave their request in it for later.
// ctx::entries() pairs each reference text with its registration function, and table() strings the
// groups of all types together. register_() binds that table to an engine after naming the types,
// while reference() and the member lists read the same table, so the documentation and the
// bindings come from one source.
rhai::Dynamic ctx::make(const Shared& tx) { return rhai::Dynamic::host(Ctx{tx}); }

namespace {

// A missing id, such as no previous slide, becomes a default Dynamic instead of a handle.
rhai::Dynamic slide_value(const Shared& tx, std::optional<std::uint64_t> id) {
  if (!id) return {};
  return rhai::Dynamic::host(Slide{tx, *id});
}

// The id is paired with the call's own slide, so both the attached element and the event's target
// are looked up there.
rhai::Dynamic element_value(const Shared& tx, std::optional<std::uint64_t> id) {
  if (!id) return {};
  return rhai::Dynamic::host(Element{tx, tx->slide, *id});
}

}  // namespace

namespace {

void register_element(rhai::Engine& engine) {
  engine.register_get("element", [](Ctx& c) { return element_value(c.tx, c.tx->element); });
}

void register_target(rhai::Engine& engine) {
  engine.register_get("target", [](Ctx& c) { return element_value(c.tx, c.tx->target); });
}

void register_slide(rhai::Engine& engine) {
  engine.register_get("slide", [](Ctx& c) { return slide_value(c.tx, c.tx->slide); });
}

void register_previous_slide(rhai::Engine& engine) {
  engine.register_get("previous_slide",
                      [](Ctx& c) { return slide_value(c.tx, c.tx->previous_slide); });
}

void register_next_slide(rhai::Engine& engine) {
  engine.register_get("next_slide", [](Ctx& c) { return slide_value(c.tx, c.tx->next_slide); });
}

void register_deck(rhai::Engine& engine) {
  // The map is built anew on each read, so a script that edits it leaves the transaction's
  // DeckInfo as it was.
  engine.register_get("deck", [](Ctx& c) {
    const auto& deck = c.tx->deck;
    rhai::Array titles;
    for (const auto& t : deck.slides) titles.emplace_back(t);
    rhai::Map size{{"x", rhai::Dynamic(deck.size.first)}, {"y", rhai::Dynamic(deck.size.second)}};
    return rhai::Map{{"slides", rhai::Dynamic(std::move(titles))},
                     {"slide_count", rhai::Dynamic(static_cast<rhai::INT>(deck.slide_count))},
                     {"size", rhai::Dynamic(std::move(size))},
                     {"theme", rhai::Dynamic(deck.theme)}};
  });
}

void register_scene(rhai::Engine& engine) {
  engine.register_get("scene", [](Ctx& c) { return Scene{c.tx}; });
}

void register_event(rhai::Engine& engine) {
  engine.register_get("event", [](Ctx& c) { return c.tx->event; });
}

void register_time(rhai::Engine& engine) {
  engine.register_get("time", [](Ctx& c) { return c.tx->time; });
}

void register_dt(rhai::Engine& engine) {
  engine.register_get("dt", [](Ctx& c) { return c.tx->dt; });
}

void register_state(rhai::Engine& engine) {
  engine.register_get("state", [](Ctx& c) { return c.tx->state; });
  // Assigning replaces the whole map; keys missing from the new one are gone.
  engine.register_set("state", [](Ctx& c, rhai::Map m) { c.tx->state = std::move(m); });
}

void register_params(rhai::Engine& engine) {
  engine.register_get("params", [](Ctx& c) { return c.tx->params; });
}

void register_stop(rhai::Engine& engine) {
  // This raises a flag and returns, so the statements after stop() still run.
  engine.register_fn("stop", [](Ctx& c) { c.tx->stopped = true; });
}

void register_advance(rhai::Engine& engine) {
  // The index matters for kind 2 alone, so 0 is a filler. The transaction holds one navigation:
  // the last request of a call replaces earlier ones.
  engine.register_fn("advance", [](Ctx& c) { c.tx->navigate(0, 0); });
}

void register_go_back(rhai::Engine& engine) {
  engine.register_fn("go_back", [](Ctx& c) { c.tx->navigate(1, 0); });
}

void register_go_to(rhai::Engine& engine) {
  engine.register_fn(
      "go_to", [](rhai::CallContext& call, Ctx& c, rhai::Dynamic index) -> rhai::Result<void> {
        const auto v = num(call.engine(), index, "go_to's index");
        if (!v) return std::unexpected(v.error());
        const std::uint64_t n = c.tx->deck.slide_count;
        // Fractions are cut off, not rounded: 2.7 means slide 2.
        const double whole = std::trunc(static_cast<double>(*v));
        // The sign is tested before truncation, so -0.5 is refused although it truncates to 0. The
        // n == 0 test must precede n - 1, which would wrap around for an empty deck. With 5
        // slides, 4.9 passes as 4 and 5 fails.
        if (*v < 0 || n == 0 || whole > static_cast<double>(n - 1))
          return std::unexpected(rhai::runtime_error("go_to: there is no slide " +
                                                     overlay::plain_number(*v) + " (the deck has " +
                                                     std::to_string(n) + ", numbered from 0)"));
        c.tx->navigate(2, static_cast<std::uint64_t>(whole));
        return {};
      });
}

void register_log(rhai::Engine& engine) {
  engine.register_fn("log", [](rhai::CallContext& call, Ctx& c, rhai::Dynamic value) {
    c.tx->log(rhai::to_display(call.engine(), value));
  });
}

void register_random(rhai::Engine& engine) {
  engine.register_fn("random", [](Ctx& c) { return c.tx->random(); });
}

}  // namespace

std::span<const Entry> ctx::entries() {
  using Register = void (*)(rhai::Engine&);
  // The order must follow texts::kCtx row by row, because the loop below pairs the two by index; a
  // swap would compile and file a function under another member's name.
  static constexpr std::array<Register, 18> registers = {
      register_element,    register_target,  register_slide,   register_previous_slide,
      register_next_slide, register_deck,    register_scene,   register_event,
      register_time,       register_dt,      register_state,   register_params,
      register_stop,       register_advance, register_go_back, register_go_to,
      register_log,        register_random};
  // Built once, on the first call, and static because the returned span points into it.
  static const std::array<Entry, 18> table = [] {
    std::array<Entry, 18> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto& t = texts::kCtx[i];
      out[i] = Entry{t.name, t.signature, t.description, t.example, kVersion, registers[i]};
    }
    return out;
  }();
  return table;
}

std::vector<Entry> table() {
  std::vector<Entry> out;
  // The group order here is the order of the reference. The braced list needs one common type, so
  // each group function has to return the same span type.
  for (const auto group :
       {ctx::entries(), slide::entries(), element::element_entries(),
        element::element_pose_entries(), element::part_entries(), element::part_pose_entries(),
        element::effect_entries(), layer::entries(), scene::scene_entries(),
        scene::camera_entries(), scene::object_entries(), scene::material_entries(),
        scene::light_entries(), scene::surface_entries(), globals::entries()})
    for (const auto& e : group) out.push_back(e);
  return out;
}

void register_(rhai::Engine& engine) {
  // Types first, so that every message about a member names its type.
  engine.register_type<Ctx>("Ctx", "tsr_script::api::ctx::Ctx");
  engine.register_type<Slide>("Slide", "tsr_script::api::slide::Slide");
  engine.register_type<Element>("Element", "tsr_script::api::element::Element");
  engine.register_type<element::Part>("Part", "tsr_script::api::element::Part");
  engine.register_type<element::Effect>("Effect", "tsr_script::api::element::Effect");
  engine.register_type<layer::Layer>("Layer", "tsr_script::api::layer::Layer");
  engine.register_type<Scene>("Scene", "tsr_script::api::scene::Scene");
  engine.register_type<scene::Camera>("Camera", "tsr_script::api::scene::Camera");
  engine.register_type<scene::SceneObject>("SceneObject", "tsr_script::api::scene::SceneObject");
  engine.register_type<scene::Material>("Material", "tsr_script::api::scene::Material");
  engine.register_type<scene::SceneLight>("SceneLight", "tsr_script::api::scene::SceneLight");
  engine.register_type<scene::Surface>("Surface", "tsr_script::api::scene::Surface");
  // One entry can bind several things: the one for state adds a getter and a setter.
  for (const auto& entry : table()) entry.register_(engine);
}

// "Slide.find" gives "find"; a name without a dot is returned whole.
std::string ApiDoc::member() const {
  const auto dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

// "Slide.find" gives "Slide"; names without a dot are filed under "Globals", which members_of()
// therefore accepts as a type.
std::string ApiDoc::type_name() const {
  const auto dot = name.find('.');
  return dot == std::string::npos ? "Globals" : name.substr(0, dot);
}

std::vector<ApiDoc> reference() {
  std::vector<ApiDoc> out;
  for (const auto& e : table())
    out.push_back({std::string(e.name), std::string(e.signature), std::string(e.description),
                   std::string(e.example), std::string(e.version)});
  return out;
}

// The set sorts the names and drops repeats. An unknown type gives an empty list, not an error.
std::vector<std::string> members_of(std::string_view type) {
  std::set<std::string> names;
  for (const auto& doc : reference())
    if (doc.type_name() == type) names.insert(doc.member());
  return {names.begin(), names.end()};
}

// A name that several types share, such as opacity, appears once.
std::vector<std::string> member_names() {
  std::set<std::string> names;
  for (const auto& doc : reference()) names.insert(doc.member());
  return {names.begin(), names.end()};
}

}  // namespace tsr_script::api
