// What a keyframe track animates, and its short text form:
//   p:key                      a property of the track's owner
//   i:collection:item:key      a property of one of the owner's items
//   d:key                      a deck property (tracks on slides only)
//   dfx:item:key               a parameter of a final-image effect (slides only)
//   t:arrival|departure:key    a transition property of the slide
// Keys are property keys: never empty, without ":" and without white space.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tsr_model/keyframes/track_error.hpp"
#include "tsr_model/props/target.hpp"

namespace tsr_model::keyframes {

enum class TransitionScope : std::uint8_t { Arrival, Departure };

// "arrival" or "departure"; parse accepts exactly these.
std::string_view name(TransitionScope scope);
std::optional<TransitionScope> parse_scope(std::string_view text);

class Address {
 public:
  struct Property {
    std::string key;
    friend bool operator==(const Property&, const Property&) = default;
  };
  struct Item {
    props::Collection collection;
    std::uint64_t item;
    std::string key;
    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Project {
    std::string key;
    friend bool operator==(const Project&, const Project&) = default;
  };
  struct ProjectEffect {
    std::uint64_t item;
    std::string key;
    friend bool operator==(const ProjectEffect&, const ProjectEffect&) = default;
  };
  struct Transition {
    TransitionScope scope;
    std::string key;
    friend bool operator==(const Transition&, const Transition&) = default;
  };
  using Form = std::variant<Property, Item, Project, ProjectEffect, Transition>;

  explicit Address(Form form) : form_(std::move(form)) {}
  static Address property(std::string key) { return Address(Property{std::move(key)}); }
  static Address item(props::Collection collection, std::uint64_t item, std::string key) {
    return Address(Item{collection, item, std::move(key)});
  }
  static Address project(std::string key) { return Address(Project{std::move(key)}); }
  static Address project_effect(std::uint64_t item, std::string key) {
    return Address(ProjectEffect{item, std::move(key)});
  }
  static Address transition(TransitionScope scope, std::string key) {
    return Address(Transition{scope, std::move(key)});
  }

  // Refusals are message errors: "`{text}` is not a track address".
  static std::expected<Address, TrackError> parse(std::string_view text);
  std::string encode() const;

  const Form& form() const { return form_; }
  // The animated property's key.
  const std::string& name() const;
  bool is_project() const;
  // Tracks of these keys hold element ids ("mask.element", "trigger.target").
  bool references_elements() const;
  // The store target and key the track writes for this owner, or none when
  // the address does not belong on it.
  std::optional<std::pair<props::Target, std::string>> base(const props::Owner& owner) const;
  // "Opacity", "Effects 3 · Opacity", "Project · Opacity",
  // "Final Image · Effect 3 · Opacity", "Transition (arrival) · Duration".
  std::string label() const;

  friend bool operator==(const Address&, const Address&) = default;

 private:
  Form form_;
};

}  // namespace tsr_model::keyframes
