/*
 * Measures and trims a chat history held as JSON messages, and works out the model settings for a
 * turn. The trimming functions edit the caller's messages in place: bulky file text, pictures and
 * design lookups give way to short notes, while the messages themselves stay in their order. The
 * settings start as a design or scripting profile, which turn() then copies into the form the
 * cloud client takes.
 */
#include "tsr_agent/history.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tsr_agent::history {
namespace {

using json_text::Member;
using json_text::Value;

// Compact JSON with sorted keys: nlohmann's `json` keeps its members sorted.
std::size_t compact_size(const Value& v) {
  return json_text::dump(nlohmann::json(json_text::to_nlohmann(v))).size();
}

// Returns a pointer into `object`, so it is good only until that object's members change. A value
// that is not an object gives null.
Value* member(Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  Value* found = nullptr;
  // There is no early exit, so with duplicate keys the last one wins.
  for (auto& m : object.members())
    if (m.key == key) found = &m.value;
  return found;
}

// Accepts null, so the result of find() can be passed straight in without a check.
bool is_text(const Value* v, std::string_view text) { return v && v->is_string() && v->as_string() == text; }

Value text_part(std::string_view text) {
  return Value::object({Member{"text", {}, {}, Value::string(std::string(text))},
                        Member{"type", {}, {}, Value::string("text")}});
}

}  // namespace

// Counts the compact JSON size of each message without its image_url parts. A message of 1000
// bytes with a 900-byte picture part adds 100.
std::size_t context_bytes(std::span<const Value> history) {
  std::size_t total = 0;
  for (const auto& message : history) {
    std::size_t size = compact_size(message);
    std::size_t pictures = 0;
    if (const Value* content = message.find("content"); content && content->is_array())
      for (const auto& part : content->items())
        if (is_text(part.find("type"), "image_url")) pictures += compact_size(part);
    // The sizes are unsigned, so the comparison stops a difference below zero from wrapping to a
    // huge total.
    total += size > pictures ? size - pictures : 0;
  }
  return total;
}

// Cuts the span that starts at the first files marker and puts kFilesNote in its place; nullopt
// means there was no marker and the text can stay. For "Hi", files, pictures, deck, the result is
// "Hi", a blank line, the note, then pictures and deck unchanged.
std::optional<std::string> shed_files(std::string_view text) {
  const std::size_t start = text.find(kFilesMarker);
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t end = text.size();
  // The last deck marker counts, so a copy of it inside the files' text is cut along with them.
  // One that comes before the files is ignored.
  if (const std::size_t deck = text.rfind(kDeckMarker); deck != std::string_view::npos && deck > start) end = deck;
  const std::string_view span = text.substr(start, end - start);
  // The search stays inside the span, so the position found is relative to `start` and has to be
  // shifted back.
  if (const std::size_t pictures = span.rfind(kPicturesMarker); pictures != std::string_view::npos)
    end = start + pictures;
  std::string out(text.substr(0, start));
  out += "\n\n";
  out += kFilesNote;
  out += text.substr(end);
  return out;
}

// Only user messages change. Their content may be one string or an array of parts, and both forms
// go through shed_files.
void shed_attachments(std::vector<Value>& history) {
  for (auto& message : history) {
    if (!is_text(message.find("role"), "user")) continue;
    Value* content = member(message, "content");
    if (!content) continue;
    if (content->is_string()) {
      if (auto slim = shed_files(content->as_string())) *content = Value::string(std::move(*slim));
    } else if (content->is_array()) {
      auto& parts = content->items();
      const auto removed = std::erase_if(parts, [](const Value& p) { return is_text(p.find("type"), "image_url"); });
      for (auto& part : parts) {
        Value* text = member(part, "text");
        if (text && text->is_string())
          if (auto slim = shed_files(text->as_string())) *text = Value::string(std::move(*slim));
      }
      // One note per removed picture goes to the end, so the array keeps its length and a message
      // that held only pictures does not end up empty.
      for (std::size_t i = 0; i < removed; ++i) parts.push_back(text_part(kPictureNote));
    }
  }
}

// Replaces the results of inspect_design calls with kLookupNote. It is one forward pass, so a call
// has to come before its result to be matched; the ids in `pending` tie the two together.
void compact_discovery(std::vector<Value>& history) {
  std::set<std::string, std::less<>> pending;
  for (auto& message : history) {
    if (const Value* calls = message.find("tool_calls"); calls && calls->is_array()) {
      for (const auto& call : calls->items()) {
        const Value* function = call.find("function");
        const Value* id = call.find("id");
        if (function && is_text(function->find("name"), "inspect_design") && id && id->is_string())
          pending.insert(id->as_string());
      }
    }
    if (!is_text(message.find("role"), "tool")) continue;
    const Value* id = message.find("tool_call_id");
    if (!id || !id->is_string()) continue;
    const auto it = pending.find(id->as_string());
    if (it == pending.end()) continue;
    // Each id is used up by its first result, so a later result with the same id is left alone
    // unless another call brings the id back.
    pending.erase(it);
    if (Value* content = member(message, "content"))
      *content = Value::string(std::string(kLookupNote));
    else
      message.members().push_back(Member{"content", {}, {}, Value::string(std::string(kLookupNote))});
  }
}

ProfileSettings ProfileSettings::design(Effort effort) {
  return ProfileSettings{std::nullopt, effort, 8192, 16, 12};
}

// Picks the model and effort for script work. The effort is first chosen as a target and then
// fitted to what `offered` holds; with nothing offered, `fallback` is kept and the target is
// dropped.
ProfileSettings ProfileSettings::scripting(Effort fallback, const Preferences& preferences,
                                           std::span<const Effort> offered, const RequestedEffort& requested) {
  ProfileSettings profile{std::nullopt, fallback, 16384, 48, 40};
  // A script_model that is empty or all whitespace leaves the model unset; otherwise it is trimmed
  // at both ends.
  const auto first = preferences.script_model.find_first_not_of(" \t\n\r\f\v");
  if (first != std::string::npos) {
    const auto last = preferences.script_model.find_last_not_of(" \t\n\r\f\v");
    profile.model = preferences.script_model.substr(first, last - first + 1);
  }
  // SavedEffort means the stored preference decides. Any other request carries its own optional
  // effort, and an empty one does not fall back to the preference.
  const std::optional<Effort> wanted = std::holds_alternative<SavedEffort>(requested)
                                           ? preferences.script_effort
                                           : std::get<std::optional<Effort>>(requested);
  Effort target = fallback;
  if (wanted) {
    target = *wanted;
  } else {
    // With no explicit wish, scripting aims above the fallback: Light becomes Medium, Medium
    // becomes High, and the rest become Max.
    target = fallback == Effort::Light ? Effort::Medium : fallback == Effort::Medium ? Effort::High : Effort::Max;
  }
  if (offered.empty()) return profile;
  std::optional<Effort> best;
  // Takes the highest offered effort that does not exceed the target, whatever the order of
  // `offered`. This relies on the enumerators of Effort being declared from low to high.
  for (Effort e : offered)
    if (e <= target && (!best || e > *best)) best = e;
  // When everything offered lies above the target, the lowest of them is used: a target of Medium
  // with only High and Max offered gives High.
  profile.effort = best ? *best : *std::min_element(offered.begin(), offered.end());
  return profile;
}

tsr_cloud_client::cloud::TurnSettings ProfileSettings::turn(bool scripting) const {
  tsr_cloud_client::cloud::TurnSettings settings;
  settings.model_hint = model;
  settings.profile = scripting ? std::optional<std::string_view>("scripting") : std::nullopt;
  settings.max_tokens = max_tokens;
  settings.run_tool_call_limit = tool_call_limit;
  settings.effort = effort;
  return settings;
}

}  // namespace tsr_agent::history
