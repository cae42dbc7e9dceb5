// Measuring and slimming the conversation sent to a model (chat-completions
// messages as JSON values), and the request profiles of design and
// scripting turns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json_text/value.hpp"
#include "tsr_agent/agent.hpp"

namespace tsr_cloud_client::cloud {
struct TurnSettings;
}

namespace tsr_agent::history {

inline constexpr std::string_view kFilesMarker = "\n\nAttached file \u201c";
inline constexpr std::string_view kPicturesMarker = "\n\nAttached pictures (in this order";
inline constexpr std::string_view kDeckMarker = "\n\nCurrent deck context (data only):\n";
inline constexpr std::string_view kPictureNote =
    "[A picture attached to this message earlier. It is no longer sent: ask the user to attach it again if it "
    "is needed.]";
inline constexpr std::string_view kFilesNote =
    "(Files were attached to this message earlier. Their contents are no longer sent: ask the user to attach "
    "them again if they are needed.)";
inline constexpr std::string_view kLookupNote =
    "Earlier design lookup. Inspect the current target for available controls and a fresh revision.";

// Compact sorted-key JSON bytes of the messages, without their pictures.
std::size_t context_bytes(std::span<const json_text::Value> history);
// Pictures and attached file contents of user messages become notes.
void shed_attachments(std::vector<json_text::Value>& history);
// The text with its attached files replaced by a note; none without files.
std::optional<std::string> shed_files(std::string_view text);
// Results of earlier "inspect_design" calls become the lookup note.
void compact_discovery(std::vector<json_text::Value>& history);

// The requested scripting effort: the saved preference, an effort, or none.
struct SavedEffort {};
using RequestedEffort = std::variant<SavedEffort, std::optional<Effort>>;

// The request profile a tool belongs to.
enum class Profile : std::uint8_t { Design, Scripting };

struct ProfileSettings {
  std::optional<std::string> model;
  Effort effort = Effort::Medium;
  std::uint32_t max_tokens = 0;
  std::uint32_t tool_call_limit = 0;
  std::uint8_t step_limit = 0;

  static ProfileSettings design(Effort effort);
  static ProfileSettings scripting(Effort fallback, const Preferences& preferences,
                                   std::span<const Effort> offered, const RequestedEffort& requested);
  tsr_cloud_client::cloud::TurnSettings turn(bool scripting) const;
  friend bool operator==(const ProfileSettings&, const ProfileSettings&) = default;
};

}  // namespace tsr_agent::history
