// The composer's picker lists, shown values, effort bars and chip texts,
// rebuilt from the agent state only in frames where something they read
// changed.
#include <algorithm>
#include <array>

#include "internal.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/state.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/text.hpp"

namespace tessarine::agent::panel {

namespace {

namespace c = tsr_agent::composer;
namespace spec = tsr_design::form::spec;
namespace cloud = tsr_cloud_client::cloud;
using tsr_agent::Mode;
using tsr_design::tokens::Tok;
using Effort = tsr_cloud_client::Effort;

// This order is the order of the rows in both effort pickers, because effort_choices walks this
// array and not the caller's span.
constexpr std::array<Effort, 4> kEfforts{Effort::Light, Effort::Medium, Effort::High, Effort::Max};
constexpr std::array<Mode, 5> kModes{Mode::Design, Mode::GenerateImage, Mode::GenerateVideo, Mode::GenerateVector,
                                     Mode::GenerateAnimatedVector};

bool has(std::span<const Effort> list, Effort e) { return std::ranges::find(list, e) != list.end(); }

// Stores the list under the fields unless each already holds an equal
// one; true when it stored.
bool store(tsr_design::popover::PickerChoices& registry, std::vector<std::string_view> fields,
           std::vector<spec::Choice> choices) {
  // The list is wrapped before the check because the registry holds groups, so a held value can be
  // compared with it directly.
  std::vector<spec::ChoiceGroup> groups{tsr_agent::settings::group(std::move(choices))};
  // One field that is missing or differs is enough to store the list under all of them. If
  // "ai.default.model" already holds it and "ai.composer.model" holds nothing, both are set again.
  if (std::ranges::all_of(fields, [&](std::string_view f) {
        const auto held = registry.get(f);
        return held && *held == groups;
      }))
    return false;
  std::vector<spec::FieldId> keys;
  for (std::string_view f : fields) keys.emplace_back(std::string(f));
  registry.set(keys, std::move(groups));
  return true;
}

// The profiles of the chosen model, or the default ones for automatic or
// a model the capabilities no longer list.
const std::vector<cloud::Profile>& profiles_of(const cloud::Capabilities& caps, const std::optional<common::Uuid>& id) {
  // An id without a match falls through to the default profiles, while a match returns its own
  // list even when that list is empty. The result refers into the capabilities, so it must not
  // outlive them.
  if (id)
    for (const auto& m : caps.custom_models)
      if (m.id == *id) return m.efforts;
  return caps.efforts;
}

// An output 1920 wide and 1080 high gives "1920 × 1080". Picker row and chip both use this
// function, so the two read alike.
std::string size_label(const cloud::Output& o) {
  return std::to_string(o.width) + " \u00d7 " + std::to_string(o.height);
}

}  // namespace

// Keeps a row for each of the four efforts and disables those missing from the span, so the picker
// does not change length. With Medium and High available, Light and Max are still listed but
// disabled; an empty span disables all four.
std::vector<spec::Choice> effort_choices(std::span<const Effort> available) {
  std::vector<spec::Choice> out;
  for (Effort e : kEfforts)
    out.push_back(spec::Choice::new_(std::string(e.id()), std::string(e.label())).with_disabled(!has(available, e)));
  return out;
}

// Puts an "automatic" row, which is never disabled, before the four effort rows. Its value is the
// one fill_values shows when neither the selection nor the preferences name a script effort.
std::vector<spec::Choice> script_effort_choices(std::span<const Effort> available) {
  std::vector<spec::Choice> out{spec::Choice::new_("automatic", "Automatic")};
  for (spec::Choice& choice : effort_choices(available)) out.push_back(std::move(choice));
  return out;
}

// Stores the lists first, then the shown values, the bars and the chip texts. List, value and bar
// writes are guarded by a comparison, so a second run on the same inputs marks none of them
// changed. An empty choice gives the automatic model, "Size" and an effort of "Unavailable".
void fill_values(ecs::World& world, const session::State& state, const session::Session& s,
                 const tsr_agent::Preferences& preferences, const std::optional<session::Choice>& choice) {
  const Mode mode = s.selection.mode;
  const std::vector<Effort> available = state.efforts();
  const cloud::Capabilities* caps = state.capabilities ? &*state.capabilities : nullptr;
  // The registry has to exist before the next step, which dereferences resource_mut without a
  // check.
  if (world.get_resource<tsr_design::popover::PickerChoices>() == nullptr)
    world.init_resource<tsr_design::popover::PickerChoices>();
  auto registry_ref = world.resource_mut<tsr_design::popover::PickerChoices>();
  // Plain mutable access would mark the registry changed on each run. The mark is bypassed here
  // and set by hand further down, only if one of the stores took place.
  auto& registry = registry_ref->bypass_change_detection();
  bool stored = false;

  // 1. Models, shared with the settings page's picker.
  std::vector<spec::Choice> models{spec::Choice::new_("automatic", "Automatic")};
  // A custom model is listed only if at least one of its profiles has an available effort. With
  // Light and Medium available, a model that has just a Max profile is left out.
  if (caps)
    for (const auto& m : caps->custom_models)
      if (std::ranges::any_of(m.efforts, [&](const cloud::Profile& p) { return has(available, p.effort); }))
        models.push_back(spec::Choice::new_(m.id.to_string(), m.model).with_subtitle(m.provider));
  const std::optional<common::Uuid> model = choice ? choice->model : std::nullopt;
  // The label is looked up in the rows just built, so a chosen model that was filtered out leaves
  // the text at "Automatic". This has to happen before the rows are moved into the registry.
  std::string model_text = "Automatic";
  if (model)
    for (const spec::Choice& entry : models)
      if (entry.value == model->to_string()) model_text = entry.label;
  stored |= store(registry, {"ai.default.model", "ai.composer.model"}, std::move(models));

  // 2. Modes.
  std::vector<spec::Choice> modes;
  for (Mode m : kModes) modes.push_back(spec::Choice::new_(std::string(m.id()), std::string(m.label())));
  stored |= store(registry, {"ai.composer.mode"}, std::move(modes));

  // 3. Sizes of the chosen model's output at the choice's effort.
  std::vector<spec::Choice> sizes;
  std::string size_text = "Size";
  // Without capabilities or a choice the size list is stored empty, which replaces the sizes of an
  // earlier model.
  if (caps && choice)
    for (const cloud::Profile& p : profiles_of(*caps, model))
      if (p.effort == choice->effort) {
        for (const cloud::Output& o : p.native_outputs) {
          sizes.push_back(spec::Choice::new_(o.id, size_label(o)).with_subtitle(o.aspect_ratio + " \u00b7 " + o.label));
          if (choice->output && choice->output->id == o.id) size_text = size_label(o);
        }
        // Only the first profile with the choice's effort supplies sizes; a later one with the
        // same effort is not read.
        break;
      }
  stored |= store(registry, {"ai.composer.size"}, std::move(sizes));

  // 4. Video aspects.
  std::vector<spec::Choice> aspects;
  for (const char* a : {"16:9", "9:16", "1:1"}) aspects.push_back(spec::Choice::new_(a, a));
  stored |= store(registry, {"ai.composer.video-aspect"}, std::move(aspects));

  // 5-6. Efforts.
  std::vector<Effort> efforts;
  // A new image takes its efforts from the chosen model's profiles, and the has check keeps two
  // profiles of one effort from giving two entries. Other modes, and image mode while a picture is
  // edited, take the available efforts the mode supports.
  if (mode == Mode::GenerateImage && !s.selection.edit_picture) {
    if (caps)
      for (const cloud::Profile& p : profiles_of(*caps, model))
        if (has(available, p.effort) && !has(efforts, p.effort)) efforts.push_back(p.effort);
  } else {
    for (Effort e : available)
      if (mode.supports_effort(e)) efforts.push_back(e);
  }
  stored |= store(registry, {"ai.composer.effort"}, effort_choices(efforts));
  // Without an account the script picker enables all four efforts, whatever state.efforts()
  // returned.
  stored |= store(registry, {"ai.composer.script-effort"},
                  script_effort_choices(state.account ? std::span<const Effort>(available) : std::span<const Effort>(kEfforts)));

  // One mark covers all the stores above, so readers of the registry see a single change however
  // many lists were replaced.
  if (stored) registry_ref->set_changed();

  // 7. Shown values.
  const std::optional<Effort> script = s.selection.script_effort ? s.selection.script_effort : preferences.script_effort;
  const tsr_agent::acp::Options acp = s.selection.acp_options(preferences);
  const std::string aspect = choice && choice->aspect_ratio ? *choice->aspect_ratio : std::string("16:9");
  const std::string effort_id = choice ? std::string(choice->effort.id()) : std::string("Unavailable");
  const std::string effort_text = choice ? std::string(choice->effort.label()) : std::string("Unavailable");
  spec::FormValues values;
  const auto put = [&](const char* field, std::string text) {
    values.set(spec::FieldId(std::string(field)), spec::Shown::own(spec::Value::Text(std::move(text))));
  };
  put("ai.composer.mode", std::string(mode.id()));
  put("ai.composer.model", model ? model->to_string() : std::string("automatic"));
  put("ai.composer.size", choice && choice->output ? choice->output->id : std::string());
  put("ai.composer.video-aspect", aspect);
  put("ai.composer.effort", effort_id);
  // The selection's own script effort wins over the one in the preferences; with neither, the
  // value is that of the "automatic" row.
  put("ai.composer.script-effort", script ? std::string(script->id()) : std::string("automatic"));
  put("ai.composer.acp-model", acp.model);
  put("ai.composer.acp-effort", acp.effort);
  // The comparison goes through the const get, since get_mut is what counts as a change. Fields
  // with equal values are therefore left alone.
  for (ecs::Entity e : c::marked<c::ComposerValues>(world))
    if (const auto* held = world.get<spec::InstanceValues>(e); held && !(held->values == values))
      world.get_mut<spec::InstanceValues>(e)->get().values = values;

  // 8. Effort bars.
  for (ecs::Entity e : c::marked<c::EffortBar>(world)) {
    // Bars fill up to and including the effort's value. If that value is 2, bars with index 0, 1
    // and 2 get token 15 and a bar with index 3 gets token 10. Without a choice they all get 10.
    const std::uint8_t level = world.get<c::EffortBar>(e)->index;
    const Tok want{choice && level <= static_cast<std::uint8_t>(choice->effort.value()) ? std::uint8_t{15}
                                                                                       : std::uint8_t{10}};
    if (world.get<tsr_design::tokens::Bg>(e)->tok != want) world.get_mut<tsr_design::tokens::Bg>(e)->get().tok = want;
  }

  // 9. Chip texts; the ACP chips keep their own.
  const std::string script_text =
      "Script effort \u00b7 " + (script ? std::string(script->label()) : std::string("Automatic"));
  // Texts are gathered here and written after the loop, so set_text does not alter the world while
  // the query is being walked.
  std::vector<std::pair<ecs::Entity, std::string>> texts;
  for (const auto& [e, label] : world.query<ecs::Entity, const c::Label>()) {
    const auto* field = std::get_if<c::Label::FieldValue>(&label.value);
    if (field == nullptr || field->field == "ai.composer.acp-model" || field->field == "ai.composer.acp-effort")
      continue;
    // The size text is the fallback for a field not named below, which is how the size chip gets
    // its text.
    std::string text = size_text;
    if (field->field == "ai.composer.mode") text = std::string(mode.short_label());
    else if (field->field == "ai.composer.model") text = model_text;
    else if (field->field == "ai.composer.video-aspect") text = aspect;
    else if (field->field == "ai.composer.effort") text = effort_text;
    else if (field->field == "ai.composer.script-effort") text = script_text;
    texts.emplace_back(e, std::move(text));
  }
  for (const auto& [e, text] : texts) native::set_text(world, e, text);
}

}  // namespace tessarine::agent::panel
