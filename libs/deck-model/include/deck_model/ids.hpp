// Identifiers of the render model. Every object other objects point to
// carries a 128-bit UUID value; the eight kinds share one implementation and
// differ only in type, so a layer's id cannot be passed where a slide's is
// expected. Ids made by the deck converter come from `hash::stable_id` of a
// descriptive key so they survive re-conversion; others are random.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace deck_model {

__extension__ typedef unsigned __int128 u128;

class JsonWriter;

namespace detail {

// 16 bytes, read big-endian as the id's number.
struct UuidBytes {
  std::array<std::uint8_t, 16> bytes{};

  static UuidBytes random_v4();
  static UuidBytes from_u128(u128 n);
  u128 as_u128() const;
  // 8-4-4-4-12 lower-case hexadecimal.
  std::string display() const;
  void write_json(JsonWriter& w) const;

  friend auto operator<=>(const UuidBytes&, const UuidBytes&) = default;
};

}  // namespace detail

template <class Tag>
class Id {
 public:
  constexpr Id() = default;

  // A random version-4 UUID.
  static Id new_() { return Id(detail::UuidBytes::random_v4()); }
  // The bytes of n in big-endian order; no version or variant bits are set.
  static Id from_u128(u128 n) { return Id(detail::UuidBytes::from_u128(n)); }
  u128 as_u128() const { return value_.as_u128(); }
  const std::array<std::uint8_t, 16>& bytes() const { return value_.bytes; }

  std::string display() const { return value_.display(); }
  // The type's name and the display text: "SlideId(…)".
  std::string debug() const { return std::string(Tag::name) + "(" + display() + ")"; }
  void write_json(JsonWriter& w) const { value_.write_json(w); }

  friend auto operator<=>(const Id&, const Id&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Id& id) { return out << id.debug(); }

 private:
  explicit Id(detail::UuidBytes v) : value_(v) {}
  detail::UuidBytes value_;
};

#define DECK_MODEL_ID(type)                         \
  struct type##Tag {                                \
    static constexpr std::string_view name = #type; \
  };                                                \
  using type = Id<type##Tag>;

DECK_MODEL_ID(SlideId)
DECK_MODEL_ID(LayerId)
DECK_MODEL_ID(CameraId)
DECK_MODEL_ID(CueId)
DECK_MODEL_ID(ObjectId)
DECK_MODEL_ID(LightId)
DECK_MODEL_ID(EffectId)
DECK_MODEL_ID(AssetId)

#undef DECK_MODEL_ID

}  // namespace deck_model

// Ids key hash maps across the tree (layers by id, assets by id).
template <class Tag>
struct std::hash<deck_model::Id<Tag>> {
  std::size_t operator()(const deck_model::Id<Tag>& id) const noexcept {
    std::uint64_t hi = 0, lo = 0;
    std::memcpy(&hi, id.bytes().data(), 8);
    std::memcpy(&lo, id.bytes().data() + 8, 8);
    return static_cast<std::size_t>(hi ^ (lo * 0x9e3779b97f4a7c15ULL));
  }
};
