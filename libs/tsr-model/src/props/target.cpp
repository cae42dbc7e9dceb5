#include "tsr_model/props/target.hpp"

namespace tsr_model::props {

std::string_view name(Collection collection) {
  switch (collection) {
    case Collection::Effects: return "effects";
    case Collection::Presets: return "presets";
    case Collection::Emphasis: return "emphasis";
    case Collection::Walkthrough: return "walkthrough";
    case Collection::Scripts: return "scripts";
    case Collection::CodeMarks: return "code-marks";
    case Collection::CodeVersions: return "code-versions";
    case Collection::Keyframes: return "keyframes";
    case Collection::Comments: return "comments";
  }
  return "";
}

std::string order_key(Collection collection) { return "@" + std::string(name(collection)); }

bool is_content(Collection collection) { return collection != Collection::Comments; }

Target Target::from(Owner owner) {
  switch (owner.kind) {
    case Owner::Deck: return deck();
    case Owner::Slide: return slide(owner.id);
    case Owner::Element: return element(owner.id);
  }
  return deck();
}

std::optional<Owner> Target::as_owner() const {
  switch (kind) {
    case Deck: return Owner::deck();
    case Slide: return Owner::slide(id);
    case Element: return Owner::element(id);
    case Item: return std::nullopt;
  }
  return std::nullopt;
}

std::string debug_text(const Owner& owner) {
  switch (owner.kind) {
    case Owner::Deck: return "Deck";
    case Owner::Slide: return "Slide(" + std::to_string(owner.id) + ")";
    case Owner::Element: return "Element(" + std::to_string(owner.id) + ")";
  }
  return "";
}

std::string debug_text(Collection collection) {
  static constexpr std::string_view kNames[] = {"Effects", "Presets",      "Emphasis",
                                                "Walkthrough", "Scripts", "CodeMarks",
                                                "CodeVersions", "Keyframes", "Comments"};
  return std::string(kNames[static_cast<std::size_t>(collection)]);
}

std::string debug_text(const Target& target) {
  if (auto owner = target.as_owner()) return debug_text(*owner);
  return "Item { owner: " + debug_text(target.owner) + ", collection: " + debug_text(target.collection) +
         ", item: " + std::to_string(target.item) + " }";
}

}  // namespace tsr_model::props
