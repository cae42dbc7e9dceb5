// Who is here: the avatar stack in the toolbar's collaborate button, the
// participants menu it opens, jumping to a collaborator's slide, the
// collaboration link text in the status bar, and collaborators' selections
// and gliding pointers drawn over the slide on the stage.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_sync_protocol/protocol.hpp"
#include "ui/paint.hpp"

namespace tessarine::sync::overlay {

using tsr_document_session::SessionId;

// --- Messages

// The toolbar's collaborate button: the participants menu, or the share
// flow for a document that is not collaborative.
struct OpenParticipants {
  static constexpr const char* ecs_type_name = "tessarine::sync::overlay::OpenParticipants";
  friend bool operator==(const OpenParticipants&, const OpenParticipants&) = default;
};
std::ostream& operator<<(std::ostream& os, const OpenParticipants&);

// "See {}’s current slide": the collaborator's account id (a member's user id
// as lower-case hyphenated text).
struct JumpToSlide {
  static constexpr const char* ecs_type_name = "tessarine::sync::overlay::JumpToSlide";
  SessionId session;
  std::string account;
  friend bool operator==(const JumpToSlide&, const JumpToSlide&) = default;
};
std::ostream& operator<<(std::ostream& os, const JumpToSlide& jump);

// --- Components

// The status bar's collaboration link text.
struct LinkStatus {
  static constexpr const char* ecs_type_name = "tessarine::sync::overlay::LinkStatus";
};

// On the collaborate button's icon box: the button (with its tooltip) and
// the atlas icon the stack replaces.
struct AvatarSlot {
  static constexpr const char* ecs_type_name = "tessarine::sync::overlay::AvatarSlot";
  ecs::Entity button{};
  ecs::Entity icon{};
};

struct AvatarStack {
  static constexpr const char* ecs_type_name = "tessarine::sync::overlay::AvatarStack";
  ecs::Entity button{};
  std::size_t count = 0;
};

struct AvatarPosition {
  static constexpr const char* ecs_type_name = "tessarine::sync::overlay::AvatarPosition";
  std::size_t index = 0;
};

// The two colours of an avatar's vertical fill, top and bottom.
struct AvatarFill {
  static constexpr const char* ecs_type_name = "tessarine::sync::overlay::AvatarFill";
  ui::Color top;
  ui::Color bottom;
};

// --- Avatars

struct Avatar {
  std::optional<std::uint64_t> slide;  // 1-based
  std::string name;
  std::string_view activity;  // "editing", "reviewing", "viewing", "working"
  bool agent = false;
  std::uint8_t colour = 0;
  friend bool operator==(const Avatar&, const Avatar&) = default;
};

// The upper-cased first characters of the first two words.
std::string initials(std::string_view name);
std::string_view activity(tsr_sync_protocol::Role role);
// The light-theme peer colour, and the lighter top of its fill.
ui::Color peer_colour(std::uint8_t colour);
ui::Color fill_top(ui::Color c);
// "{name} · slide {n} · {activity}", or "{name} · {activity}".
std::string avatar_tooltip(const Avatar& avatar);
// Left offsets of `count` circles; `cursor` is the pointer's fraction across
// the stack while the button is hovered (none when not hovered).
std::vector<float> fan_targets(std::size_t count, bool hovered, std::optional<float> cursor);

struct Avatars {
  bool valid = false;
  SessionId session;
  std::optional<ecs::Entity> slot;
  bool shared = false;
  std::vector<Avatar> avatars;
  std::optional<ecs::Entity> stack;
};

// One circle under `parent`; none gives a grey placeholder.
ecs::Entity spawn_avatar(ecs::World& world, ecs::Entity parent, std::size_t count, std::size_t index,
                         const std::optional<Avatar>& avatar);

// --- Stage

struct Mark {
  struct Edge {
    ui::Color colour;
    std::array<float, 2> from{};
    std::array<float, 2> to{};
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  struct Pointer {
    std::string label;
    std::array<float, 2> at{};
    ui::Color colour;
    friend bool operator==(const Pointer&, const Pointer&) = default;
  };
  std::variant<Edge, Pointer> kind;
  friend bool operator==(const Mark&, const Mark&) = default;
};

struct RemotePointer {
  std::array<float, 2> from{};
  std::array<float, 2> to{};
  std::chrono::steady_clock::time_point since;
  // Where the glide is drawn at `now`.
  std::array<float, 2> shown(std::chrono::steady_clock::time_point now, bool reduced) const;
};

inline constexpr float kGlideSeconds = 0.15f;
inline constexpr std::size_t kMaxOutlined = 32;
inline constexpr std::size_t kLabelChars = 24;

// "◤ " and the first 24 characters of the name.
std::string pointer_text(std::string_view name);

struct Shown {
  std::optional<std::array<std::uint64_t, 7>> preview_identity;
  std::optional<SessionId> session;
  std::vector<Mark> marks;
  std::optional<ecs::Entity> preview;
  std::optional<ecs::Entity> root;
  std::map<std::string, RemotePointer> glides;
};

// --- Systems
struct ParticipantsState;
void open_participants(ecs::World& world, ecs::Local<ParticipantsState> state);
struct JumpState;
void jump_to_slide(ecs::World& world, ecs::Local<JumpState> state);
void link_status(ecs::World& world);
void avatars(ecs::World& world, ecs::Local<Avatars> state);
void fan_avatars(ecs::World& world);
void remote_stage(ecs::World& world, ecs::Local<Shown> state);

// Wake sources for both messages; the participants commands in Commands
// before the dispatcher, `remote_stage` in Stage, the avatars, their fan
// and the link text in Chrome.
class OverlayPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::sync::overlay::OverlayPlugin"; }
};

}  // namespace tessarine::sync::overlay
