/*
 * Describes the agent's tools as function definitions with JSON Schema parameters, and lets a
 * slide be found again later. Small builders make schema fragments as nlohmann objects, entry
 * converts them, and tool_definition wraps them in the outer shape; all_definitions lists the
 * results in a fixed order around two definitions supplied by the caller. Separately,
 * Target::capture notes a session and its current slide's key, and slide_in looks that slide up in
 * the editor's present blocks or returns the reason it cannot.
 */
#include "tsr_agent/tools.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "json_text/nlohmann.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/session.hpp"

namespace tsr_agent::tools {

using nlohmann::json;

// Builds from the inside out, each object moved into the next: parameters into function, function
// into the result. The name and description are copied, so their views need only last for the
// call; properties and required are taken over.
json_text::Value tool_definition(std::string_view name, std::string_view description,
                                 json_text::Value properties, json_text::Value required) {
  // Members are written in ascending key order, as the json type would.
  using json_text::Member;
  using json_text::Value;
  // With additionalProperties false the schema admits only the argument names listed in
  // properties, so a new argument has to be added there before a call that uses it can match.
  Value parameters = Value::object({
      Member{"additionalProperties", {}, {}, Value::boolean(false)},
      Member{"properties", {}, {}, std::move(properties)},
      Member{"required", {}, {}, std::move(required)},
      Member{"type", {}, {}, Value::string("object")},
  });
  Value function = Value::object({
      Member{"description", {}, {}, Value::string(std::string(description))},
      Member{"name", {}, {}, Value::string(std::string(name))},
      Member{"parameters", {}, {}, std::move(parameters)},
  });
  return Value::object({
      Member{"function", {}, {}, std::move(function)},
      Member{"type", {}, {}, Value::string("function")},
  });
}

namespace {

json type(std::string_view name) { return json{{"type", name}}; }
json described(std::string_view name, std::string_view description) {
  return json{{"type", name}, {"description", description}};
}
// A schema for a value of several types: types({"string", "null"}) gives {"type": ["string",
// "null"]}.
json types(std::initializer_list<std::string_view> names) {
  json list = json::array();
  for (const auto n : names) list.push_back(n);
  return json{{"type", list}};
}
// Starting from json::array() makes an empty list come out as [] rather than null. The result
// serves both as an enum and as a list of required arguments.
json names(std::initializer_list<std::string_view> list) {
  json out = json::array();
  for (const auto n : list) out.push_back(n);
  return out;
}

json_text::Value entry(std::string_view name, std::string_view description, const json& properties,
                       const json& required) {
  return tool_definition(name, description, json_text::from_nlohmann(properties),
                         json_text::from_nlohmann(required));
}

// One flat object serves all the actions, and all_definitions requires only action, so the schema
// itself does not say which other arguments an action needs. The value p starts as null and turns
// into an object when its first key is assigned.
json edit_content(const json& slide_id, const json& element_id) {
  json p;
  p["action"] = type("string");
  // The enum has to follow the line above, because assigning p["action"] as a whole would replace
  // it.
  p["action"]["enum"] =
      names({"read_assets", "insert", "delete", "duplicate", "copy", "cut", "paste", "copy_style",
             "paste_style", "move_block", "move_element", "delete_slide", "duplicate_slide",
             "move_slide", "format_block", "format_inline", "indent_block", "undo", "redo"});
  p["slide_id"] = slide_id;
  p["element_id"] = element_id;
  // Each array entry takes the shared element schema, so integers and group ID strings can be
  // mixed in one list.
  p["element_ids"] = json{{"type", "array"}, {"items", element_id}};
  p["block_id"] = type("integer");
  p["before_block_id"] = type("integer");
  p["after_block_id"] = type("integer");
  p["destination_slide_id"] =
      described("integer", "Move the slide to this slide\u2019s current position.");
  p["kind"] = described(
      "string",
      "Insert: paragraph, heading, list, quote, code, table, shape:NAME, chart:TYPE, image, "
      "video, webcam, window, screen or webpage. Format block: paragraph, heading1\u2013heading6, "
      "list, quote or code. Format inline: bold, italic, underline, strikethrough, code or link.");
  p["text"] = described("string",
                        "Inserted text or a unique exact match for inline formatting. For "
                        "repeated text supply UTF-8 start_byte and end_byte.");
  // The description is added in a second step because described takes a single type name, and this
  // value may also be null.
  p["url"] = types({"string", "null"});
  p["url"]["description"] = "Link destination. Null removes the link.";
  p["asset_id"] = type("string");
  p["delta"] = type("integer");
  p["start_byte"] = type("integer");
  p["end_byte"] = type("integer");
  return p;
}

// Built like edit_content, but without the shared element schema: owner is one string that names
// either a slide or an element, so it covers both kinds of track owner.
json edit_keyframes(const json& slide_id) {
  json p;
  p["action"] = type("string");
  p["action"]["enum"] =
      names({"read", "set_key", "add_sampled_key", "move_key", "delete_key", "delete_track",
             "set_track", "set_interpolation", "set_handle", "set_handle_mode"});
  p["slide_id"] = slide_id;
  p["owner"] = described("string", "slide-ID or element-ID. Group IDs use element-ID.");
  p["address"] =
      described("string",
                "Stored property name or track address from read (e.g. p:x, i:effects:17:sigma, "
                "d:theme.accent, t:departure:transition.duration).");
  p["frame"] = type("integer");
  p["delta"] = type("integer");
  p["replace"] = type("boolean");
  p["outgoing"] = type("boolean");
  // The union is this wide because the same argument carries a key value, an interpolation object,
  // a handle offset or a mode name, depending on the action.
  p["value"] = types({"number", "boolean", "string", "object", "null"});
  p["value"]["description"] =
      "Key value, interpolation such as {\"linear\":{}}, handle offset {dt,dv}, or mode free, "
      "aligned, automatic or clampedAutomatic.";
  p["track"] = described(
      "object", "Track object from read, including keys, interpolation and curve modifiers.");
  return p;
}

// Here action is a free string with no enum, since several commands carry an ID or a number after
// a colon, as code-step:N does, and a fixed list could not hold them. The examples in the
// description are the model's guide to the syntax.
json code_walkthrough() {
  json p;
  p["action"] =
      described("string",
                "read, set_label, code-step:add, code-step:N, code-step-next, code-step-prev, "
                "code-preview-step:ID, code-snapshot, code-introduce, code-introduce-new, "
                "code-replace-earlier, code-generate:lines, code-mark:highlight, code-mark:label, "
                "code-focus, code-clear-focus, code-connect, code-reanchor:ID, code-point:ID, "
                "code-remove-step:ID, code-remove-mark:ID or another code walkthrough command.");
  // Integer only, unlike the shared element schema, so a group ID string does not match here.
  p["element_id"] = type("integer");
  p["text"] = type("string");
  p["start_byte"] = type("integer");
  p["end_byte"] = type("integer");
  p["destination_text"] = type("string");
  p["replacement"] = type("string");
  // An omitted state means the final one, so a caller that wants the code before the first step
  // has to pass 0 explicitly.
  p["state"] = described("integer",
                         "Edit at this state (0 is before the first step). Defaults to the final "
                         "state.");
  p["item_id"] = type("integer");
  return p;
}

// Covers selection, previews, presenting and guides in one flat object, again with action as the
// sole required argument.
json control_view(const json& slide_id, const json& element_id) {
  json p;
  p["action"] = type("string");
  p["action"]["enum"] = names({"status",
                               "select",
                               "preview_play",
                               "preview_stop",
                               "preview_next",
                               "preview_previous",
                               "preview_step",
                               "preview_build",
                               "preview_transition",
                               "preview_next_transition",
                               "preview_video",
                               "present",
                               "present_stop",
                               "present_next",
                               "present_previous",
                               "present_jump",
                               "set_view",
                               "set_guides",
                               "clear_guides",
                               "keyframe_view"});
  p["slide_id"] = slide_id;
  // Layers may be groups, so this list takes the shared schema with its string form, while
  // element_id below accepts an integer only.
  p["layer_ids"] = json{{"type", "array"}, {"items", element_id}};
  p["block_id"] = type("integer");
  p["text"] = type("string");
  p["element_id"] = type("integer");
  p["start_byte"] = type("integer");
  p["end_byte"] = type("integer");
  p["step"] = type("integer");
  p["phase"] = type("string");
  p["phase"]["enum"] = names({"in", "emphasis", "out"});
  // These flags differ only in name, so a further on/off argument can be added by extending this
  // list.
  for (const char* flag : {"with_transition", "from_start", "rulers", "guides", "snap"})
    p[flag] = type("boolean");
  p["vertical"] = json{{"type", "array"}, {"items", type("number")}};
  p["horizontal"] = json{{"type", "array"}, {"items", type("number")}};
  p["enabled"] = type("boolean");
  p["frame"] = type("integer");
  p["playing"] = type("boolean");
  return p;
}

}  // namespace

// Returns the tools in a fixed order, with inspect_design second and edit_design fifth. Those two
// arrive complete and are moved in as they are, without passing through entry. The svg_guidance
// text goes only into the description of write_svg.
std::vector<json_text::Value> all_definitions(json_text::Value inspect_design,
                                              json_text::Value edit_design,
                                              std::string_view svg_guidance) {
  // The slide and element schemas are made once and copied into each tool that uses them, so a
  // change of wording here reaches all of those tools.
  const json slide_id = described("integer", "Slide ID from read_slides.");
  json element_id = types({"integer", "string"});
  element_id["description"] = "Element ID or group ID string.";

  std::vector<json_text::Value> out;
  // Matches the fifteen push_back calls below, so the vector does not reallocate while it is
  // filled. A wrong number would cost speed, not correctness.
  out.reserve(15);
  // The empty required list makes slide_id optional, which is how one tool offers both the outline
  // and a single slide's blocks.
  out.push_back(entry("read_slides", "Read the current outline or the blocks of one slide.",
                      json{{"slide_id", slide_id}}, json::array()));
  out.push_back(std::move(inspect_design));
  out.push_back(
      entry("edit_text",
            "Replace one unique exact text match within a block. Newlines stay in that block.",
            json{{"block_id", type("integer")},
                 {"old_text", type("string")},
                 {"new_text", type("string")}},
            names({"block_id", "old_text", "new_text"})));
  out.push_back(entry("set_text_link",
                      "Make one unique exact text match clickable in presentation mode. Supply an "
                      "HTTP, HTTPS, or mailto URL, or null to remove it.",
                      json{{"block_id", type("integer")},
                           {"text", type("string")},
                           {"url", types({"string", "null"})}},
                      names({"block_id", "text", "url"})));
  out.push_back(std::move(edit_design));
  out.push_back(entry("write_slide", "Insert an editable slide immediately after a slide.",
                      json{{"slide_id", slide_id},
                           {"title", type("string")},
                           {"paragraphs", json{{"type", "array"}, {"items", type("string")}}}},
                      names({"slide_id", "title", "paragraphs"})));
  out.push_back(entry("edit_content",
                      "Edit slides and blocks by ID. Insert, paste and move default to slide end. "
                      "Images and videos use the file chooser or an ID from read_assets. Undo and "
                      "redo apply to tool edits.",
                      edit_content(slide_id, element_id), names({"action"})));
  out.push_back(entry("edit_keyframes",
                      "Edit tracks and curves at 30 fps. Read returns track objects for set_track. "
                      "Set a key to null for inheritance.",
                      edit_keyframes(slide_id), names({"action"})));
  out.push_back(entry("code_walkthrough",
                      "Read, edit or preview a walkthrough. Read returns step and mark IDs. Select "
                      "code by exact text or UTF-8 byte offsets.",
                      code_walkthrough(), names({"action", "element_id"})));
  out.push_back(entry("control_view",
                      "Select slides, layers or text. Play stage previews or a windowed "
                      "presentation. Edit guides in slide pixels and control rulers, snap and "
                      "playhead.",
                      control_view(slide_id, element_id), names({"action"})));
  out.push_back(entry("read_svg", "Read embedded SVG source from an image block.",
                      json{{"block_id", type("integer")}}, names({"block_id"})));
  // The fixed sentence ends in a space so that the guidance can follow directly. The joined string
  // is a temporary that lives until the whole push_back statement ends, by which time
  // tool_definition has copied it.
  out.push_back(entry("write_svg",
                      std::string("Insert or replace a static or animated SVG picture. ") +
                          std::string(svg_guidance),
                      json{{"slide_id", slide_id},
                           {"source", type("string")},
                           {"replace_block_id", type("integer")}},
                      names({"slide_id", "source"})));
  out.push_back(entry("render_slide", "Render a slide for visual review.",
                      json{{"slide_id", slide_id}}, names({"slide_id"})));
  // Kept in a variable because the enum has to be added to the type before the schema goes into
  // the properties below.
  json output = type("string");
  output["enum"] = names({"image", "video", "vector", "animated_vector"});
  out.push_back(entry("generate_art",
                      "Request artwork for user review. Choose animated_vector for an SVG with "
                      "motion.",
                      json{{"slide_id", slide_id}, {"prompt", type("string")}, {"output", output}},
                      names({"slide_id", "prompt", "output"})));
  out.push_back(entry("use_scripting",
                      "Switch to scripting: Rhai scripts on slides and elements for logic, "
                      "per-frame motion, clicks and swipes. Slower and costlier.",
                      json{{"reason", type("string")}}, names({"reason"})));
  return out;
}

// Passes its arguments straight on, so it gives the same list as all_definitions.
std::vector<json_text::Value> definitions(json_text::Value inspect_design,
                                          json_text::Value edit_design,
                                          std::string_view svg_guidance) {
  return all_definitions(std::move(inspect_design), std::move(edit_design), svg_guidance);
}

// Keeps the session's id and the slide's key rather than a pointer to the slide, so later edits
// cannot leave the target dangling. Without a current slide the key is 0.
Target Target::capture(const tsr_document_session::SessionState& session) {
  const auto* slide = session.current_slide();
  return Target{session.id.value, slide ? slide->key : 0};
}

// Finds the captured slide as it stands now, or returns a message. The session is compared first,
// so a key is looked up only in the deck it came from.
std::expected<tsr_model::deck::Slide, std::string> Target::slide_in(
    const tsr_document_session::SessionState& session, const tsr_blocks::Editor& editor) const {
  // The parameter hides the member of the same name, so the captured id has to be reached through
  // this->session.
  if (session.id.value != this->session) return std::unexpected(std::string(kOtherDeck));
  // Slide 0 is the mark of a target captured without a current slide, never
  // a separator's id.
  if (slide != 0) {
    // The deck is derived afresh from the editor's blocks and searched by key, not position, so a
    // slide that has moved is still found. It is a local about to be destroyed, which is why the
    // match can be moved out instead of copied.
    auto deck = tsr_model::deck::derive(editor.blocks());
    for (auto& s : deck.slides)
      if (s.key == slide) return std::move(s);
  }
  // Reached when no slide has the key, and also when the target was captured with slide 0.
  return std::unexpected(std::string(kSlideRemoved));
}

}  // namespace tsr_agent::tools
