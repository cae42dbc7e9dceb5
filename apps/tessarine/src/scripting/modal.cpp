// The script editor's state: opening a script onto a working copy, form
// edits into the draft, the trigger as stored, the source check and the
// developer dump's lines.
#include "tessarine/scripting/modal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "tessarine/dump.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_script/check.hpp"
#include "tsr_script/runner.hpp"

namespace tessarine::scripting::modal {

namespace {

namespace scripts = tsr_model::scripts;
using tsr_model::props::Owner;

std::string text_of(const std::optional<tsr_model::props::PropValue>& value) {
  return value ? value->display() : std::string();
}

// Strips space, tab, carriage return and newline, a smaller set than the inspector's own trim,
// which also takes form feed and vertical tab.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The whole text must be one decimal number: " +42 " gives 42, while "", "-1", "42a" and a number
// too large for 64 bits give no target. The plus is removed by hand because from_chars doesn't
// accept it.
std::optional<std::uint64_t> target_of(std::string_view text) {
  text = trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// For a library entry the item id alone decides and the owner's id is ignored; for slides and
// elements both must match.
bool same_script(const Open& open, Owner owner, std::uint64_t item) {
  if (open.owner.kind != owner.kind || open.item != item) return false;
  return owner.kind == Owner::Deck || open.owner.id == owner.id;
}

std::string in_quotes(std::string_view text) { return dump::quoted(text, std::numeric_limits<std::size_t>::max()); }

}  // namespace

// The "sc." prefix and the ModalField binding go together: Draft::edit drops an edit that lacks
// either.
tsr_design::form::field::FieldId key(std::string_view name) {
  return tsr_design::form::field::FieldId::bound("sc." + std::string(name), ModalField{});
}

// True means the edit was meant for this form and was taken into the draft. Nothing is written to
// the document here.
bool Draft::edit(const tsr_design::form::spec::FormEdit& edit) {
  if (edit.key.binding<ModalField>() == nullptr) return false;
  std::string_view name = edit.key.as_str();
  if (!name.starts_with("sc.")) return false;
  name.remove_prefix(3);
  const std::string text = text_of(edit.value);
  if (name == "description") {
    description = text;
  } else if (name == "trigger") {
    // An unknown trigger is refused and the draft keeps its previous one.
    if (!scripts::parse_trigger(text)) return false;
    trigger = text;
  } else if (name == "source") {
    source = text;
  } else if (name == "trigger.delay") {
    // A missing or non-numeric value counts as 0, and so does infinity, which is tested before the
    // clamp and so doesn't become 600. Finite values are limited: 750 becomes 600 and -3 becomes
    // 0.
    double seconds = 0;
    if (edit.value) {
      if (const auto number = edit.value->as_f64()) seconds = *number;
    }
    if (!std::isfinite(seconds)) seconds = 0;
    delay = std::clamp(seconds, 0.0, 600.0);
  } else if (name == "trigger.target") {
    // Text that isn't a number clears the target.
    target = target_of(text);
  } else if (name == "trigger.direction") {
    direction = scripts::parse_direction(text).value_or(scripts::SwipeDirection::Any);
  } else {
    return false;
  }
  return true;
}

// Passes on only the settings that the trigger uses. The draft itself keeps the others, so
// switching from Swipe to Click and back doesn't lose the direction.
std::optional<scripts::TriggerSpec> Draft::spec() const {
  const auto parsed = scripts::parse_trigger(trigger);
  if (!parsed) return std::nullopt;
  scripts::TriggerSpec out(*parsed);
  if (*parsed == scripts::Trigger::Appear || *parsed == scripts::Trigger::Disappear) out.target = target;
  if (*parsed == scripts::Trigger::Swipe) out.direction = direction;
  // The delay is checked again because opening a script copies the stored value into the draft
  // without the limits of edit.
  out.delay = static_cast<float>(std::isnan(delay) ? 0.0 : std::max(delay, 0.0));
  return out;
}

// The live source, when there is one, counts too, so text that hasn't reached the draft yet
// already shows as an edit.
bool Open::edited() const { return draft != saved || (live && *live != saved.source); }

// Builds the new state completely before replacing the old one. If the script or entry doesn't
// exist, it returns early and whatever was open stays open.
void ScriptModal::open(const state::Studio& studio, Owner owner, std::uint64_t item) {
  const auto& store = studio->props;
  Draft draft;
  std::optional<std::pair<std::uint64_t, std::string>> library;
  if (owner.kind == Owner::Deck) {
    const auto entry = scripts::library_item(store, item);
    if (!entry) return;
    draft.trigger = entry->trigger ? std::string(scripts::name(*entry->trigger)) : std::string();
    draft.description = entry->description;
    draft.source = entry->source;
  } else {
    const auto script = scripts::get(store, owner, item);
    if (!script) return;
    if (script->library) {
      const auto entry = scripts::library_item(store, *script->library);
      // A link to an entry that is gone is kept and shown as "(missing)", so the script still
      // counts as a library script.
      library = std::pair{*script->library, entry ? entry->name : std::string("(missing)")};
    }
    const scripts::TriggerSpec spec = script->trigger.value_or(scripts::TriggerSpec(scripts::Trigger::Click));
    draft.target = spec.target;
    draft.delay = spec.delay;
    draft.direction = spec.direction;
    draft.trigger = text_of(store.get(tsr_model::props::Target::item_of(owner, tsr_model::props::Collection::Scripts, item), "trigger"));
    draft.source = scripts::resolve_source(store, *script).value_or("");
    draft.description = script->description;
  }
  Open next;
  next.diagnostics = diagnose(draft.source);
  next.last_checked = draft.source;
  // The saved copy must be made before the draft is moved in the next line; edited compares the
  // two.
  next.saved = draft;
  next.draft = std::move(draft);
  next.owner = owner;
  next.library = std::move(library);
  next.item = item;
  next.session = studio->id.value;
  open_ = std::move(next);
}

bool ScriptModal::is_on(Owner owner, std::uint64_t item) const { return open_ && same_script(*open_, owner, item); }

void ScriptModal::reopen_if_on(const state::Studio& studio, Owner owner, std::uint64_t item) {
  // Reads the script afresh, which replaces the draft and the saved copy together.
  if (is_on(owner, item)) open(studio, open_->owner, item);
}

void ScriptModal::forget(Owner owner, std::uint64_t item) {
  if (is_on(owner, item)) open_.reset();
}

std::string ScriptModal::describe() const {
  if (!open_) return "script modal closed";
  const auto& o = *open_;
  std::string out = "script modal open \u00b7 ";
  switch (o.owner.kind) {
    case Owner::Deck: out += "library item " + std::to_string(o.item); break;
    case Owner::Slide: out += "slide " + std::to_string(o.owner.id) + " item " + std::to_string(o.item); break;
    case Owner::Element: out += "element " + std::to_string(o.owner.id) + " item " + std::to_string(o.item); break;
  }
  if (o.library)
    out += " \u00b7 library " + std::to_string(o.library->first) + " " + in_quotes(o.library->second) + " (source read-only)";
  out += o.edited() ? " \u00b7 edited" : " \u00b7 unchanged";
  out += " \u00b7 diagnostics " + in_quotes(o.diagnostics);
  if (o.pending) out += " (checking)";
  return out;
}

// Gives nothing when no script is open, so the caller can tell that there is no dialog to mention.
std::optional<std::string> ScriptModal::describe_kept() const {
  if (!open_) return std::nullopt;
  return open_->edited() ? "script dialog edited" : "script dialog unchanged";
}

std::string diagnose(std::string_view source) {
  // Each thread makes its runner on the first check and keeps it for later ones.
  thread_local std::unique_ptr<tsr_script::runner::Runner> runner;
  if (!runner) runner = std::make_unique<tsr_script::runner::Runner>();
  for (const auto& d : tsr_script::check::lint(*runner, source))
    if (!d.warning) return d.display();
  return "No problems";
}

}  // namespace tessarine::scripting::modal
