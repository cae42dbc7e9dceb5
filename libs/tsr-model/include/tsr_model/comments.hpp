// Comment threads: each thread is one item of a slide's or an element's
// `comments` collection, its messages stored on the item as JSON texts under
// "r." + message id. Threads are ordinary properties, so they are saved,
// undone and mirrored like every other; two collaborators replying at once
// write distinct keys and both replies survive.
//
// Errors are user-facing sentences for the status line; nothing is written
// when one is returned. Reading never fails: damaged messages are skipped and
// an unreadable thread is left out.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/clock.hpp"
#include "common/uuid.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::comments {

using props::Owner;

inline constexpr std::string_view kChooseOwner = "Choose a slide or element for the comment";
inline constexpr std::string_view kReadOnly = "This document is read-only";
inline constexpr std::string_view kInvalidAnchor = "Invalid comment anchor for this owner";
inline constexpr std::string_view kInvalidRange = "Invalid comment text range";
inline constexpr std::string_view kEmptyText = "Enter a comment";
inline constexpr std::string_view kMissingThread = "The comment thread is missing";
inline constexpr std::string_view kInvalidThread = "Invalid comment thread";
inline constexpr std::string_view kSequenceExhausted = "Comment sequence exhausted";

struct Author {
  std::string id;    // stable identity, as the collaboration layer gives it
  std::string name;  // display name
  friend bool operator==(const Author&, const Author&) = default;
};

// One message of a thread, the opening comment included.
struct Reply {
  Author author;
  std::string text;
  common::Uuid id;
  std::uint64_t at = 0;  // ms since the Unix epoch; 0 before it
  std::uint64_t sequence = 0;

  // A fresh message (random id, stamped now) with the text kept untrimmed;
  // "Enter a comment" for a blank text.
  static std::expected<Reply, std::string> create(
      Author author, std::string text, std::uint64_t sequence,
      const common::WallClock& clock = common::system_clock());
  // Stores the message JSON under its "r." key on the thread's item.
  void write(props::Props& store, const props::Target& thread) const;

  friend bool operator==(const Reply&, const Reply&) = default;
};

// The property key of a message: "r." + its canonical UUID.
std::string message_key(const common::Uuid& id);
// Compact JSON: "id", "author" {"id", "name"}, "text", "at", "sequence".
std::string message_json(const Reply& reply);
// All five fields required, each once, any order, unknown fields ignored; the
// array form of the five values is accepted too. The reader's error text.
std::expected<Reply, std::string> read_message(std::string_view json);

struct TextRange {
  struct Offsets {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    friend bool operator==(const Offsets&, const Offsets&) = default;
  };
  // Encoded collaboration cursors that survive concurrent edits; stored as
  // Base64 and handed back unchanged.
  struct Cursors {
    std::vector<std::uint8_t> from;
    std::vector<std::uint8_t> to;
    friend bool operator==(const Cursors&, const Cursors&) = default;
  };
  std::variant<Offsets, Cursors> value;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct Anchor {
  struct Slide {
    friend bool operator==(const Slide&, const Slide&) = default;
  };
  struct Element {
    friend bool operator==(const Element&, const Element&) = default;
  };
  struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Text {
    std::uint64_t block = 0;
    TextRange range;
    friend bool operator==(const Text&, const Text&) = default;
  };
  std::variant<Slide, Element, Point, Text> value;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct Thread {
  Owner owner;
  Author author;               // of the opening message
  std::vector<Reply> replies;  // by (sequence, id bytes), opening message first
  Anchor anchor;
  std::uint64_t id = 0;  // the item id
  std::uint64_t created = 0;
  bool resolved = false;
};

std::optional<Thread> read_thread(const props::Props& store, const Owner& owner,
                                  std::uint64_t thread);
// In the owner's stored order; unreadable threads skipped.
std::vector<Thread> threads(const props::Props& store, const Owner& owner);
// Every owner's threads, owners ascending (deck, slides, elements by id).
std::vector<Thread> all(const props::Props& store);
std::optional<Thread> get(const props::Props& store, std::uint64_t thread);

// The new thread's id, made in one undo group.
std::expected<std::uint64_t, std::string> add(
    props::Props& store, const Owner& owner, const Anchor& anchor, const Author& author,
    std::string text, const common::WallClock& clock = common::system_clock());
std::expected<void, std::string> reply(props::Props& store, const Owner& owner,
                                       std::uint64_t thread, const Author& author, std::string text,
                                       const common::WallClock& clock = common::system_clock());
// True when the store changed.
bool resolve(props::Props& store, const Owner& owner, std::uint64_t thread, bool resolved);
bool remove(props::Props& store, const Owner& owner, std::uint64_t thread);

}  // namespace tsr_model::comments
