/*
 * Turns the JSON arguments of script calls into typed values, or into an error text that says what
 * was expected. Owners are read by parse_owner, directly or through owner_arg and script_arg, and
 * owner_name and script_name write the same forms back, so a printed name can be passed in again.
 * trigger_arg needs an owner that is already parsed, because which triggers are allowed depends on
 * it. No state is kept between calls.
 */
#include "tsr_agent/script_args.hpp"

#include <algorithm>

#include "common/quote.hpp"
#include "json_text/parse.hpp"
#include "support.hpp"

namespace tsr_agent::scripting {

namespace scripts = tsr_model::scripts;

namespace {

// One optional "+", then decimal digits only, within 64 bits.
std::optional<std::uint64_t> parse_id(std::string_view text) {
  // Only one sign is removed, so "+14" is 14 while "++14" and "-1" fail at the digit test.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned overflow would wrap unnoticed. With n at
    // 1844674407370955161, a next digit of 5 is accepted and gives exactly UINT64_MAX, while 6
    // lowers the limit to 1844674407370955160 and is refused.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string name_target(std::string_view text) {
  return "Name a target as slide:ID or element:ID, not " + common::debug_quoted(text);
}

}  // namespace

// Spaces are allowed around the whole text and around both halves, so " slide : 14 " is slide 14.
// "deck" and "library" mean the same owner, which owner_name always writes as "library".
std::expected<Owner, std::string> parse_owner(std::string_view text) {
  const auto trimmed = detail::trim(text);
  if (trimmed == "deck" || trimmed == "library") return Owner::deck();
  const auto colon = trimmed.find(':');
  if (colon == std::string_view::npos) return std::unexpected(name_target(trimmed));
  // The number first: a bad number is reported even when the kind is wrong too.
  const auto id = parse_id(detail::trim(trimmed.substr(colon + 1)));
  // So "page:x" is reported for its number and "page:3" for its kind. "slide:1:2" also ends here,
  // since the split is at the first colon and "1:2" is not a number.
  if (!id) return std::unexpected(common::debug_quoted(trimmed) + " has no numeric ID");
  const auto kind = detail::trim(trimmed.substr(0, colon));
  if (kind == "slide") return Owner::slide(*id);
  if (kind == "element") return Owner::element(*id);
  return std::unexpected(name_target(trimmed));
}

std::expected<Owner, std::string> owner_arg(const json_text::Value& args, std::string_view key) {
  const auto* value = detail::member(args, key);
  if (!value || !value->is_string()) return std::unexpected("Missing " + std::string(key));
  return parse_owner(value->as_string());
}

std::string owner_name(const Owner& owner) {
  switch (owner.kind) {
    case Owner::Slide:
      return "slide:" + std::to_string(owner.id);
    case Owner::Element:
      return "element:" + std::to_string(owner.id);
    case Owner::Deck:
      break;
  }
  return "library";
}

std::string script_name(const Owner& owner, std::uint64_t id) {
  return owner_name(owner) + "/" + std::to_string(id);
}

// Accepts an owner or a full script name: "element:14" and "element:14/3" both give "Element 14",
// because text without a slash is taken whole. Text that does not parse gives an empty string, not
// an error.
std::string owner_label(std::string_view text) {
  const auto owner = parse_owner(text.substr(0, text.find('/')));
  if (!owner) return {};
  switch (owner->kind) {
    case Owner::Slide:
      return "Slide " + std::to_string(owner->id);
    case Owner::Element:
      return "Element " + std::to_string(owner->id);
    case Owner::Deck:
      break;
  }
  return "Library";
}

std::expected<ScriptRef, std::string> script_arg(const json_text::Value& args) {
  const auto* value = detail::member(args, "script");
  if (!value || !value->is_string()) return std::unexpected(std::string("Missing script"));
  const std::string_view text = value->as_string();
  // Splits "element:14/3" into the owner "element:14" and the script ID 3. The IDs are parsed
  // separately, so an error in the owner part is reported first.
  const auto slash = text.rfind('/');
  if (slash == std::string_view::npos)
    return std::unexpected("Name a script as list_scripts does (element:14/3), not " +
                           common::debug_quoted(text));
  auto owner = parse_owner(text.substr(0, slash));
  if (!owner) return std::unexpected(std::move(owner.error()));
  const auto id = parse_id(detail::trim(text.substr(slash + 1)));
  if (!id) return std::unexpected(common::debug_quoted(text) + " has no numeric script ID");
  return ScriptRef{*owner, *id};
}

// Success has two forms: an empty optional when params is absent or null, and otherwise the text
// of a JSON object.
std::expected<std::optional<std::string>, std::string> params_arg(const json_text::Value& args) {
  const auto* value = detail::member(args, "params");
  if (detail::is_null(value)) return std::optional<std::string>{};
  if (value->is_object()) return std::optional<std::string>(detail::text(detail::to_json(*value)));
  if (value->is_string()) {
    const auto parsed = json_text::parse(value->as_string());
    // A string is parsed only to prove that it holds an object; the caller's own text is returned,
    // with its spacing and key order unchanged.
    if (parsed && parsed->is_object()) return std::optional<std::string>(value->as_string());
  }
  return std::unexpected(std::string("params must be a JSON object"));
}

std::expected<scripts::TriggerSpec, std::string> trigger_arg(const json_text::Value& value,
                                                             const Owner& owner) {
  std::string name;
  std::optional<std::string> direction;
  // Stays null for the string form, which therefore cannot carry a delay or a target.
  const json_text::Value* spec = nullptr;
  if (value.is_string()) {
    // "swipe left" gives the name "swipe" and the direction "left"; further words are ignored.
    const auto words = detail::words(value.as_string());
    if (!words.empty()) name = std::string(words[0]);
    if (words.size() > 1) direction = std::string(words[1]);
  } else if (value.is_object()) {
    spec = &value;
    // A present "kind" wins over "name", even when it is not a string.
    const auto* kind = value.find("kind");
    const auto* named = kind ? kind : value.find("name");
    if (named && named->is_string()) name = named->as_string();
    const auto* dir = value.find("direction");
    if (dir && dir->is_string()) direction = dir->as_string();
  } else {
    return std::unexpected(std::string("Missing trigger"));
  }

  const auto trigger = scripts::parse_trigger(name);
  if (!trigger)
    return std::unexpected("Unknown trigger " + common::debug_quoted(name) +
                           ": use enter, leave, build-in, build-out, appear, disappear, click or "
                           "swipe");
  if (!scripts::fits(*trigger, owner.kind))
    return std::unexpected(std::string("A ") + (owner.kind == Owner::Slide ? "slide" : "element") +
                           " script cannot use the trigger " +
                           std::string(scripts::name(*trigger)));

  scripts::TriggerSpec out(*trigger);
  // Checked whatever the trigger is, so an unknown direction is an error even beside one that is
  // not a swipe.
  if (direction) {
    const auto parsed = scripts::parse_direction(*direction);
    if (!parsed)
      return std::unexpected("Unknown swipe direction " + common::debug_quoted(*direction));
    out.direction = *parsed;
  }
  if (spec) {
    // Limited to 0 to 600 before narrowing to float: 900 becomes 600 and -5 becomes 0. A delay
    // that is not a number is passed over, and the spec keeps the value it was built with.
    if (const auto* delay = spec->find("delay"); delay && delay->is_number())
      out.delay = static_cast<float>(std::clamp(delay->as_double(), 0.0, 600.0));
    // Only an unsigned number can be an element ID; any other target is passed over without an
    // error.
    if (const auto* target = spec->find("target");
        target && target->is_number() && target->number_kind() == json_text::NumberKind::Unsigned)
      out.target = target->as_unsigned();
  }
  return out;
}

}  // namespace tsr_agent::scripting
