/*
 * Turns the text form of a keyframe track address into an Address and back, and resolves an
 * address to the target and key it animates. Text enters through Address::parse, where parse_form
 * picks a form by the prefix before the first ":" and checks the key. The result sits in the
 * variant form_, which encode, base and label each visit with one overload per form. A new form
 * therefore needs an overload in each visitor, a branch in parse_form and a field called key,
 * which name() relies on.
 */
#include "tsr_model/keyframes/address.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>

#include "tsr_model/titlecase.hpp"

namespace tsr_model::keyframes {
namespace {

using props::Collection;

// Walks the key by UTF-8 code point, so Unicode spaces are refused as well as ASCII ones. U8_NEXT
// moves at forward and gives a negative c for ill-formed bytes; those skip the white space test
// and do not fail the key.
bool valid_key(std::string_view key) {
  if (key.empty()) return false;
  const auto length = static_cast<std::int32_t>(key.size());
  std::int32_t at = 0;
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(key.data(), at, length, c);
    if (c == ':') return false;
    if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return false;
  }
  return true;
}

// A decimal u64, one leading "+" allowed.
std::optional<std::uint64_t> parse_item(std::string_view text) {
  // from_chars takes no "+", so it is removed first. Just one goes: "+7" gives 7, while "++7"
  // fails the digit test below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text is all digits by now, so this catches overflow: 18446744073709551616, one above the
  // largest u64, gives no value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Collection> parse_collection(std::string_view text) {
  for (Collection c : props::kCollections) {
    if (props::name(c) == text) return c;
  }
  return std::nullopt;
}

// The text before the first ":" and the rest after it.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

// Prefixes are matched exactly, and a failure at any part gives nullopt without saying which part.
// "dfx:3:radius" splits into "dfx" and "3:radius", then into item 3 and key "radius". The parts
// are views into text, so each key is copied into a string for the Address.
std::optional<Address> parse_form(std::string_view text) {
  const auto parts = split(text);
  if (!parts) return std::nullopt;
  const auto [prefix, rest] = *parts;
  if (prefix == "p" || prefix == "d") {
    if (!valid_key(rest)) return std::nullopt;
    return prefix == "p" ? Address::property(std::string(rest)) : Address::project(std::string(rest));
  }
  if (prefix == "dfx") {
    const auto fields = split(rest);
    if (!fields || !valid_key(fields->second)) return std::nullopt;
    const auto item = parse_item(fields->first);
    if (!item) return std::nullopt;
    return Address::project_effect(*item, std::string(fields->second));
  }
  if (prefix == "t") {
    const auto fields = split(rest);
    if (!fields) return std::nullopt;
    const auto scope = parse_scope(fields->first);
    if (!scope || !valid_key(fields->second)) return std::nullopt;
    return Address::transition(*scope, std::string(fields->second));
  }
  if (prefix == "i") {
    // Three parts at most: a further ":" stays in the key and fails it.
    const auto first = split(rest);
    if (!first) return std::nullopt;
    const auto second = split(first->second);
    if (!second) return std::nullopt;
    const auto collection = parse_collection(first->first);
    // An item of the keyframes collection itself cannot be addressed by a track.
    if (!collection || *collection == Collection::Keyframes) return std::nullopt;
    const auto item = parse_item(second->first);
    if (!item || !valid_key(second->second)) return std::nullopt;
    return Address::item(*collection, *item, std::string(second->second));
  }
  return std::nullopt;
}

}  // namespace

// Malformed and NewerVersion get their sentence here; Message and Invalid carry a finished one in
// text_.
std::string TrackError::display() const {
  switch (kind_) {
    case Kind::Malformed:
      return "malformed keyframe track: " + text_;
    case Kind::NewerVersion:
      return "keyframe track of a newer Tessarine (payload version " + std::to_string(version_) +
             "; this one reads up to " + std::to_string(kPayloadVersion) + ")";
    case Kind::Message:
    case Kind::Invalid:
      return text_;
  }
  return text_;
}

std::string_view name(TransitionScope scope) {
  return scope == TransitionScope::Arrival ? "arrival" : "departure";
}

// Must accept exactly the words name(TransitionScope) writes, or encoded transition addresses
// would not read back.
std::optional<TransitionScope> parse_scope(std::string_view text) {
  if (text == "arrival") return TransitionScope::Arrival;
  if (text == "departure") return TransitionScope::Departure;
  return std::nullopt;
}

std::expected<Address, TrackError> Address::parse(std::string_view text) {
  if (auto address = parse_form(text)) return std::move(*address);
  return std::unexpected(TrackError::message("`" + std::string(text) + "` is not a track address"));
}

// Inverse of parse for keys that pass valid_key; the key is joined in unchecked, and one with a
// ":" would be refused on reading. Item numbers come out in plain decimal, so "dfx:+07:radius" is
// written back as "dfx:7:radius".
std::string Address::encode() const {
  struct Encode {
    std::string operator()(const Property& p) const { return "p:" + p.key; }
    std::string operator()(const Item& i) const {
      return "i:" + std::string(props::name(i.collection)) + ":" + std::to_string(i.item) + ":" + i.key;
    }
    std::string operator()(const Project& p) const { return "d:" + p.key; }
    std::string operator()(const ProjectEffect& e) const { return "dfx:" + std::to_string(e.item) + ":" + e.key; }
    // The qualifier is needed: inside a member of Address, plain name would find Address::name().
    std::string operator()(const Transition& t) const { return "t:" + std::string(keyframes::name(t.scope)) + ":" + t.key; }
  };
  return std::visit(Encode{}, form_);
}

const std::string& Address::name() const {
  // The spelled-out return type keeps this a reference into form_. Without it the lambda would
  // return a copy, and the caller would hold a dangling reference. The result lives no longer than
  // the Address.
  return std::visit([](const auto& form) -> const std::string& { return form.key; }, form_);
}

bool Address::is_project() const {
  return std::holds_alternative<Project>(form_) || std::holds_alternative<ProjectEffect>(form_);
}

// Goes by the key alone, so the answer is the same for every form of address.
bool Address::references_elements() const {
  const std::string& key = name();
  return key == "mask.element" || key == "trigger.target";
}

// Property and Item resolve against any owner. Project, ProjectEffect and Transition resolve only
// when the owner is a slide, and give nullopt otherwise. The first two then point away from that
// slide, at the deck and at an effect of the deck.
std::optional<std::pair<props::Target, std::string>> Address::base(const props::Owner& owner) const {
  using props::Target;
  const bool slide = owner.kind == props::Owner::Slide;
  struct Base {
    const props::Owner& owner;
    bool slide;
    std::optional<std::pair<Target, std::string>> operator()(const Property& p) const {
      return std::pair{Target::from(owner), p.key};
    }
    std::optional<std::pair<Target, std::string>> operator()(const Item& i) const {
      return std::pair{Target::item_of(owner, i.collection, i.item), i.key};
    }
    std::optional<std::pair<Target, std::string>> operator()(const Project& p) const {
      if (!slide) return std::nullopt;
      return std::pair{Target::deck(), p.key};
    }
    std::optional<std::pair<Target, std::string>> operator()(const ProjectEffect& e) const {
      if (!slide) return std::nullopt;
      return std::pair{Target::item_of(props::Owner::deck(), Collection::Effects, e.item), e.key};
    }
    std::optional<std::pair<Target, std::string>> operator()(const Transition& t) const {
      if (!slide) return std::nullopt;
      // The scope is dropped here: "t:arrival:duration" and "t:departure:duration" share one base,
      // the slide's own "duration".
      return std::pair{Target::from(owner), t.key};
    }
  };
  return std::visit(Base{owner, slide}, form_);
}

std::string Address::label() const {
  struct Label {
    std::string operator()(const Property& p) const { return titlecase(p.key); }
    std::string operator()(const Item& i) const {
      return titlecase(props::name(i.collection)) + " " + std::to_string(i.item) + " \xC2\xB7 " + titlecase(i.key);
    }
    std::string operator()(const Project& p) const { return "Project \xC2\xB7 " + titlecase(p.key); }
    std::string operator()(const ProjectEffect& e) const {
      // \xC2\xB7 is the UTF-8 middle dot. The space after it also ends the hex escape, which would
      // otherwise take in the "E" of "Effect".
      return "Final Image \xC2\xB7 Effect " + std::to_string(e.item) + " \xC2\xB7 " + titlecase(e.key);
    }
    std::string operator()(const Transition& t) const {
      return "Transition (" + std::string(keyframes::name(t.scope)) + ") \xC2\xB7 " + titlecase(t.key);
    }
  };
  return std::visit(Label{}, form_);
}

}  // namespace tsr_model::keyframes
