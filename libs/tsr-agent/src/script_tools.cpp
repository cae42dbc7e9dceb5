/*
 * Lists, reads and edits the scripts of a deck for tool calls, replying with JSON text or an error
 * sentence. read_script and edit_script turn their arguments into an owner and an id; the deck as
 * owner means a library item, which takes its own branch. record builds the description of an
 * attached script that the three tools share, so their replies use the same keys. edit_script
 * checks its arguments before it writes, then makes its changes in one group and tells the session
 * that the props were edited.
 */
#include "tsr_agent/script_tools.hpp"

#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "json_text/parse.hpp"
#include "support.hpp"
#include "tsr_agent/script_args.hpp"
#include "tsr_document_session/session.hpp"

namespace tsr_agent::scripting {

namespace scripts = tsr_model::scripts;
using nlohmann::json;

namespace {

// A missing trigger becomes null. Target, direction and delay appear when they say something: a
// trigger without a target, with direction Any and delay 0, gives an object that holds kind alone.
json trigger_json(const std::optional<scripts::TriggerSpec>& trigger) {
  if (!trigger) return nullptr;
  json out{{"kind", scripts::name(trigger->trigger)}};
  if (trigger->target) out["target"] = *trigger->target;
  if (trigger->direction != scripts::SwipeDirection::Any)
    out["direction"] = scripts::name(trigger->direction);
  // The stored f32 widened, so 0.1 reads 0.10000000149011612.
  if (trigger->delay > 0) out["delay"] = static_cast<double>(trigger->delay);
  return out;
}

json record(const tsr_model::props::Props& props, const scripts::Script& script) {
  json out;
  out["script"] = script_name(script.owner, script.id);
  out["owner"] = owner_name(script.owner);
  out["description"] = script.description;
  out["trigger"] = trigger_json(script.trigger);
  out["enabled"] = script.enabled;
  out["library"] =
      script.library ? json(script_name(Owner::deck(), *script.library)) : json(nullptr);
  // False both for a script with its own source and for one whose library item exists. True means
  // the id is set but finds nothing in props.
  out["library_missing"] =
      script.library.has_value() && !scripts::library_item(props, *script.library).has_value();
  return out;
}

// Parameter text as JSON: an empty object when it is empty or not JSON.
json params_json(std::string_view text) {
  if (text.empty()) return json::object();
  const auto parsed = json_text::parse(text);
  if (!parsed) return json::object();
  // Text that parses keeps its kind, so "[1]" comes out as an array, not as an object.
  return detail::to_json(*parsed);
}

// A library item carries a bare trigger kind, without the target, direction and delay of an
// attached script, so its name says it all.
json trigger_name(const std::optional<scripts::Trigger>& trigger) {
  return trigger ? json(scripts::name(*trigger)) : json(nullptr);
}

}  // namespace

json_text::Value script_json(const tsr_model::props::Props& props, const scripts::Script& script) {
  return json_text::from_nlohmann(record(props, script));
}

std::expected<std::string, std::string> list_scripts(
    const json_text::Value& args, const tsr_document_session::SessionState& session) {
  const auto& props = session.props;
  std::vector<scripts::Script> attached;
  // An absent target, or one that is not a string, lists the scripts of the whole deck. A string
  // that cannot be read as an owner is an error and does not fall back to that full list.
  if (const auto* target = detail::member(args, "target"); target && target->is_string()) {
    auto owner = parse_owner(target->as_string());
    if (!owner) return std::unexpected(std::move(owner.error()));
    attached = scripts::attached(props, *owner);
  } else {
    attached = scripts::all_attached(props);
  }
  json out{{"scripts", json::array()}, {"library", json::array()}};
  for (const auto& s : attached) out["scripts"].push_back(record(props, s));
  // The library is listed whole even when a target narrows the attached scripts. used_by is a
  // count here, while read_script gives the names.
  for (const auto& l : scripts::library(props)) {
    out["library"].push_back(json{{"script", script_name(Owner::deck(), l.id)},
                                  {"name", l.name},
                                  {"description", l.description},
                                  {"trigger", trigger_name(l.trigger)},
                                  {"used_by", scripts::uses(props, l.id).size()}});
  }
  return detail::text(out);
}

std::expected<std::string, std::string> read_script(
    const json_text::Value& args, const tsr_document_session::SessionState& session) {
  const auto& props = session.props;
  const auto ref = script_arg(args);
  if (!ref) return std::unexpected(ref.error());
  if (ref->owner.kind == Owner::Deck) {
    const auto item = scripts::library_item(props, ref->id);
    if (!item) return std::unexpected(std::string("There is no such library script"));
    json users = json::array();
    for (const auto& [owner, id] : scripts::uses(props, item->id))
      users.push_back(script_name(owner, id));
    return detail::text(json{{"script", script_name(Owner::deck(), item->id)},
                             {"name", item->name},
                             {"description", item->description},
                             {"trigger", trigger_name(item->trigger)},
                             {"params", params_json(item->params)},
                             {"source", item->source},
                             {"used_by", users}});
  }
  const auto script = scripts::get(props, ref->owner, ref->id);
  if (!script) return std::unexpected(std::string("There is no such script"));
  auto out = record(props, *script);
  out["params"] = params_json(script->params);
  // A source that cannot be resolved reads as empty; library_missing, set by record, tells whether
  // a lost library item is the cause.
  out["source"] = scripts::resolve_source(props, *script).value_or("");
  return detail::text(out);
}

std::expected<std::string, std::string> edit_script(const json_text::Value& args,
                                                    tsr_document_session::SessionState& session) {
  auto& props = session.props;
  const auto ref = script_arg(args);
  if (!ref) return std::unexpected(ref.error());
  const auto* remove = detail::member(args, "remove");
  // Removal needs a real true: the string "true" or a false leaves this unset, and the call goes
  // on as an ordinary edit.
  const bool removing = remove && remove->is_bool() && remove->as_bool();

  if (ref->owner.kind == Owner::Deck) {
    const auto item = scripts::library_item(props, ref->id);
    if (!item) return std::unexpected(std::string("There is no such library script"));
    if (!removing)
      return std::unexpected(std::string(
          "A library script can only be removed here; change its source with write_script "
          "(target library, replace)"));
    scripts::remove_library(props, item->id);
    session.props_edited();
    return detail::text(
        json{{"removed", item->name}, {"note", "Scripts that ran it keep a copy of its source."}});
  }

  const auto script = scripts::get(props, ref->owner, ref->id);
  if (!script) return std::unexpected(std::string("There is no such script"));
  const auto name = script_name(ref->owner, ref->id);
  // Removal wins over the other arguments, which are not even checked.
  if (removing) {
    scripts::remove(props, ref->owner, ref->id);
    session.props_edited();
    return detail::text(json{{"removed", name}});
  }

  std::optional<scripts::TriggerSpec> trigger;
  if (const auto* value = detail::member(args, "trigger"); !detail::is_null(value)) {
    auto read = trigger_arg(*value, ref->owner);
    if (!read) return std::unexpected(std::move(read.error()));
    trigger = *read;
  }
  // Two layers: the outer one fails on bad params, the inner one is empty when none were given.
  // Hence the tests of *params and the value **params below.
  auto params = params_arg(args);
  if (!params) return std::unexpected(std::move(params.error()));
  std::optional<std::string> description;
  if (const auto* value = detail::member(args, "description"); value && value->is_string()) {
    const auto trimmed = detail::trim(value->as_string());
    // A blank description is refused, whereas a blank library name below counts as not given.
    if (trimmed.empty()) return std::unexpected(std::string("A description cannot be empty"));
    description = std::string(trimmed);
  }
  std::optional<std::string> library_name;
  if (const auto* value = detail::member(args, "save_to_library"); value && value->is_string()) {
    const auto trimmed = detail::trim(value->as_string());
    if (!trimmed.empty()) {
      if (script->library)
        return std::unexpected(std::string("This script already runs a library script"));
      library_name = std::string(trimmed);
    }
  }
  std::optional<bool> enabled;
  if (const auto* value = detail::member(args, "enabled"); value && value->is_bool())
    enabled = value->as_bool();
  // These tests ask whether a value was given, not what it is, so enabled: false is a change.
  if (!enabled && !description && !trigger && !*params && !library_name)
    return std::unexpected(std::string("Nothing to change"));

  const auto& owner = ref->owner;
  const auto id = ref->id;
  // Everything has been validated by now, so a bad argument cannot leave half an edit behind. The
  // setters write through store, inside the group, to make up one undo step.
  const auto [saved, group] = props.grouped([&](tsr_model::props::Props& store) {
    if (enabled) scripts::set_enabled(store, owner, id, *enabled);
    if (description) scripts::set_description(store, owner, id, *description);
    if (trigger) scripts::set_trigger(store, owner, id, *trigger);
    if (*params) scripts::set_params(store, owner, id, **params);
    std::optional<std::uint64_t> made;
    // Comes last so that the new description, trigger and params are already stored when the
    // script goes to the library.
    if (library_name) made = scripts::save_to_library(store, owner, id, *library_name);
    return made;
  });
  (void)group;
  session.props_edited();

  // Read again because script was fetched before the edits; the reply then shows what is stored,
  // not what was asked for.
  const auto after = scripts::get(props, owner, id);
  if (!after) return std::unexpected(std::string("The script was removed"));
  auto out = record(props, *after);
  if (saved)
    if (const auto item = scripts::library_item(props, *saved))
      out["saved_to_library"] = item->name;
  return detail::text(out);
}

}  // namespace tsr_agent::scripting
