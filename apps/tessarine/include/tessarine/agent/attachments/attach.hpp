// Turning chosen and dropped files into the pending attachments of the
// front document's agent session, and copying a transcript message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/agent/attachments.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tsr_agent/agent.hpp"
#include "window/input.hpp"

namespace tessarine::agent::attachments {

inline constexpr std::size_t kMaxFiles = 8;
inline constexpr std::size_t kMaxText = 100'000;
inline constexpr std::size_t kBinaryProbe = 8192;
inline constexpr std::uint32_t kMaxSide = 1536;
inline constexpr std::string_view kTooMany = "A request takes at most 8 files";

// By extension, compared after ASCII lower-casing.
bool is_picture_name(std::string_view name);
// A picture scaled to fit 1536 × 1536 and made a PNG, or a text file cut to
// 100,000 bytes; else the sentence for the status line.
std::variant<Attachment, std::string> prepare(std::string name, std::span<const std::uint8_t> bytes);
// The picks read and appended in order while fewer than eight are pending;
// gives the last error, if any.
std::optional<std::string> take(std::vector<Attachment>& pending, const std::vector<platform::Picked>& picks);
// The primary window's drag messages of a frame: `hovering` follows them,
// and the files dropped while the cursor is over the agent page (`over`)
// come back, decks left out.
std::vector<platform::Picked> drops(std::span<const window::FileDragAndDrop> messages, bool over, bool& hovering);
// The composer box's border: token 19 while a file held over the agent
// panel would attach, else 12; written only when it differs.
void show_drop_target(ecs::World& world, bool lit);
// The status line of a copy in a scripted run.
std::string copied_scripted(std::uint64_t row, std::string_view text);

struct AttachMemory {
  ecs::MessageCursor<tsr_agent::Action> actions;
  ecs::MessageCursor<window::FileDragAndDrop> drops;
  std::optional<platform::Dialog> dialog;
  bool hovering = false;
};
struct CopyMemory {
  ecs::MessageCursor<tsr_agent::Action> actions;
};
void attach(ecs::World& world, ecs::Local<AttachMemory> memory);
void copy(ecs::World& world, ecs::Local<CopyMemory> memory);
// Both systems, in the shell phase.
void install(ecs::App& app);

}  // namespace tessarine::agent::attachments
