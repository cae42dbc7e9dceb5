/*
 * Builds the title of a keyframe track and, for some effect tracks, a subtitle. `lane_title` goes
 * by the form of the address: plain keys go to `property_title`, effect items to `effect_title`,
 * and project and transition tracks get a prefix. Effect titles are worked out from the owner's
 * present stack, so they can change when effects are added, removed or reordered.
 */
#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <variant>
#include <utility>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_document_session/keyframes/titles.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/titlecase.hpp"

namespace tsr_document_session::keyframes {

namespace {

using tsr_model::props::Owner;

// Matched against the whole key, before the title-case fallback. The count is written out and has
// to change with the entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kFixed{{
    {"x", "Position X"},
    {"y", "Position Y"},
    {"width", "Width"},
    {"height", "Height"},
    {"scale", "Scale"},
    {"rotation", "Rotation"},
    {"opacity", "Opacity"},
    {"blur", "Blur Radius"},
    {"skip", "Skip Slide"},
    {"placement", "Placement"},
    {"visibility", "Visibility"},
    {"background", "Background"},
    {"background_image", "Background Image"},
    {"header-left", "Header Left"},
    {"header-right", "Header Right"},
    {"footer-left", "Footer Left"},
    {"footer-right", "Footer Right"},
    {"auto-advance", "Auto-advance"},
    {"make-3d.rotation-x", "Rotation X"},
    {"make-3d.rotation-y", "Rotation Y"},
    {"make-3d.rotation-z", "Rotation Z"},
}};

constexpr std::string_view kDot = " \u00b7 ";

// The type in the property store wins; the kind in the stack entry is the fallback.
std::string effect_id(const SessionState& session, const Owner& owner, const tsr_model::effects::Entry& entry) {
  if (const auto kind = session.props.get(tsr_model::effects::item_target(owner, entry.id), "type")) {
    return kind->display();
  }
  return entry.kind;
}

}  // namespace

// A key outside the table is split at its dots and each piece is title-cased, so "fill.kind"
// becomes "Fill · Kind".
std::string property_title(std::string_view key) {
  for (const auto& [fixed, title] : kFixed) {
    if (fixed == key) return std::string(title);
  }
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = key.find('.', start);
    if (start > 0) out += kDot;
    // For the last piece the length is npos, which takes the rest of the key.
    out += tsr_model::titlecase(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

LaneTitle effect_title(const SessionState& session, const Owner& owner, std::uint64_t item, std::string_view key) {
  const auto stack = tsr_model::effects::stack(session.props, owner);
  const auto at = std::ranges::find(stack, item, &tsr_model::effects::Entry::id);
  // A track whose effect has left the stack is still named, by its item number.
  if (at == stack.end()) {
    return {"Effect " + std::to_string(item) + std::string(kDot) + tsr_model::titlecase(key), "This effect was removed"};
  }
  const std::string id = effect_id(session, owner, *at);
  // Effects with the same id are numbered from 1 in stack order: of two, the second gets " 2". A
  // lone one gets no number.
  std::size_t same = 0;
  std::size_t position = 0;
  for (const auto& entry : stack) {
    if (effect_id(session, owner, entry) != id) continue;
    ++same;
    if (entry.id == item) position = same;
  }
  const std::string suffix = same >= 2 ? " " + std::to_string(position) : std::string();

  // Stands unless the effect's rows have a label for this key.
  std::string label = tsr_model::titlecase(key);
  if (const auto* info = deck_effects::find(id)) {
    const auto rows = tsr_deck::effects::rows(*info);
    const auto row = std::ranges::find(rows, key, &tsr_deck::effects::ParamRow::key);
    if (row != rows.end()) label = row->label;
  }

  const bool enabled = at->enabled;
  LaneTitle out{tsr_deck::effects::name(id) + suffix + std::string(kDot) + label, std::nullopt};
  // A track on "enabled" gets no such note, since that key is itself the switch.
  if (!enabled && key != "enabled") out.subtitle = "This effect is switched off";
  return out;
}

LaneTitle lane_title(const SessionState& session, const Owner& owner, const tsr_model::keyframes::Address& address) {
  using A = tsr_model::keyframes::Address;
  return std::visit(
      [&](const auto& form) -> LaneTitle {
        using F = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<F, A::Property>) {
          return {property_title(form.key), std::nullopt};
        } else if constexpr (std::is_same_v<F, A::Item>) {
          if (form.collection == tsr_model::props::Collection::Effects) {
            return effect_title(session, owner, form.item, form.key);
          }
          return {tsr_model::titlecase(tsr_model::props::name(form.collection)) + " " + std::to_string(form.item) +
                      std::string(kDot) + tsr_model::titlecase(form.key),
                  std::nullopt};
        } else if constexpr (std::is_same_v<F, A::Project>) {
          return {"Project" + std::string(kDot) + property_title(form.key), std::nullopt};
        } else if constexpr (std::is_same_v<F, A::ProjectEffect>) {
          // Looked up on the deck, not on the `owner` passed in, because `resolve` names the
          // current slide as owner of these tracks.
          LaneTitle out = effect_title(session, Owner::deck(), form.item, form.key);
          out.title = "Final Image" + std::string(kDot) + out.title;
          return out;
        } else {
          // The prefix would repeat the word the title already starts with. A bare "transition"
          // key is kept.
          std::string_view key = form.key;
          while (key.starts_with("transition.")) key.remove_prefix(std::string_view("transition.").size());
          return {"Transition (" + std::string(tsr_model::keyframes::name(form.scope)) + ")" + std::string(kDot) + property_title(key),
                  std::nullopt};
        }
      },
      address.form());
}

}  // namespace tsr_document_session::keyframes
