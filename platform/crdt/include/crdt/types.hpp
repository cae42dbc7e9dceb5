// Shared records of the CRDT: peer ids, operation ids, version vectors,
// frontiers, values and the library's error. Nothing here knows about a
// document's containers beyond their ids.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace crdt {

using PeerId = std::uint64_t;
using Counter = std::int32_t;
using Lamport = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;

// All ones is reserved: it never names a replica.
inline constexpr PeerId kReservedPeer = ~PeerId{0};

enum class ErrorCode : std::uint8_t {
  InvalidPeer,      // the reserved peer id
  Truncated,        // the bytes end inside a record
  CountTooLarge,    // a count or length exceeds the bytes left
  NewerVersion,     // written by a newer format version
  Malformed,        // bytes that do not describe a valid record
  WrongKind,        // a blob of another kind (update, snapshot, ...)
  OutOfBounds,      // a position beyond the container's length
  NotFound,         // no such container or element
  ShallowMismatch,  // history before a shallow start was asked for or given
  CounterOverflow,  // a peer's signed 32-bit counter would overflow
  Checksum,         // an update's checksum does not match its bytes
};

struct Error {
  ErrorCode code = ErrorCode::Malformed;
  std::uint32_t version = 0;    // NewerVersion: the version found
  std::uint32_t supported = 0;  // NewerVersion: the newest version read
  std::string display() const;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

struct Id {
  PeerId peer = 0;
  Counter counter = 0;
  friend auto operator<=>(const Id&, const Id&) = default;
};

// Half-open range [start, end) of one peer's counters.
struct IdSpan {
  PeerId peer = 0;
  Counter start = 0;
  Counter end = 0;
  friend bool operator==(const IdSpan&, const IdSpan&) = default;
};

// Per peer, the end counter (exclusive) of the operations known.
class VersionVector {
 public:
  Counter get(PeerId peer) const;
  void set(PeerId peer, Counter end);
  bool includes(Id id) const { return id.counter < get(id.peer); }
  bool includes_all(const VersionVector& other) const;
  const std::map<PeerId, Counter>& entries() const { return ends_; }
  // Entry count, then per entry the peer as an unsigned varint and the end
  // counter zigzag-mapped as a varint. {} is [0].
  Bytes encode() const;
  static Result<VersionVector> decode(std::span<const std::uint8_t> bytes);
  friend bool operator==(const VersionVector&, const VersionVector&) = default;

 private:
  std::map<PeerId, Counter> ends_;
};

// The latest operations a state reflects, sorted.
struct Frontiers {
  std::vector<Id> ids;
  Bytes encode() const;  // format version first
  static Result<Frontiers> decode(std::span<const std::uint8_t> bytes);
  friend bool operator==(const Frontiers&, const Frontiers&) = default;
};

enum class ContainerKind : std::uint8_t { Map = 0, List = 1, MovableList = 2, Text = 3 };

// Children nest at most this deep, so walks over a container's ancestors
// stay short whatever a peer sends.
inline constexpr std::size_t kMaxContainerDepth = 64;

// A container's identity: a root by name and kind, or a child by parent,
// key and kind, so replicas that create the same child concurrently share it.
// Copies share one text, so the operations of a container hold it once.
class ContainerId {
 public:
  ContainerId() = default;
  static ContainerId root(std::string_view name, ContainerKind kind);
  ContainerId child(std::string_view key, ContainerKind kind) const;
  // Whether this is parent's child at key (of its own kind).
  bool is_child_of(const ContainerId& parent, std::string_view key) const;
  static std::optional<ContainerId> parse(std::string_view repr);

  ContainerKind kind() const { return text_ ? text_->kind : ContainerKind::Map; }
  bool is_root() const;
  std::size_t depth() const;  // 1 for a root
  std::optional<ContainerId> parent() const;
  std::string key() const;  // the root's name or the child's key
  const std::string& repr() const;
  // An address the copies of one id share (none for a default id): equal
  // addresses are equal ids.
  const void* identity() const { return text_.get(); }
  friend bool operator==(const ContainerId& a, const ContainerId& b) {
    return a.text_ == b.text_ || a.repr() == b.repr();
  }
  friend std::strong_ordering operator<=>(const ContainerId& a, const ContainerId& b) {
    return a.repr() <=> b.repr();
  }

 private:
  struct Text {
    std::string repr;
    ContainerKind kind;  // the last component's
  };
  static ContainerId make(std::string repr, ContainerKind kind);
  std::shared_ptr<const Text> text_;
};

struct Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;
struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};
struct Binary {
  Bytes bytes;
  friend bool operator==(const Binary&, const Binary&) = default;
};

// A plain value, or (read back from a container) a child container.
struct Value {
  std::variant<Null, bool, std::int64_t, double, std::string, Binary, std::shared_ptr<ValueList>,
               std::shared_ptr<ValueMap>, ContainerId>
      data;

  Value() = default;
  Value(Null) {}
  Value(bool b) : data(b) {}
  Value(std::int64_t i) : data(i) {}
  Value(int i) : data(std::int64_t{i}) {}
  Value(double d) : data(d) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(Binary b) : data(std::move(b)) {}
  Value(ValueList l) : data(std::make_shared<ValueList>(std::move(l))) {}
  Value(ValueMap m) : data(std::make_shared<ValueMap>(std::move(m))) {}
  Value(ContainerId c) : data(std::move(c)) {}

  bool is_null() const { return std::holds_alternative<Null>(data); }
  const ContainerId* container() const { return std::get_if<ContainerId>(&data); }
  friend bool operator==(const Value& a, const Value& b);
};

std::string to_string(ContainerKind kind);
// Shortest JSON text of a plain value; binary is an array of byte numbers.
std::string value_json(const Value& value);

}  // namespace crdt
