/*
 * Translates the assistant's choices between enum values, text and JSON. Providers and modes find
 * their ids and labels in tables indexed by enum value, and actions print and compare through
 * their variant index, so table order has to follow the declarations. The ACP part of the
 * preferences rests on one decision, whether the selected registry agent is installed, and the
 * identity, the saved options and the launch command all follow from it. Reading starts from
 * default preferences and overwrites them field by field, using the same keys that writing
 * produces.
 */
#include "tsr_agent/agent.hpp"

#include <array>
#include <sstream>

namespace tsr_agent {
namespace {

using json_text::Member;
using json_text::Value;

// The views point at string literals, so the accessors can hand them out without copying and
// without a lifetime to watch.
struct ModeText {
  std::string_view id, label, short_label;
};
// Indexed directly by the mode's value, and from_id casts the index back. A reordered row would
// silently give a mode another's id and labels, and would change the meaning of saved ids.
constexpr std::array<ModeText, 5> kModes{{
    {"design", "Design", "Design"},
    {"generate_image", "Generate Image", "Image"},
    {"generate_video", "Generate Video", "Video"},
    {"generate_vector", "Generate Vector", "Vector"},
    {"generate_animated_vector", "Generate Animated Vector", "Animated Vector"},
}};

// Indexed by the provider's value in the same way. Preferences::read spells these ids out in its
// error message, so a new provider has to be added there too.
constexpr std::array<std::string_view, 3> kProviders{"cloud", "open_router", "acp"};

// Indexed by the position of the kind in Action::Kind, so the names must stand in the order of the
// variant's alternatives.
constexpr std::array<std::string_view, 35> kActionNames{
    "SignIn",         "CreateAccount",      "VerifyEmailCode",  "SignOut",         "Refresh",
    "SaveAccountName", "DeleteAccount",     "Submit",           "OpenSharedChat",  "EditChatMessage",
    "SaveChatEdit",   "CancelChatEdit",     "Stop",             "Reset",           "OpenConversation",
    "DeleteConversation", "Generate",       "Authorize",        "Insert",           "ShowResult",      "Refine",
    "Dismiss",        "AttachSelection",    "AttachImage",      "AttachFile",      "RemoveAttachment",
    "CopyMessage",    "DeleteMessage",      "EditSelectedImage", "SaveOpenRouterKey", "ClearOpenRouterKey",
    "AcpAllow",       "AcpAlwaysAllow",     "AcpDeny",          "EndScripting"};
// Stops the build when a kind is added or removed without resizing the table. It compares sizes
// only and does not notice names in the wrong order.
static_assert(kActionNames.size() == std::variant_size_v<Action::Kind>);

// Writes an id in the form "Some(...)", and "None" when there is none, for use in debug text.
std::string optional_uuid(const std::optional<common::Uuid>& id) {
  return id ? "Some(" + id->to_string() + ")" : "None";
}

// Needs a to_json() on the mapped type. The map iterates in key order, so the same content is
// always written in the same order.
template <class T>
Value map_json(const std::map<std::string, T, std::less<>>& map) {
  Value::Object out;
  for (const auto& [k, v] : map) out.push_back(Member{k, {}, {}, v.to_json()});
  return Value::object(std::move(out));
}

Value text_or_null(const std::optional<std::string>& s) { return s ? Value::string(*s) : Value(); }

}  // namespace

std::string_view Provider::id() const { return kProviders[value_]; }

// The match is exact and case-sensitive: "acp" is found at index 2 and becomes the provider with
// that value, while "ACP" gives nothing.
std::optional<Provider> Provider::from_id(std::string_view text) {
  for (std::size_t i = 0; i < kProviders.size(); ++i)
    if (kProviders[i] == text) return Provider(static_cast<Value>(i));
  return std::nullopt;
}

std::string_view Mode::id() const { return kModes[value_].id; }
std::string_view Mode::label() const { return kModes[value_].label; }
std::string_view Mode::short_label() const { return kModes[value_].short_label; }

// Matches ids, not labels: "design" is found at index 0, but "Design" gives nothing.
std::optional<Mode> Mode::from_id(std::string_view text) {
  for (std::size_t i = 0; i < kModes.size(); ++i)
    if (kModes[i].id == text) return Mode(static_cast<Value>(i));
  return std::nullopt;
}

// Only the animated vector mode has a limit, with Medium as its highest effort; this relies on the
// ordering of Effort.
bool Mode::supports_effort(Effort effort) const {
  return value_ != GenerateAnimatedVector || effort <= Effort::Medium;
}

// Gives the mode to switch to and the opening of a prompt, which ends in a space so the user can
// type on. Theme leaves the switch and shares the final return, which also covers a value outside
// the enum.
std::pair<Mode, std::string_view> intent_composer(GenerationIntent intent) {
  switch (intent) {
    case GenerationIntent::Image: return {Mode::GenerateImage, "Please generate an image that "};
    case GenerationIntent::Video: return {Mode::GenerateVideo, "Please generate a video that "};
    case GenerationIntent::Diagram: return {Mode::GenerateVector, "Please generate a diagram that "};
    case GenerationIntent::Theme: break;
  }
  return {Mode::Design, "Please generate a presentation theme that "};
}

// The enum's number picks the name, so the value must be one of the four intents in this order;
// there is no range check.
std::ostream& operator<<(std::ostream& os, GenerationIntent intent) {
  constexpr std::array<std::string_view, 4> names{"Image", "Video", "Diagram", "Theme"};
  return os << names[static_cast<std::size_t>(intent)];
}

// Prints the kind's name, then its fields in brackets for the kinds that have a branch.
// RemoveAttachment with index 2 gives "RemoveAttachment(2)"; OpenConversation without an id gives
// "OpenConversation(None)". A kind without a branch prints its name alone, so a new kind with
// fields needs one to show them.
std::string Action::debug() const {
  std::ostringstream os;
  os << kActionNames[kind.index()];
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, OpenSharedChat>) {
          os << "(" << a.session.debug() << ", " << optional_uuid(a.collaborator) << ")";
        } else if constexpr (std::is_same_v<A, EditChatMessage>) {
          os << "(ChatScope { doc: " << a.scope.doc.to_string() << ", replica: " << a.scope.replica.to_string()
             << ", user: " << a.scope.user.to_string() << " }, " << a.message.to_string() << ")";
        } else if constexpr (std::is_same_v<A, OpenConversation>) {
          os << "(" << optional_uuid(a.conversation) << ")";
        } else if constexpr (std::is_same_v<A, Generate>) {
          os << "(" << a.intent << ")";
        } else if constexpr (std::is_same_v<A, RemoveAttachment>) {
          os << "(" << a.index << ")";
        } else if constexpr (std::is_same_v<A, CopyMessage> || std::is_same_v<A, DeleteMessage>) {
          os << "(" << a.message << ")";
        }
      },
      kind);
  return os.str();
}

bool operator==(const Action& a, const Action& b) {
  // Has to come first: once the indexes agree, the std::get below is sure to find the same
  // alternative and cannot throw.
  if (a.kind.index() != b.kind.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using A = std::decay_t<decltype(x)>;
        // Kinds without fields are equal once their index is, and so need no operator== of their
        // own; a kind with fields must have one.
        if constexpr (std::is_empty_v<A>)
          return true;
        else
          return x == std::get<A>(b.kind);
      },
      a.kind);
}

std::ostream& operator<<(std::ostream& os, const Action& action) { return os << action.debug(); }

// Video has no setting and is fixed at Light. Both vector modes share one setting, so changing it
// affects the two together.
Effort Preferences::effort(Mode mode) const {
  switch (mode.value()) {
    case Mode::Design: return design_effort;
    case Mode::GenerateImage: return image_effort;
    case Mode::GenerateVideo: return Effort::Light;
    case Mode::GenerateVector:
    case Mode::GenerateAnimatedVector: break;
  }
  return vector_effort;
}

// Null means either that nothing is selected or that the selected id is not among the installed
// agents; callers then use the custom command. The pointer leads into the map and lasts only as
// long as that entry.
const registry::InstalledAgent* Preferences::installed_acp_agent() const {
  if (!acp_registry_selection) return nullptr;
  const auto it = acp_registry_agents.find(*acp_registry_selection);
  return it == acp_registry_agents.end() ? nullptr : &it->second;
}

// The key under which options are saved. As it contains the version, "registry:x@1" and
// "registry:x@2" have separate options, and a changed custom command also starts with its own.
std::string Preferences::acp_identity() const {
  if (const auto* agent = installed_acp_agent())
    return "registry:" + *acp_registry_selection + "@" + agent->version;
  return "custom:" + acp_command;
}

// Returns a copy, with defaults for an identity that has nothing saved, and adds no entry to the
// map.
acp::Options Preferences::acp_options_in_use() const {
  const auto it = acp_options.find(acp_identity());
  return it == acp_options.end() ? acp::Options{} : it->second;
}

// Makes the same choice as acp_identity, so the options in use belong to the agent that is
// launched.
std::expected<acp::Launch, std::string> Preferences::acp_launch() const {
  if (const auto* agent = installed_acp_agent()) return agent->launch_command();
  return acp::Launch::custom(acp_command);
}

// An empty id goes back to the custom command. An id that is not installed leaves the current
// selection as it is.
void Preferences::select_acp_agent(std::string_view id) {
  if (id.empty()) {
    acp_registry_selection.reset();
  } else if (acp_registry_agents.contains(id)) {
    acp_registry_selection = std::string(id);
  }
}

// The keys must stay the same as those in read, or a saved setting would be lost on the next load.
Value Preferences::to_json() const {
  return Value::object({
      Member{"acp_command", {}, {}, Value::string(acp_command)},
      Member{"acp_options", {}, {}, map_json(acp_options)},
      Member{"acp_registry_agents", {}, {}, map_json(acp_registry_agents)},
      Member{"acp_registry_selection", {}, {}, text_or_null(acp_registry_selection)},
      Member{"design_effort", {}, {}, design_effort.to_json()},
      Member{"image_effort", {}, {}, image_effort.to_json()},
      Member{"image_model", {}, {}, image_model ? Value::string(image_model->to_string()) : Value()},
      Member{"mcp_enabled", {}, {}, Value::boolean(mcp_enabled)},
      Member{"openrouter_model", {}, {}, Value::string(openrouter_model)},
      Member{"provider", {}, {}, Value::string(std::string(provider.id()))},
      Member{"script_effort", {}, {}, script_effort ? script_effort->to_json() : Value()},
      Member{"script_model", {}, {}, Value::string(script_model)},
      Member{"vector_effort", {}, {}, vector_effort.to_json()},
  });
}

json_text::Result<Preferences> Preferences::read(const Value& ai) {
  Preferences p;
  // No saved settings at all is not an error and gives the defaults.
  if (ai.is_null()) return p;
  const json_text::Reader r;
  // Efforts are plain id strings here: a null is a type error, not a unit.
  const auto effort_field = [&](Effort& out) {
    return [&r, &out](const Value& v) -> json_text::Result<void> {
      if (!v.is_string()) return std::unexpected(r.invalid_type(v, "enum Effort"));
      auto e = r.read<Effort>(v);
      if (!e) return std::unexpected(std::move(e.error()));
      out = *e;
      return {};
    };
  };
  auto done =
      json_text::Record(r, ai, "struct Preferences")
          .optional("acp_command", p.acp_command)
          .optional("acp_options", p.acp_options)
          .optional("acp_registry_agents", p.acp_registry_agents)
          .optional("acp_registry_selection", p.acp_registry_selection)
          .optional_with("design_effort", effort_field(p.design_effort))
          .optional_with("image_effort", effort_field(p.image_effort))
          .optional_with("image_model",
                         [&](const Value& v) -> json_text::Result<void> {
                           // Null is accepted here because an unset model is a valid setting,
                           // unlike the plain efforts above.
                           if (v.is_null()) {
                             p.image_model.reset();
                             return {};
                           }
                           if (!v.is_string()) return std::unexpected(r.invalid_type(v, "a UUID string"));
                           auto id = common::Uuid::parse(v.as_string());
                           if (!id) return std::unexpected(r.invalid_value(v, "a UUID string"));
                           p.image_model = *id;
                           return {};
                         })
          .optional("mcp_enabled", p.mcp_enabled)
          .optional("openrouter_model", p.openrouter_model)
          .optional_with("provider",
                         [&](const Value& v) -> json_text::Result<void> {
                           if (!v.is_string()) return std::unexpected(r.invalid_type(v, "a provider id"));
                           auto provider = Provider::from_id(v.as_string());
                           if (!provider)
                             return std::unexpected(r.custom("unknown variant `" + v.as_string() +
                                                                 "`, expected one of `cloud`, `open_router`, `acp`",
                                                             v));
                           p.provider = *provider;
                           return {};
                         })
          .optional_with("script_effort",
                         [&](const Value& v) -> json_text::Result<void> {
                           if (v.is_null()) {
                             p.script_effort.reset();
                             return {};
                           }
                           // script_effort is optional while effort_field fills a plain Effort, so
                           // the value goes through a local. The Medium is only a placeholder: it
                           // is overwritten on success and dropped on failure.
                           Effort e = Effort::Medium;
                           auto read = effort_field(e)(v);
                           if (!read) return read;
                           p.script_effort = e;
                           return {};
                         })
          .optional("script_model", p.script_model)
          .optional_with("vector_effort", effort_field(p.vector_effort))
          .object_only()
          .finish();
  return json_text::finished(std::move(done), std::move(p));
}

}  // namespace tsr_agent
