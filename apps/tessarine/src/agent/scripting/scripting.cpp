// The scripting tools' entry, the snapshot they check on, check_script and
// write_script, and their transcript rows.
#include "tessarine/agent/scripting.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/scripting/host.hpp"
#include "tessarine/state.hpp"
#include "tsr_agent/script_api.hpp"
#include "tsr_agent/script_args.hpp"
#include "tsr_agent/script_tools.hpp"
#include "tsr_agent/scripting.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/stream.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_script/props.hpp"
#include "../workspace/tools.hpp"

namespace tessarine::agent::scripting {

using nlohmann::json;
namespace scripts = tsr_model::scripts;
namespace catalogue = tsr_agent::scripting;

namespace {

// The number of list lines kept before clip replaces the rest with one summary line.
constexpr std::size_t kClipLines = 40;

// Returns a view into the caller's text, so that text must outlive the result. For "  ab\n" the
// first kept index is 2 and the last is 3, giving a length of 2. Text made up of these whitespace
// characters alone gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

json lines(std::span<const std::string> list) { return json(clip(list)); }

// Checks a script on a snapshot without storing anything. Bad arguments come back as an error,
// while a script that fails its check is still a successful answer whose report has ok set to
// false.
std::expected<std::string, std::string> check_script(const json_text::Value& args,
                                                     std::uint64_t current, state::Studio& studio,
                                                     tsr_blocks::Editor& editor,
                                                     engine::Engine& engine) {
  const auto target = catalogue::owner_arg(args, "target");
  if (!target) return std::unexpected(target.error());
  const json_text::Value* trigger_value = args.is_object() ? args.find("trigger") : nullptr;
  // A missing trigger is passed on as a default-constructed value, which leaves the decision about
  // absence to trigger_arg.
  const auto trigger = catalogue::trigger_arg(trigger_value ? *trigger_value : json_text::Value{}, *target);
  if (!trigger) return std::unexpected(trigger.error());
  const json_text::Value* source = args.is_object() ? args.find("source") : nullptr;
  if (source == nullptr || !source->is_string()) return std::unexpected("Missing source");
  auto converted = Converted::create(*target, current, studio, editor, engine);
  if (!converted) return std::unexpected(converted.error());
  // For a deck target this picks a concrete slide or element of the snapshot, so the script has
  // something to run on.
  const Owner owner = converted->owner(*target, *trigger, source->as_string());
  const auto params = catalogue::params_arg(args);
  if (!params) return std::unexpected(params.error());
  const auto report = converted->check(source->as_string(), owner, *trigger, params->value_or("{}"));
  return workspace::write(report_json(report));
}

// Turns an owner name of the form slide:7 into the message "There is no slide 7".
std::string no_owner(const Owner& owner) {
  std::string name = catalogue::owner_name(owner);
  std::ranges::replace(name, ':', ' ');
  return "There is no " + name;
}

// Only slides and elements are looked up. A deck target has no key to find, so it counts as
// existing.
bool exists(const Owner& owner, const tsr_model::deck::Deck& deck) {
  if (owner.kind == Owner::Slide) return deck.slide_by_key(owner.id) != nullptr;
  if (owner.kind == Owner::Element) return deck.element(owner.id).has_value();
  return true;
}

// Validates the arguments and checks the script first, then makes its changes inside one grouped
// call. It has two routes: attaching a library script by library_id, or storing the given source
// as a new or replaced script. A failed check returns its report with saved set to false and
// leaves the props as they were.
std::expected<std::string, std::string> write_script(const json_text::Value& args,
                                                     std::uint64_t current, state::Studio& studio,
                                                     tsr_blocks::Editor& editor,
                                                     engine::Engine& engine) {
  auto& session = studio.session();
  auto& props = session.props;
  const auto member = [&](std::string_view key) -> const json_text::Value* {
    return args.is_object() ? args.find(key) : nullptr;
  };
  const auto target = catalogue::owner_arg(args, "target");
  if (!target) return std::unexpected(target.error());
  const tsr_model::deck::Deck deck = tsr_model::deck::derive(editor.blocks());
  if (!exists(*target, deck)) return std::unexpected(no_owner(*target));
  const json_text::Value* description_value = member("description");
  // A description that is not a string is treated like a missing one, and both end in the error
  // below.
  const std::string description(
      trimmed(description_value && description_value->is_string() ? description_value->as_string() : ""));
  if (description.empty()) return std::unexpected("Give the script a description the user understands");
  // The limit counts bytes, not characters, so a letter that takes two bytes in UTF-8 counts
  // twice. Exactly 500 bytes is accepted.
  if (description.size() > 500) return std::unexpected("Keep the description under 500 bytes");
  // Two layers: the outer one says whether the argument was valid, the inner one whether it was
  // given at all. Further down, *params tests for presence and **params is the text itself.
  const auto params = catalogue::params_arg(args);
  if (!params) return std::unexpected(params.error());
  auto converted = Converted::create(*target, current, studio, editor, engine);
  if (!converted) return std::unexpected(converted.error());

  std::optional<catalogue::ScriptRef> replace;
  if (const auto* r = member("replace"); r && r->is_string()) {
    // script_arg reads a member called script, so the value of replace is wrapped in a small
    // object under that key and goes through the same parser.
    json_text::Value::Object wrapped;
    wrapped.push_back(json_text::Member{"script", {}, {}, *r});
    const auto read = catalogue::script_arg(json_text::Value::object(std::move(wrapped)));
    if (!read) return std::unexpected(read.error());
    // From here on the code uses replace->id together with the target, so a script belonging to
    // another owner has to be refused first.
    if (read->owner != *target) return std::unexpected("replace names a script of another target");
    replace = *read;
  }
  const json_text::Value* trigger_value = member("trigger");
  // A named value, because trigger_arg below is a reference and must still have something to refer
  // to when no trigger was given.
  const json_text::Value null_value;
  const json_text::Value& trigger_arg = trigger_value ? *trigger_value : null_value;
  const json_text::Value* name_value = member("name");
  std::string name(trimmed(name_value && name_value->is_string() ? name_value->as_string() : ""));
  // The description, already known not to be empty, serves as the name when none is given. The
  // name is used for scripts stored in the library.
  if (name.empty()) name = description;

  const auto saved = [&](const tsr_script::check::Report& report, const Owner& owner,
                         std::uint64_t id, std::optional<std::string> library) {
    json out{{"check", report_json(report)}, {"saved", true}, {"script", catalogue::script_name(owner, id)}};
    if (library) out["library"] = *library;
    return workspace::write(out);
  };
  const auto unsaved = [&](const tsr_script::check::Report& report) {
    return workspace::write(json{{"check", report_json(report)}, {"saved", false}});
  };

  const json_text::Value* library_value = member("library_id");
  // Only an unsigned number selects the library route. A library_id of -1 or "3" counts as not
  // given, and the call goes on to ask for a source.
  const bool library_given = library_value && library_value->is_number() &&
                             library_value->number_kind() == json_text::NumberKind::Unsigned;
  if (library_given) {
    if (replace)
      return std::unexpected(
          "library_id attaches a new script. Remove the old attachment separately to replace it");
    if (target->kind == Owner::Deck)
      return std::unexpected("library_id attaches a library script to slide:ID or element:ID");
    const auto item = scripts::library_item(props, library_value->as_unsigned());
    if (!item) return std::unexpected("There is no such library script");
    // The trigger given in the call wins, then the one stored with the library script. With
    // neither, the call fails, since an attachment needs a trigger.
    std::optional<scripts::TriggerSpec> spec;
    if (!trigger_arg.is_null()) {
      auto read = catalogue::trigger_arg(trigger_arg, *target);
      if (!read) return std::unexpected(read.error());
      spec = *read;
    } else if (item->trigger) {
      spec = scripts::TriggerSpec(*item->trigger);
    }
    if (!spec) return std::unexpected("Give a trigger");
    // Needed because a trigger taken from the library item was not chosen with this target in mind
    // and may belong to another kind of owner.
    if (!scripts::fits(spec->trigger, target->kind))
      return std::unexpected("This library script's trigger " + std::string(scripts::name(spec->trigger)) +
                             " does not fit " + catalogue::owner_name(*target));
    // Without params in the call, the check runs with the library script's own, and the attachment
    // below gets no set_params call.
    const std::string used = params->value_or(item->params);
    const auto report = converted->check(item->source, *target, *spec, used);
    if (!report.ok()) return unsaved(report);
    std::optional<std::uint64_t> attached;
    (void)props.grouped([&](tsr_model::props::Props& store) {
      // Leaving early keeps attached empty, which is turned into an error after the group.
      // Description and params need the new id, so they can only follow the attachment.
      attached = scripts::attach_library(store, *target, item->id, spec);
      if (!attached) return;
      (void)scripts::set_description(store, *target, *attached, description);
      if (*params) (void)scripts::set_params(store, *target, *attached, **params);
    });
    if (!attached) return std::unexpected("The library script could not be attached");
    session.props_edited();
    return saved(report, *target, *attached, item->name);
  }

  const json_text::Value* source_value = member("source");
  // A source of whitespace alone counts as missing. The trimming is just for this test: the text
  // is checked and stored as it was given.
  if (!source_value || !source_value->is_string() || trimmed(source_value->as_string()).empty())
    return std::unexpected("Give the source (or library_id)");
  const std::string& source = source_value->as_string();
  if (source.size() > 65536) return std::unexpected("Keep a script under 64 KB");
  const auto trigger = catalogue::trigger_arg(trigger_arg, *target);
  if (!trigger) return std::unexpected(trigger.error());
  std::string used = params->value_or("{}");

  // Stays empty unless a use of a replaced library script fails below. A filled report therefore
  // means the outcome is already decided.
  std::optional<tsr_script::check::Report> report;
  if (replace && target->kind != Owner::Deck) {
    // The attached script must exist before it can be replaced. If the call gives no params, the
    // check uses the old ones, and the write further down leaves them in place.
    const auto old = scripts::get(props, *target, replace->id);
    if (!old) return std::unexpected("There is no such script to replace");
    if (!*params) used = old->params;
  } else if (replace) {
    // With a deck target, the id in replace is a library id rather than that of an attachment.
    if (!scripts::library_item(props, replace->id)) return std::unexpected("There is no such library script");
    // A new library source also affects the places where the script is attached, so each use is
    // checked with its own params, and its own trigger if it has one. The first failing use ends
    // the loop, and its report is what the caller gets.
    for (const auto& use : scripts::all_attached(props)) {
      if (use.library != replace->id) continue;
      auto snapshot = Converted::create(use.owner, current, studio, editor, engine);
      // A use whose owner cannot be put in a snapshot, for example because its slide is gone, is
      // passed over instead of blocking the replacement.
      if (!snapshot) continue;
      auto checked = snapshot->check(source, use.owner, use.trigger.value_or(*trigger), use.params);
      if (!checked.ok()) {
        report = std::move(checked);
        break;
      }
    }
  }
  // Runs when no use has failed, including when a library replacement passed on its uses or had
  // none. A script about to be saved has thus passed at least this check.
  if (!report) report = converted->check(source, converted->owner(*target, *trigger, source), *trigger, used);
  if (!report->ok()) return unsaved(*report);

  std::optional<std::uint64_t> written;
  Owner owner = *target;
  bool failed = false;
  (void)props.grouped([&](tsr_model::props::Props& store) {
    // Replacing an attached script keeps its id, so the answer names the same script as before.
    // Its params change only if the call gave some.
    if (replace && target->kind != Owner::Deck) {
      scripts::set_source(store, *target, replace->id, source);
      scripts::set_trigger(store, *target, replace->id, *trigger);
      (void)scripts::set_description(store, *target, replace->id, description);
      if (*params) (void)scripts::set_params(store, *target, replace->id, **params);
      written = replace->id;
    } else if (replace) {
      (void)scripts::set_library_source(store, replace->id, source);
      (void)scripts::rename_library(store, replace->id, name);
      written = replace->id;
    } else if (target->kind != Owner::Deck) {
      written = scripts::add(store, *target, scripts::NewScript{*trigger, description, source, *params});
      failed = !written;
    } else {
      // A new library script is made by way of an attachment: it is added to the snapshot's slide,
      // saved from there to the library, and then taken off the slide again. The removal also runs
      // when saving failed, so no temporary attachment is left behind.
      const Owner slide = Owner::slide(converted->slide);
      const auto made = scripts::add(store, slide, scripts::NewScript{*trigger, description, source, *params});
      const auto stored = made ? scripts::save_to_library(store, slide, *made, name) : std::nullopt;
      if (made) scripts::remove(store, slide, *made);
      // For a deck target the id reported is that of the library entry, not of the temporary
      // attachment, which no longer exists by then.
      written = stored;
      failed = !stored;
    }
  });
  // Returns before props_edited, so the session is told of an edit only when something was
  // written.
  if (failed || !written) {
    return std::unexpected(target->kind == Owner::Deck ? "The library script could not be stored"
                                                       : "The script could not be attached");
  }
  session.props_edited();
  (void)owner;
  return saved(*report, *target, *written, std::nullopt);
}

}  // namespace

// Keeps the first 40 lines and adds one that counts the rest: a list of 45 becomes 40 lines and "…
// 5 more lines". A list of exactly 40 is returned unchanged.
std::vector<std::string> clip(std::span<const std::string> list) {
  std::vector<std::string> out(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kClipLines)));
  if (list.size() > kClipLines)
    out.push_back("\xE2\x80\xA6 " + std::to_string(list.size() - kClipLines) + " more lines");
  return out;
}

// Column, hint and line are written as null when absent, so each diagnostic has the same keys. The
// log and the trace are clipped, but the diagnostics are not.
json report_json(const tsr_script::check::Report& report) {
  json diagnostics = json::array();
  for (const auto& d : report.diagnostics) {
    diagnostics.push_back({{"column", d.column ? json(*d.column) : json(nullptr)},
                           {"hint", d.hint ? json(*d.hint) : json(nullptr)},
                           {"line", d.line ? json(*d.line) : json(nullptr)},
                           {"message", d.message},
                           {"severity", d.warning ? "warning" : "error"}});
  }
  return json{{"diagnostics", std::move(diagnostics)},
              {"log", lines(report.log)},
              {"ok", report.ok()},
              {"operations", report.operations},
              {"trace", lines(report.trace)}};
}

// --- The snapshot

std::expected<Converted, std::string> Converted::create(const Owner& owner, std::uint64_t current_slide,
                                                        const state::Studio& studio,
                                                        const tsr_blocks::Editor& editor,
                                                        engine::Engine& engine) {
  // Builds the snapshot in three steps: find the slide the owner lives on, find its nearest shown
  // neighbours, then convert these one to three slides into the host that checks run against.
  Converted out(studio, editor, engine);
  out.deck = tsr_model::deck::derive(editor.blocks());
  const auto& slides = out.deck.slides;
  std::optional<std::size_t> at;
  const auto index_of = [&](std::uint64_t key) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < slides.size(); ++i)
      if (slides[i].key == key) return i;
    return std::nullopt;
  };
  if (owner.kind == Owner::Slide) {
    at = index_of(owner.id);
    if (!at) return std::unexpected("There is no slide " + std::to_string(owner.id));
  } else if (owner.kind == Owner::Element) {
    // The lookup yields a pointer into the deck's slides, so subtracting the start of that array
    // gives the slide's index.
    if (const auto found = out.deck.element(owner.id))
      at = static_cast<std::size_t>(found->first - slides.data());
    if (!at) return std::unexpected("There is no element " + std::to_string(owner.id));
  } else {
    // A deck target has no slide of its own and uses the current one. If that key is not in the
    // deck, the first slide is used, and only an empty deck is an error.
    at = index_of(current_slide);
    if (!at && !slides.empty()) at = 0;
    if (!at) return std::unexpected("The deck has no slides");
  }
  const auto& props = studio->props;
  // Skipped slides do not count as neighbours. The owner's own slide is not tested, so a script on
  // a skipped slide can still be checked.
  const auto shown = [&](std::size_t i) { return !tsr_deck::spatial::skipped(props, slides[i].key); };
  std::optional<std::size_t> before, after;
  // The test compares before it decrements, so the walk goes from the slide just before down to
  // index 0 without wrapping. For the first slide the body does not run.
  for (std::size_t i = *at; i-- > 0;) {
    if (shown(i)) {
      before = i;
      break;
    }
  }
  for (std::size_t i = *at + 1; i < slides.size(); ++i) {
    if (shown(i)) {
      after = i;
      break;
    }
  }
  // Indices are added in deck order. With five slides, the target at 2 and slide 1 skipped, the
  // list becomes 0, 2, 3.
  if (before) out.slides_.push_back(*before);
  out.slides_.push_back(*at);
  if (after) out.slides_.push_back(*after);
  // Stored as a key rather than an index, since owner uses it to name the slide. default_element
  // stays empty for a slide without elements.
  out.slide = slides[*at].key;
  if (!slides[*at].elements.empty()) out.default_element = slides[*at].elements.front().id;

  out.host.deck_ = tessarine::scripting::host::deck_info(engine.script_deck_info(studio, editor.blocks(), out.deck));
  out.host.props_ = std::make_shared<const tsr_model::props::Props>(props.scratch());
  // The target's position within the host's slides: 1 when a shown slide comes before it,
  // otherwise 0. refresh also uses it to tell which slides are already past.
  out.host.cue_ = before ? 1 : 0;
  // The host's slides are pushed in the same order as slides_, and refresh relies on this to match
  // the two lists by position.
  for (const std::size_t i : out.slides_) {
    const auto& slide = slides[i];
    auto converted = engine.convert_slide(slide, editor.blocks(), props, false);
    const auto steps = engine::presented_steps(props, slide, engine.reduce_motion()).first;
    tsr_script::runner::StaticSlide made(i, slide.title(), std::move(converted.slide), std::move(converted.map), steps);
    for (const auto& element : slide.elements)
      made.kinds.emplace(element.id, tessarine::scripting::host::kind_name(element.kind));
    out.host.slides.push_back(std::move(made));
    // The slide before the target has already been played, so it is shown in its finished state,
    // with its steps completed.
    if (before && i == *before) {
      auto& last = out.host.slides.back();
      last.render = engine::completed_still(last.render, last.map, steps);
    }
  }
  return out;
}

// Converts a slide again with the given props and updates the existing host entry. The map has to
// be replaced before the render and the timeline, because both are built from the new map.
void Converted::place(tsr_script::runner::StaticSlide& shown, const tsr_model::deck::Slide& slide,
                      const tsr_model::props::Props& props, bool earlier) {
  auto converted = engine_->convert_slide(slide, editor_->blocks(), props, false);
  const auto steps = engine::presented_steps(props, slide, engine_->reduce_motion()).first;
  shown.map = std::move(converted.map);
  shown.render = earlier ? engine::completed_still(converted.slide, shown.map, steps) : std::move(converted.slide);
  shown.timeline = tsr_script::events::Timeline(steps, shown.map);
}

// Brings the host's slides in line with the property overrides a running script has made.
// Converting a slide is skipped when its overrides equal those it was last built with, which memo
// records by slide.
void Converted::refresh(const tsr_script::overlay::Overlay& overlay, tsr_script::runner::StaticHost& shown_host,
                        std::map<std::uint64_t, tsr_script::overlay::PropOverrides>& memo) {
  const auto& props = (*studio_)->props;
  for (std::size_t n = 0; n < shown_host.slides.size() && n < slides_.size(); ++n) {
    auto& shown = shown_host.slides[n];
    const auto overrides = overlay.props(shown.slide);
    const auto last = memo.find(shown.slide);
    // A slide without a memo entry still looks as create built it, without overrides, so it is
    // current as long as it has none. Once it has had some, removing them differs from the memo
    // and causes a rebuild from the plain props.
    const bool same = last == memo.end() ? overrides.empty() : last->second == overrides;
    if (same) continue;
    const auto& slide = deck.slides[slides_[n]];
    const bool earlier = n < shown_host.cue_;
    if (overrides.empty()) {
      place(shown, slide, props, earlier);
    } else {
      // The overrides go onto a scratch of the props, so that trying a script does not edit the
      // studio's own.
      tsr_model::props::Props scratch = props.scratch();
      tsr_script::props::apply(scratch, shown.slide, overrides);
      place(shown, slide, scratch, earlier);
    }
    // Empty overrides are recorded too. Otherwise a slide put back to its plain state would be
    // compared with its old overrides and converted again each time.
    memo.insert_or_assign(shown.slide, overrides);
  }
}

// Chooses what a script for the deck is tried on; a slide or element target is returned as it is.
// Build triggers get the first element of the snapshot's slide, or the slide itself when it has no
// elements.
Owner Converted::owner(const Owner& target, const scripts::TriggerSpec& trigger, std::string_view source) const {
  if (target.kind != Owner::Deck) return target;
  const Owner on_slide = Owner::slide(slide);
  const auto element_or_slide = [&] { return default_element ? Owner::element(*default_element) : on_slide; };
  if (trigger.trigger == scripts::Trigger::BuildIn || trigger.trigger == scripts::Trigger::BuildOut)
    return element_or_slide();
  // A plain text search, so ".element" inside a comment or a string counts as well. The trigger
  // must also fit an element, or the script would be tried on an owner it cannot have.
  if (source.find(".element") != std::string_view::npos && scripts::fits(trigger.trigger, Owner::Element))
    return element_or_slide();
  return on_slide;
}

tsr_script::check::Report Converted::check(std::string_view source, const Owner& owner,
                                           const scripts::TriggerSpec& trigger, std::string_view params) {
  // A fresh memo for each check, because host still holds the slides as create built them. Entries
  // kept from an earlier check would make refresh skip slides that need converting.
  std::map<std::uint64_t, tsr_script::overlay::PropOverrides> memo;
  // Blank params are replaced by an empty JSON object, so the checker is given an object in place
  // of blank text.
  const std::string used = trimmed(params).empty() ? std::string("{}") : std::string(params);
  return tsr_script::check::check_with_host(
      source, owner, trigger, used, host,
      [&](const tsr_script::overlay::Overlay& overlay, tsr_script::runner::StaticHost& copy) {
        refresh(overlay, copy, memo);
      });
}

// --- Entry

std::vector<json_text::Value> definitions() { return catalogue::definitions(workspace::definitions()); }

// Builds the transcript row for a call: title, detail and whether the tool edits. It does not
// fail: arguments that cannot be parsed leave the detail empty, and a tool missing from the table
// shows its own name with spaces for underscores.
workspace::ToolDescription describe(const tsr_cloud_client::cloud::ToolCall& call, std::uint64_t deck,
                                    std::uint64_t slide, const state::Studio& studio,
                                    const tsr_blocks::Editor& editor) {
  const std::string& name = call.function.name;
  if (name == "read_slides" || name == "render_slide" || name == "inspect_design")
    return workspace::describe(call, deck, slide, studio, editor);
  static constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
      {"script_api", "Script API"},     {"read_script", "Read script"},   {"edit_script", "Edit script"},
      {"test_script", "Test script"},   {"list_scripts", "List scripts"}, {"check_script", "Check script"},
      {"write_script", "Write script"}};
  const auto found = std::ranges::find(kTitles, std::string_view(name), &std::pair<std::string_view, std::string_view>::first);
  if (found == std::end(kTitles)) {
    std::string shown = name;
    std::ranges::replace(shown, '_', ' ');
    return {shown, {}, false};
  }
  const auto parsed = json_text::parse(call.function.arguments);
  const json_text::Value none;
  const json_text::Value& args = parsed ? *parsed : none;
  const auto text_of = [&](std::string_view key) -> std::optional<std::string> {
    const json_text::Value* v = args.is_object() ? args.find(key) : nullptr;
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->as_string();
  };
  std::string detail;
  if (name == "script_api") {
    // The query is free text and can be long, so the row shows at most 40 characters of it.
    detail = workspace::cut_chars(text_of("query").value_or(""), 40);
  } else if (const auto script = text_of("script")) {
    // script is tried before target, so a call that gives both is labelled by the script.
    detail = catalogue::owner_label(*script);
  } else if (const auto target = text_of("target")) {
    detail = catalogue::owner_label(*target);
  }
  // The last value is true for the two tools that can change scripts, and false for those that
  // read, check or test.
  return {std::string(found->second), std::move(detail), name == "edit_script" || name == "write_script"};
}

// Carries out one tool call. The three workspace tools are passed on before the session and
// revision tests below, with the target and expected revision handed to them. The scripting tools
// share the parsing, the checks and the engine set up here.
std::expected<Answer, std::string> run(const tsr_cloud_client::cloud::ToolCall& call, workspace::Target target,
                                       workspace::Rev expected, std::uint64_t current_slide, state::Studio& studio,
                                       tsr_blocks::Editor& editor, engine::Engine* engine, workspace::Tools& tools,
                                       workspace::Context& context) {
  const std::string& name = call.function.name;
  if (name == "read_slides" || name == "render_slide" || name == "inspect_design") {
    auto out = tools.run(call, target, expected, studio, editor, context);
    if (!out) return std::unexpected(out.error());
    Answer answer;
    // The text is copied before the whole result is moved into design, since text points into that
    // result.
    if (const auto* text = out->text()) answer.text = text->text;
    answer.design = std::move(*out);
    return answer;
  }
  // The arguments are parsed twice because test_script takes both forms. The second parse is told
  // not to throw and marks bad input as discarded instead, and a failure of either one refuses the
  // call.
  const auto args = json_text::parse(call.function.arguments);
  const json arguments = json::parse(call.function.arguments, nullptr, false);
  if (!args || arguments.is_discarded()) return std::unexpected("Invalid tool arguments");
  if (target.session != studio->id.value) return std::unexpected(std::string(tsr_agent::tools::kOtherDeck));
  // Only the two editing tools must match the revision the agent last saw. Reading, checking and
  // testing work on the deck as it is now.
  if (name == "write_script" || name == "edit_script") {
    if (workspace::rev(studio, editor) != expected)
      return std::unexpected("The deck changed while the agent was working. Read the new state before editing.");
    workspace::close_typing_step(editor);
  }
  // Holds an engine for this call when the caller has none. It is declared at function level so
  // that the pointer stays valid until the tool has returned.
  std::optional<engine::Engine> own;
  if (engine == nullptr) engine = &own.emplace();
  const auto text = [](std::expected<std::string, std::string> out) -> std::expected<Answer, std::string> {
    if (!out) return std::unexpected(out.error());
    return Answer{std::move(*out), {}, std::nullopt};
  };
  // Brings the studio's derived state up to the editor's revision before the tools below read the
  // session.
  if (studio->derived_revision != editor.revision()) studio.rederive(editor);
  if (name == "script_api") return Answer{catalogue::script_api(*args), {}, std::nullopt};
  if (name == "list_scripts") return text(catalogue::list_scripts(*args, studio.session()));
  if (name == "read_script") return text(catalogue::read_script(*args, studio.session()));
  if (name == "edit_script") return text(catalogue::edit_script(*args, studio.session()));
  if (name == "check_script") return text(check_script(*args, current_slide, studio, editor, *engine));
  if (name == "write_script") return text(write_script(*args, current_slide, studio, editor, *engine));
  // Not wrapped by text like the others, because it returns a full Answer of its own.
  if (name == "test_script") return test_script(*args, arguments, current_slide, studio, editor, *engine);
  return std::unexpected("That tool is unavailable");
}

}  // namespace tessarine::agent::scripting
