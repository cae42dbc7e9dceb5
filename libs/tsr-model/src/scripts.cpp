#include "tsr_model/scripts.hpp"
#include "decimal_id.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "json_text/write.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_model::scripts {

using props::Collection;
using props::Target;

namespace {

constexpr std::string_view kTriggers[] = {"enter",  "leave",     "build-in", "build-out",
                                          "appear", "disappear", "click",    "swipe"};
constexpr std::string_view kDirections[] = {"any", "left", "right", "up", "down"};

Target item(const Owner& owner, std::uint64_t id) {
  return Target::item_of(owner, Collection::Scripts, id);
}

std::string text_of(const props::Props& store, const Target& target, std::string_view key) {
  auto value = store.get(target, key);
  return value ? value->display() : std::string();
}

// An id stored as a number or as decimal text, with an optional "+".
std::optional<std::uint64_t> id_of(const props::Props& store, const Target& target,
                                   std::string_view key) {
  auto value = store.get(target, key);
  if (!value) return std::nullopt;
  const std::string text = value->display();
  return detail::decimal_id(props::trim_unicode_space(text));
}

bool listed(const props::Props& store, const Owner& owner, std::uint64_t id) {
  const auto ids = store.items(owner, Collection::Scripts);
  return std::ranges::find(ids, id) != ids.end();
}

bool attachable(const props::Props& store, const Owner& owner, std::uint64_t id) {
  return owner.kind != Owner::Deck && listed(store, owner, id);
}

using Values = std::vector<std::pair<std::string, PropValue>>;

void push(Values& values, std::string key, std::optional<PropValue> value) {
  if (value) values.emplace_back(std::move(key), std::move(*value));
}

std::optional<std::uint64_t> append_item(props::Props& store, const Owner& owner,
                                         const Values& values) {
  const std::size_t end = store.items(owner, Collection::Scripts).size();
  auto id = store.insert_item(owner, Collection::Scripts, end, values);
  if (!id) return std::nullopt;
  return *id;
}

}  // namespace

std::string_view name(Trigger trigger) { return kTriggers[static_cast<int>(trigger)]; }
std::string_view name(SwipeDirection direction) { return kDirections[static_cast<int>(direction)]; }

std::optional<Trigger> parse_trigger(std::string_view text) {
  text = props::trim_unicode_space(text);
  for (std::size_t i = 0; i < std::size(kTriggers); ++i) {
    if (kTriggers[i] == text) return static_cast<Trigger>(i);
  }
  return std::nullopt;
}

std::optional<SwipeDirection> parse_direction(std::string_view text) {
  text = props::trim_unicode_space(text);
  for (std::size_t i = 0; i < std::size(kDirections); ++i) {
    if (kDirections[i] == text) return static_cast<SwipeDirection>(i);
  }
  return std::nullopt;
}

bool fits(Trigger trigger, Owner::Kind owner) {
  switch (trigger) {
    case Trigger::Enter:
    case Trigger::Leave:
      return owner != Owner::Element;
    case Trigger::BuildIn:
    case Trigger::BuildOut:
      return owner != Owner::Slide;
    default:
      return true;
  }
}

std::vector<std::pair<std::string, std::optional<PropValue>>> TriggerSpec::values() const {
  std::vector<std::pair<std::string, std::optional<PropValue>>> out;
  out.emplace_back("trigger", PropValue::text(std::string(name(trigger))));
  out.emplace_back("trigger.target",
                   target ? std::optional(props::id_value(*target)) : std::nullopt);
  out.emplace_back("trigger.direction",
                   direction != SwipeDirection::Any
                       ? std::optional(PropValue::text(std::string(name(direction))))
                       : std::nullopt);
  out.emplace_back("trigger.delay",
                   delay > 0 && std::isfinite(delay)
                       ? std::optional(PropValue::number(static_cast<double>(delay)))
                       : std::nullopt);
  return out;
}

std::optional<PropValue> text_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return PropValue::text(std::string(text));
}

std::optional<PropValue> params_value(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = props::trim_unicode_space(*text);
  if (trimmed.empty() || trimmed == "{}") return std::nullopt;
  return PropValue::text(std::string(trimmed));
}

std::string params(const props::Props& store, const Target& target) {
  auto value = store.get(target, "params");
  if (!value) return "{}";
  std::string text = value->display();
  return props::trim_unicode_space(text).empty() ? "{}" : text;
}

std::optional<Script> get(const props::Props& store, const Owner& owner, std::uint64_t id) {
  if (!attachable(store, owner, id)) return std::nullopt;
  const Target target = item(owner, id);
  Script script;
  script.library = id_of(store, target, "library");
  script.owner = owner;
  if (auto trigger = store.get(target, "trigger")) {
    if (auto kind = parse_trigger(trigger->display())) {
      TriggerSpec spec(*kind);
      spec.target = id_of(store, target, "trigger.target");
      if (auto direction = store.get(target, "trigger.direction")) {
        spec.direction = parse_direction(direction->display()).value_or(SwipeDirection::Any);
      }
      if (auto delay = store.get(target, "trigger.delay")) {
        if (auto seconds = delay->as_f64(); seconds && *seconds > 0 && std::isfinite(*seconds)) {
          spec.delay = static_cast<float>(*seconds);
        }
      }
      script.trigger = spec;
    }
  }
  script.description = text_of(store, target, "description");
  script.source = text_of(store, target, "source");
  script.params = params(store, target);
  script.id = id;
  auto enabled = store.get(target, "enabled");
  script.enabled = !(enabled && enabled->as_bool() == false);
  return script;
}

std::vector<Script> attached(const props::Props& store, const Owner& owner) {
  std::vector<Script> out;
  if (owner.kind == Owner::Deck) return out;
  for (auto id : store.items(owner, Collection::Scripts)) {
    if (auto script = get(store, owner, id)) out.push_back(std::move(*script));
  }
  return out;
}

std::vector<Owner> owners(const props::Props& store) {
  std::set<Owner> found;
  for (const Target& target : store.targets()) {
    if (target.is_item() && target.collection == Collection::Scripts &&
        target.owner.kind != Owner::Deck) {
      found.insert(target.owner);
    }
  }
  return {found.begin(), found.end()};
}

std::vector<Script> all_attached(const props::Props& store) {
  std::vector<Script> out;
  for (const Owner& owner : owners(store)) {
    auto scripts = attached(store, owner);
    std::ranges::move(scripts, std::back_inserter(out));
  }
  return out;
}

std::vector<std::pair<Owner, std::uint64_t>> uses(const props::Props& store,
                                                  std::uint64_t library_id) {
  std::vector<std::pair<Owner, std::uint64_t>> out;
  for (const Script& script : all_attached(store)) {
    if (script.library == library_id) out.emplace_back(script.owner, script.id);
  }
  return out;
}

std::optional<LibraryScript> library_item(const props::Props& store, std::uint64_t library_id) {
  const Owner deck = Owner::deck();
  if (!listed(store, deck, library_id)) return std::nullopt;
  const Target target = item(deck, library_id);
  LibraryScript script;
  script.name = text_of(store, target, "name");
  script.description = text_of(store, target, "description");
  script.source = text_of(store, target, "source");
  script.params = params(store, target);
  script.id = library_id;
  if (auto trigger = store.get(target, "trigger"))
    script.trigger = parse_trigger(trigger->display());
  return script;
}

std::vector<LibraryScript> library(const props::Props& store) {
  std::vector<LibraryScript> out;
  for (auto id : store.items(Owner::deck(), Collection::Scripts)) {
    if (auto script = library_item(store, id)) out.push_back(std::move(*script));
  }
  return out;
}

std::optional<std::string> resolve_source(const props::Props& store, const Script& script) {
  if (!script.library) return script.source;
  auto linked = library_item(store, *script.library);
  if (!linked) return std::nullopt;
  return linked->source;
}

std::optional<Script> from_theme(const props::Props& store, const Owner& owner) {
  if (owner.kind == Owner::Deck) return std::nullopt;
  const std::string_view scope = owner.kind == Owner::Slide ? "slide" : "element";
  auto chosen_name = resolve::effective(store, Target::from(owner), "theme-script", scope).value;
  if (!chosen_name || !chosen_name->is_text()) return std::nullopt;
  const themes::Theme* theme = themes::chosen(store);
  if (!theme) return std::nullopt;
  const std::string script_name(*chosen_name->as_str());
  const themes::ThemeScript* found = theme->script(script_name);
  if (!found) return std::nullopt;
  auto trigger = parse_trigger(found->trigger);
  if (!trigger || !fits(*trigger, owner.kind)) return std::nullopt;
  Script script;
  script.owner = owner;
  script.trigger = TriggerSpec(*trigger);
  script.description = script_name;
  script.source = found->source;
  // The parameter values are compact JSON already; only the names need quoting.
  std::string json(1, '{');
  for (const auto& [key, value] : found->params) {
    if (json.size() > 1) json.push_back(',');
    json_text::append_string(json, key);
    json.push_back(':');
    json.append(value);
  }
  json.push_back('}');
  script.params = std::move(json);
  const auto taken = store.items(owner, Collection::Scripts);
  while (std::ranges::find(taken, script.id) != taken.end()) ++script.id;
  return script;
}

std::optional<std::uint64_t> add(props::Props& store, const Owner& owner, const NewScript& script) {
  if (owner.kind == Owner::Deck) return std::nullopt;
  Values values;
  values.emplace_back("description", PropValue::text(script.description));
  push(values, "source", text_value(script.source));
  for (auto& [key, value] : script.trigger.values()) push(values, key, value);
  push(values, "params", params_value(script.params));
  return append_item(store, owner, values);
}

void remove(props::Props& store, const Owner& owner, std::uint64_t id) {
  if (!attachable(store, owner, id)) return;
  store.remove_item(owner, Collection::Scripts, id);
}

void set_source(props::Props& store, const Owner& owner, std::uint64_t id, std::string_view text) {
  if (!attachable(store, owner, id)) return;
  store.grouped([&](props::Props& s) {
    s.set(item(owner, id), "library", std::nullopt);
    s.set(item(owner, id), "source", text_value(text));
  });
}

void set_trigger(props::Props& store, const Owner& owner, std::uint64_t id,
                 const TriggerSpec& spec) {
  if (!attachable(store, owner, id)) return;
  store.grouped([&](props::Props& s) {
    for (auto& [key, value] : spec.values()) s.set(item(owner, id), key, value);
  });
}

bool set_params(props::Props& store, const Owner& owner, std::uint64_t id, std::string_view text) {
  if (!attachable(store, owner, id)) return false;
  return store.set(item(owner, id), "params", params_value(std::string(text)));
}

bool set_enabled(props::Props& store, const Owner& owner, std::uint64_t id, bool enabled) {
  if (!attachable(store, owner, id)) return false;
  return store.set(item(owner, id), "enabled",
                   enabled ? std::nullopt : std::optional(PropValue::boolean(false)));
}

bool set_description(props::Props& store, const Owner& owner, std::uint64_t id,
                     std::string_view text) {
  if (!attachable(store, owner, id)) return false;
  return store.set(item(owner, id), "description", PropValue::text(std::string(text)));
}

std::optional<std::uint64_t> attach_library(props::Props& store, const Owner& owner,
                                            std::uint64_t library_id,
                                            const std::optional<TriggerSpec>& spec) {
  auto linked = library_item(store, library_id);
  if (!linked) return std::nullopt;
  std::optional<TriggerSpec> chosen = spec;
  if (!chosen && linked->trigger) chosen = TriggerSpec(*linked->trigger);
  if (!chosen || owner.kind == Owner::Deck) return std::nullopt;
  Values values;
  values.emplace_back("description", PropValue::text(linked->description));
  values.emplace_back("library", props::id_value(library_id));
  for (auto& [key, value] : chosen->values()) push(values, key, value);
  push(values, "params", params_value(linked->params));
  return append_item(store, owner, values);
}

std::optional<std::uint64_t> save_to_library(props::Props& store, const Owner& owner,
                                             std::uint64_t id, std::string_view name_text) {
  auto script = get(store, owner, id);
  if (!script || script->library) return std::nullopt;
  return store
      .grouped([&](props::Props& s) -> std::optional<std::uint64_t> {
        Values values;
        values.emplace_back("name", PropValue::text(std::string(name_text)));
        values.emplace_back("description", PropValue::text(script->description));
        push(values, "source", text_value(script->source));
        if (script->trigger)
          values.emplace_back("trigger",
                              PropValue::text(std::string(name(script->trigger->trigger))));
        push(values, "params", params_value(script->params));
        auto library_id = append_item(s, Owner::deck(), values);
        if (!library_id) return std::nullopt;
        s.set(item(owner, id), "library", props::id_value(*library_id));
        s.set(item(owner, id), "source", std::nullopt);
        return library_id;
      })
      .first;
}

bool detach(props::Props& store, const Owner& owner, std::uint64_t id) {
  auto script = get(store, owner, id);
  if (!script || !script->library) return false;
  const std::string source = resolve_source(store, *script).value_or("");
  store.grouped([&](props::Props& s) {
    s.set(item(owner, id), "source", text_value(source));
    s.set(item(owner, id), "library", std::nullopt);
  });
  return true;
}

bool set_library_source(props::Props& store, std::uint64_t library_id, std::string_view text) {
  if (!library_item(store, library_id)) return false;
  return store.set(item(Owner::deck(), library_id), "source", text_value(text));
}

bool rename_library(props::Props& store, std::uint64_t library_id, std::string_view name_text) {
  if (!library_item(store, library_id)) return false;
  return store.set(item(Owner::deck(), library_id), "name",
                   PropValue::text(std::string(name_text)));
}

void remove_library(props::Props& store, std::uint64_t library_id) {
  store.grouped([&](props::Props& s) {
    for (const auto& [owner, id] : uses(s, library_id)) detach(s, owner, id);
    s.remove_item(Owner::deck(), Collection::Scripts, library_id);
  });
}

}  // namespace tsr_model::scripts
