// The scripted forms of the collaboration steps: what a step script asks the
// in-process collaboration room, the version history and the comments to do.
// These are the parsed forms only; running them needs the live document.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "json_text/value.hpp"
#include "tsr_model/props/value.hpp"

namespace ecs {
class World;
}

namespace tessarine::sync::local {

// Hosting the room, joining it and the simulated peers' edits.
namespace steps {
struct Serve {
  friend bool operator==(const Serve&, const Serve&) = default;
};
struct Peer {
  std::string name;
  friend bool operator==(const Peer&, const Peer&) = default;
};
struct Offline {
  bool on = false;
  friend bool operator==(const Offline&, const Offline&) = default;
};
struct PeerInsert {
  std::string peer;
  std::string block;  // prefix of the block's text
  std::string text;
  std::uint64_t offset = 0;  // bytes
  friend bool operator==(const PeerInsert&, const PeerInsert&) = default;
};
struct PeerMove {
  std::string peer;
  std::string block;
  std::string to;  // prefix of the destination block's text
  friend bool operator==(const PeerMove&, const PeerMove&) = default;
};
struct PeerProp {
  std::string peer;
  std::string target;
  std::optional<std::string> block;
  std::string key;
  std::optional<tsr_model::props::PropValue> value;
  friend bool operator==(const PeerProp&, const PeerProp&) = default;
};
struct PeerCursor {
  std::string peer;
  std::string block;
  std::uint64_t offset = 0;
  friend bool operator==(const PeerCursor&, const PeerCursor&) = default;
};
}  // namespace steps

using Step = std::variant<steps::Serve, steps::Peer, steps::Offline, steps::PeerInsert,
                          steps::PeerMove, steps::PeerProp, steps::PeerCursor>;

}  // namespace tessarine::sync::local

namespace tessarine::sync::history::script {

namespace steps {
struct Save {
  std::string label;
  friend bool operator==(const Save&, const Save&) = default;
};
struct Browse {
  std::string label;
  friend bool operator==(const Browse&, const Browse&) = default;
};
struct ExpectDisplayed {
  friend bool operator==(const ExpectDisplayed&, const ExpectDisplayed&) = default;
};
struct Restore {
  friend bool operator==(const Restore&, const Restore&) = default;
};
struct ExpectConverged {
  friend bool operator==(const ExpectConverged&, const ExpectConverged&) = default;
};
}  // namespace steps

struct Step {
  std::variant<steps::Save, steps::Browse, steps::ExpectDisplayed, steps::Restore,
               steps::ExpectConverged>
      value;

  // The "version" verb's argument; its one error is
  // "version needs save, browse, restore, or expect_converged".
  static std::expected<Step, std::string> parse(const json_text::Value& argument);
  // The variant name, with the label for Save and Browse: Save("v1").
  std::string debug_text() const;
  // Runs on the active document against its local room, in one frame
  // (src/sync/history/script.cpp).
  std::expected<void, std::string> run(ecs::World& world) const;
  friend bool operator==(const Step&, const Step&) = default;
};

}  // namespace tessarine::sync::history::script

namespace tessarine::sync::comments {

enum class On : std::uint8_t { Element, Slide, Text };

namespace targets {
// No target member: the comment goes where the editor's selection is.
struct Here {
  friend bool operator==(const Here&, const Here&) = default;
};
struct At {
  double x = 0, y = 0;
  friend bool operator==(const At&, const At&) = default;
};
struct OnTarget {
  On on = On::Element;
  friend bool operator==(const OnTarget&, const OnTarget&) = default;
};
struct Reply {
  std::uint64_t id = 0;
  friend bool operator==(const Reply&, const Reply&) = default;
};
struct Resolve {
  std::uint64_t id = 0;
  friend bool operator==(const Resolve&, const Resolve&) = default;
};
}  // namespace targets

struct Step {
  std::variant<targets::Here, targets::At, targets::OnTarget, targets::Reply, targets::Resolve>
      target;
  std::optional<std::string> text;  // always present except for Resolve

  // The "comment" verb's argument without its "document" member.
  static std::expected<Step, std::string> parse(const json_text::Value& argument);
  friend bool operator==(const Step&, const Step&) = default;
};

}  // namespace tessarine::sync::comments
