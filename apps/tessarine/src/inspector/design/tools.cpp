// The design tools' definitions and entry.
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include <set>

#include "tessarine/engine.hpp"
#include "tessarine/font_picker.hpp"
#include "tessarine/inspector/design.hpp"

namespace tessarine::inspector::design {

using nlohmann::json;

// Builds the JSON definitions of two tools, one that searches design controls and one that edits
// them, and carries out calls to either. A call makes a Design for its target, then a revision
// string and a catalog of controls. Inspecting searches that catalog and returns. Editing needs
// the same revision handed back, applies the edits in order to the Design's scratch copies with
// the catalog rebuilt after each, and moves the result into the live document once all of them
// have succeeded. A caller therefore inspects first, then edits with the target and revision it
// was given.
json_text::Value function(std::string_view name, std::string_view description,
                          json_text::Value properties, const std::string (&required)[3]) {
  // Each tool has exactly three properties and lists all three as required, with extra ones
  // forbidden. An optional argument is therefore expressed by a type that admits null, not by
  // leaving it out of the required list.
  json out = {{"function",
               {{"description", description},
                {"name", name},
                {"parameters",
                 {{"additionalProperties", false},
                  {"properties", json_text::to_nlohmann(properties)},
                  {"required", {required[0], required[1], required[2]}},
                  {"type", "object"}}},
                {"strict", true}}},
              {"type", "function"}};
  return json_text::from_nlohmann(out);
}

json_text::Value inspect_design_definition() {
  // Null is allowed for page because the key itself must be present; run reads null as page 0.
  const json properties = {{"page", {{"type", {"integer", "null"}}}},
                           {"query", {{"type", "string"}}},
                           {"target",
                            {{"description",
                              "deck, slide:ID, element:ID, elements:ID,ID, layers:ID,ID, group:ID, "
                              "image:embedID, or selection"},
                             {"type", "string"}}}};
  return function("inspect_design",
                  "Discover design controls and current values. Use words or a section name, blank "
                  "for sections, "
                  "or 'choices FIELD filter' for picker values. Start each new query at page 0.",
                  json_text::from_nlohmann(properties), {"target", "query", "page"});
}

json_text::Value edit_design_definition() {
  // Both keys must be there even when the value is null: run rejects an edit with no "value" but
  // passes a null one on.
  const json edit = {{"additionalProperties", false},
                     {"properties",
                      {{"control", {{"type", "string"}}},
                       {"value", {{"type", {"string", "number", "boolean", "null"}}}}}},
                     {"required", {"control", "value"}},
                     {"type", "object"}};
  const json properties = {{"edits", {{"items", edit}, {"type", "array"}}},
                           {"revision", {{"type", "string"}}},
                           {"target", {{"type", "string"}}}};
  return function("edit_design",
                  "Apply related design controls in order as one undo step. Copy target, revision "
                  "and control IDs "
                  "from inspect_design. Null clears an override or invokes a button.",
                  json_text::from_nlohmann(properties), {"target", "revision", "edits"});
}

namespace {

// The design's font choices: the shipped families and, with an engine, the
// families of its font collection, without duplicates in byte order.
std::vector<Choice> font_choices(engine::Engine* engine) {
  // The set gives both promises at once: a family that is shipped and also in the engine's
  // collection appears once, and iteration is in byte order.
  std::set<std::string> names;
  for (auto& family : font_picker::shipped_families()) names.insert(std::move(family));
  if (engine) {
    // The guard is a named local so that it lives for the whole loop, as the collection is reached
    // through it.
    auto guard = engine->fonts();
    for (auto& family : guard.fonts.collection().family_names()) names.insert(std::move(family));
  }
  std::vector<Choice> out;
  for (const auto& name : names) out.push_back(Choice::new_(name, name));
  return out;
}

}  // namespace

std::expected<Outcome, std::string> run(std::string_view name, const nlohmann::json& arguments,
                                            state::Studio& studio, tsr_blocks::Editor& editor,
                                            engine::Engine* engine,
                                            std::map<std::uint64_t, platform::Picked>* picked) {
  // The derived state must match the editor's text before the Design and the revision are built
  // from the studio.
  if (studio->derived_revision != editor.revision()) studio.rederive(editor);
  // The arguments are const, so indexing a missing key would be undefined; contains is tested
  // first. A non-object ends here too, which lets the later find calls assume an object.
  const auto* target = arguments.is_object() && arguments.contains("target") ? &arguments["target"] : nullptr;
  if (!target || !target->is_string()) return std::unexpected("Missing target");
  auto design = Design::create(studio, editor, target->get<std::string>());
  if (!design) return std::unexpected(design.error());
  design->fonts = font_choices(engine);
  // Computed from the live studio and editor for the target the Design resolved, so the edit
  // branch can compare it with what an earlier inspection returned.
  const std::string rev = revision(studio, editor, design->target);
  auto catalog = design->catalog();

  if (name == "inspect_design") {
    const auto query = arguments.find("query");
    if (query == arguments.end() || !query->is_string()) return std::unexpected("Missing query");
    std::uint64_t page = 0;
    // A missing, null, fractional or negative page stays 0: 2 gives page 2, -3 gives page 0. The
    // signed branch is tested before the cast so that a negative number can't wrap to a huge page.
    if (const auto p = arguments.find("page"); p != arguments.end() && p->is_number_integer()) {
      if (p->is_number_unsigned()) page = p->get<std::uint64_t>();
      else if (p->get<std::int64_t>() >= 0) page = static_cast<std::uint64_t>(p->get<std::int64_t>());
    }
    auto found = catalog.search(design->target, rev, query->get_ref<const std::string&>(), page);
    if (!found) return std::unexpected(found.error());
    return Outcome{std::move(*found)};
  }

  // A revision that differs means the caller's control IDs and values may be out of date, so
  // nothing is applied.
  const auto given = arguments.find("revision");
  if (given == arguments.end() || !given->is_string() || given->get_ref<const std::string&>() != rev)
    return std::unexpected("Design revision or target changed. Inspect again.");
  // An open property group belongs to an edit still in progress, and committing now would mix with
  // it. The text undo group is closed instead, so this call's text change doesn't join earlier
  // typing.
  if (studio->props.group_is_open()) return std::unexpected("Finish the current editing gesture first");
  editor.end_undo_group();
  const auto edits = arguments.find("edits");
  if (edits == arguments.end() || !edits->is_array() || edits->empty() || edits->size() > 32)
    return std::unexpected("Supply 1 to 32 edits");
  // Read before the edits run, so the reported label and slide are those the target had at the
  // start.
  const auto [label, slide] = design->receipt_target();

  struct Previous {
    json value;
    bool inherited = false;
  };
  // Holds each control's state just before its first edit in this call. If one control goes from 1
  // to 2 and then to 3, both receipts report 1 as previous.
  std::map<std::string, Previous> previous;
  std::vector<json> receipts;
  const platform::Picked* any_picked = nullptr;
  for (std::size_t index = 0; index < edits->size(); ++index) {
    const auto& edit = (*edits)[index];
    const auto control = edit.is_object() ? edit.find("control") : edit.end();
    if (!edit.is_object() || control == edit.end() || !control->is_string())
      return std::unexpected("Missing control ID");
    const std::string id = control->get<std::string>();
    // The lookup uses the catalog left by the preceding edit, so an edit may name a control that
    // an earlier one brought up, and is refused if an earlier one removed it.
    const auto* field = catalog.find(id);
    if (!field) return std::unexpected(id + " is unavailable on " + design->target + ". Inspect its controls again.");
    const auto value = edit.find("value");
    if (value == edit.end()) return std::unexpected("Missing value");
    if (!previous.contains(id)) previous[id] = {controls::clip(field->current), field->inherited};
    const auto group_before = design->studio->current_group();
    const std::uint64_t revision_before = design->editor.editor.revision();
    const platform::Picked* file = nullptr;
    // Picked files are keyed by the edit's index. If edit 2 needs a file and there is no entry 2,
    // the call returns a request for it and drops the scratch work of edits 0 and 1, so they must
    // be run again once the file is supplied.
    if (const auto ask = operations::picker(*field)) {
      if (!value->is_null()) return std::unexpected("A file picker takes null");
      const auto found = picked ? picked->find(index) : decltype(picked->end()){};
      if (!picked || found == picked->end()) return Outcome{PickRequest{index, *ask}};
      file = any_picked = &found->second;
    }
    if (auto applied = operations::apply(*design, *field, *value, engine, file); !applied)
      return std::unexpected(id + ": " + applied.error());
    const bool text_changed = design->editor.editor.revision() != revision_before;
    // Scratch state derived from the text has to follow the new text before the catalog is rebuilt
    // from it.
    if (text_changed) design->studio.rederive(design->editor.editor);
    auto rebuilt = design->catalog();
    json receipt = {{"control", id},
                    {"label", controls::clip(field->label)},
                    {"previous", previous[id].value},
                    {"previous_inherited", previous[id].inherited}};
    if (const auto* after = rebuilt.find(id); after && after->note) receipt["note"] = controls::clip(*after->note);
    if (std::holds_alternative<controls::op::InsertElement>(field->operation)) {
      // The inserted element is identified by the block the cursor is in after the edit; the
      // bounds test leaves the field out if there is no such block.
      const auto caret = design->editor.editor.cursor().block;
      if (caret < design->editor.editor.blocks().size())
        receipt["created_target"] = "element:" + std::to_string(design->editor.editor.blocks()[caret].id);
    }
    // A group that became current through this edit replaces any element recorded just above as
    // the created target.
    if (const auto group = design->studio->current_group(); group && group != group_before)
      receipt["created_target"] = "group:" + std::to_string(*group);
    // Lists at most eight keys that the rebuilt catalog has and the previous one lacks, which
    // works because catalog is replaced further down.
    json fresh = json::array();
    for (const auto& [key, f] : rebuilt.fields) {
      if (fresh.size() == 8) break;
      if (!catalog.find(key)) fresh.push_back(key);
    }
    if (!fresh.empty()) receipt["new_controls"] = std::move(fresh);
    receipts.push_back(std::move(receipt));
    // Replaced last, since field points into the old catalog.
    catalog = std::move(rebuilt);
  }

  // Every edit held: the scratch copies go into the live document at once,
  // with the pictures the picked files added.
  if (any_picked) {
    studio->assets = design->studio->assets;
    studio.media = design->studio.media;
  }
  // Posters are removed after the assets are replaced, because that assignment would overwrite an
  // earlier removal.
  for (const auto& source : design->media_targets) {
    studio->assets.remove_video_poster(source);
    studio.media.refresh_poster(source);
  }
  const auto text_step = editor.commit_scratch(design->editor.editor);
  if (text_step) studio.rederive(editor);
  const auto props_group = studio->props.commit_scratch(design->studio->props);
  if (props_group) {
    studio->props_edited();
    studio->clear_preview();
  }
  if (text_step) studio->text_edited();
  // Text and properties have separate undo steps. When both changed they are linked so that one
  // undo takes back the whole call.
  if (text_step && props_group) studio.link_undo(editor, *text_step, *props_group);

  json updated = json::array();
  for (auto& receipt : receipts) {
    // Final values come from the last catalog, so every receipt shows the state after all edits. A
    // control that a later edit removed is reported as unavailable, with null values.
    const auto* f = catalog.find(receipt["control"].get_ref<const std::string&>());
    receipt["available"] = f != nullptr;
    receipt["current"] = f ? controls::clip(f->current) : json(nullptr);
    receipt["inherited"] = f ? json(f->inherited) : json(nullptr);
    updated.push_back(std::move(receipt));
  }
  // The revision is computed again after the commit, so the caller can send another edit without
  // inspecting first.
  json out = {{"outcome", text_step || props_group ? "changed" : "already_satisfied"},
              {"target", design->target},
              {"target_label", label},
              {"slide_id", slide ? json(*slide) : json(nullptr)},
              {"revision", revision(studio, editor, design->target)},
              {"updated", std::move(updated)}};
  return Outcome{out.dump()};
}

}  // namespace tessarine::inspector::design
