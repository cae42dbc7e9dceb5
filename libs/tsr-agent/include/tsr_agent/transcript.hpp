// The agent transcript: a flat list of rows, one per prompt, reply, tool
// step or error, stored with each saved conversation of the deck; the
// per-window set of expanded step groups; the grouping of rows into the
// items the transcript view draws; and the one-line summary of a group of
// steps. Drawing the items belongs to the panel.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "ecs/ecs.hpp"
#include "json_text/reader.hpp"
#include "json_text/value.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_sync/chat.hpp"

namespace tsr_agent::transcript {

// Labels the session writes; compared byte for byte.
inline constexpr std::string_view kYou = "You";
inline constexpr std::string_view kAgent = "Agent";
inline constexpr std::string_view kTool = "Tool";
inline constexpr std::string_view kToolError = "Tool error";
inline constexpr std::string_view kError = "Error";
// The text of the "Agent" row a stopped turn appends.
inline constexpr std::string_view kStopped = "Stopped";

struct Row {
  std::uint64_t id = 0;
  std::string label;
  std::string text;
  std::string detail;
  bool edit = false;  // a "Tool" step that changed the deck
  // How much of the reply the shared chat had when the row was appended;
  // never saved, 0 after reading.
  std::uint64_t streamed_len = 0;
  friend bool operator==(const Row&, const Row&) = default;
};

// "detail", "edit", "id", "label", "text": keys in order, like every stored
// object of the deck.
json_text::Value to_value(const Row& row);
// An object with the five keys in any order (others skipped), or the array
// of the five values in declared order.
json_text::Result<Row> read_json(const json_text::Reader& reader, const json_text::Value& value,
                                 std::type_identity<Row>);

// The step groups shown expanded in one window, by the id of each group's
// first row; every group starts collapsed.
struct Expanded {
  static constexpr const char* ecs_type_name = "tsr_agent::transcript::Expanded";
  std::set<std::uint64_t> ids;
  bool contains(std::uint64_t id) const { return ids.contains(id); }
  // A click on the group's header.
  void toggle(std::uint64_t id);
  friend bool operator==(const Expanded&, const Expanded&) = default;
};

// One display item, borrowing rows from the list it was made from.
struct Item {
  // One row, drawn as a message of its role.
  struct Message {
    const Row* row = nullptr;
  };
  // Consecutive rows ending with a "Tool" row, drawn as one collapsible group.
  struct Steps {
    std::span<const Row> rows;
  };
  std::variant<Message, Steps> value;
};

// Each exchange (a "You" row and what follows it) shows at most one group:
// every row up to the exchange's last "Tool" row, with the rows after it as
// messages.
std::vector<Item> items(std::span<const Row> rows);

// "Looked at 2 things, made 1 edit", "Looked at 1 thing", "Made 3 edits".
std::string activity_summary(std::span<const Row> rows);

// ---- The view: node trees under the panel's transcript column.

// The live block's icon box (the panel turns it) and its elapsed time.
struct Spark {
  static constexpr const char* ecs_type_name = "tsr_agent::transcript::Spark";
};
struct Elapsed {
  static constexpr const char* ecs_type_name = "tsr_agent::transcript::Elapsed";
};

// The welcome content when there are no rows and no turn; else the items,
// and the live block while `working` is set.
void transcript(ecs::World& world, ecs::Entity parent, std::span<const Row> rows,
                const std::optional<std::string>& working, std::string_view streamed, const Expanded& expanded);
// The user's bubble; `edit`, when given, is the action of an "Edit" button.
void human_message(ecs::World& world, ecs::Entity parent, std::string_view text, const std::optional<Action>& edit,
                   std::uint64_t id, bool actions, bool deletable, std::string_view detail);
void message_actions(ecs::World& world, ecs::Entity parent, std::uint64_t id, bool deletable);
void steps(ecs::World& world, ecs::Entity parent, std::span<const Row> rows);
// The three suggestions of the welcome content, in order.
std::span<const std::string_view> suggestions();

// A member of a shared chat: the account and its presence colour number.
struct Participant {
  common::Uuid user;
  std::uint8_t colour = 0;
};
// The author line of a shared-chat message by someone else, and its token.
std::pair<std::string, std::uint8_t> shared_author(const tsr_sync::chat::Message& message);
// One message of a document's shared chat: the viewer's own as a bubble
// (with "Edit" while `edit` holds the chat's scope), others under their
// author line, set apart when they mention the viewer.
void shared_message(ecs::World& world, ecs::Entity parent, const tsr_sync::chat::Message& message,
                    const std::optional<std::pair<common::Uuid, std::string>>& viewer,
                    std::span<const Participant> participants, const std::optional<tsr_sync::chat::ChatScope>& edit);

}  // namespace tsr_agent::transcript
