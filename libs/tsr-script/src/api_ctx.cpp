// The context object's bindings.
#include <cmath>
#include <set>

#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/globals.hpp"
#include "tsr_script/overlay.hpp"

namespace tsr_script::api {

using ctx::Ctx;

rhai::Dynamic ctx::make(const Shared& tx) { return rhai::Dynamic::host(Ctx{tx}); }

namespace {

rhai::Dynamic slide_value(const Shared& tx, std::optional<std::uint64_t> id) {
  if (!id) return {};
  return rhai::Dynamic::host(Slide{tx, *id});
}

rhai::Dynamic element_value(const Shared& tx, std::optional<std::uint64_t> id) {
  if (!id) return {};
  return rhai::Dynamic::host(Element{tx, tx->slide, *id});
}

}  // namespace

std::vector<std::string> members_of(const rhai::Engine& engine, std::string_view type) {
  std::set<std::string> names;
  for (const auto& signature : engine.native_signatures()) {
    const auto open = signature.find('(');
    if (open == std::string::npos) continue;
    const auto close = signature.find_first_of(",)", open);
    if (close == std::string::npos ||
        std::string_view(signature).substr(open + 1, close - open - 1) != type)
      continue;
    std::string name = signature.substr(0, open);
    if (name.starts_with("get$") || name.starts_with("set$")) name = name.substr(4);
    names.insert(std::move(name));
  }
  return {names.begin(), names.end()};
}

std::vector<std::string> member_names(const rhai::Engine& engine) {
  std::set<std::string> names;
  for (const auto* type : {"Ctx", "Slide", "Element", "Scene"})
    for (auto& n : members_of(engine, type)) names.insert(std::move(n));
  return {names.begin(), names.end()};
}

void register_api(rhai::Engine& engine) {
  // Types first, so that every message about a member names its type.
  engine.register_type<Ctx>("Ctx", "tsr_script::api::ctx::Ctx");
  engine.register_type<Slide>("Slide", "tsr_script::api::slide::Slide");
  engine.register_type<Element>("Element", "tsr_script::api::element::Element");
  engine.register_type<Scene>("Scene", "tsr_script::api::scene::Scene");

  engine.register_get("element", [](Ctx& c) { return element_value(c.tx, c.tx->element); });
  engine.register_get("target", [](Ctx& c) { return element_value(c.tx, c.tx->target); });
  engine.register_get("slide", [](Ctx& c) { return slide_value(c.tx, c.tx->slide); });
  engine.register_get("previous_slide",
                      [](Ctx& c) { return slide_value(c.tx, c.tx->previous_slide); });
  engine.register_get("next_slide", [](Ctx& c) { return slide_value(c.tx, c.tx->next_slide); });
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
  engine.register_get("scene", [](Ctx& c) { return Scene{c.tx}; });
  engine.register_get("event", [](Ctx& c) { return c.tx->event; });
  engine.register_get("time", [](Ctx& c) { return c.tx->time; });
  engine.register_get("dt", [](Ctx& c) { return c.tx->dt; });
  engine.register_get("state", [](Ctx& c) { return c.tx->state; });
  engine.register_set("state", [](Ctx& c, rhai::Map m) { c.tx->state = std::move(m); });
  engine.register_get("params", [](Ctx& c) { return c.tx->params; });
  engine.register_fn("stop", [](Ctx& c) { c.tx->stopped = true; });
  engine.register_fn("advance", [](Ctx& c) { c.tx->navigate(0, 0); });
  engine.register_fn("go_back", [](Ctx& c) { c.tx->navigate(1, 0); });
  engine.register_fn(
      "go_to", [](rhai::CallContext& call, Ctx& c, rhai::Dynamic index) -> rhai::Result<void> {
        const auto v = num(call.engine(), index, "go_to's index");
        if (!v) return std::unexpected(v.error());
        const std::uint64_t n = c.tx->deck.slide_count;
        const double whole = std::trunc(static_cast<double>(*v));
        if (*v < 0 || n == 0 || whole > static_cast<double>(n - 1))
          return std::unexpected(rhai::runtime_error("go_to: there is no slide " +
                                                     overlay::plain_number(*v) + " (the deck has " +
                                                     std::to_string(n) + ", numbered from 0)"));
        c.tx->navigate(2, static_cast<std::uint64_t>(whole));
        return {};
      });
  engine.register_fn("log", [](rhai::CallContext& call, Ctx& c, rhai::Dynamic value) {
    c.tx->log(rhai::to_display(call.engine(), value));
  });
  engine.register_fn("random", [](Ctx& c) { return c.tx->random(); });
  globals::register_globals(engine);
}

}  // namespace tsr_script::api
