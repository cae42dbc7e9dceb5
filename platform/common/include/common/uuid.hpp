// UUIDs: random (version 4) generation from the kernel's getrandom, parsing of
// the standard textual forms, and the canonical form ids are stored in
// (lower-case, hyphenated, 36 characters).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  // A fresh random version-4, variant-1 UUID. getrandom is retried on
  // interruption; should the kernel refuse it, /dev/urandom is read instead.
  static Uuid new_v4();
  // Hyphenated ("67e55044-10b1-426f-9247-bb680e5fe0c8"), braced ("{...}"),
  // URN ("urn:uuid:...") or simple (32 hex digits); hex digits in either case.
  static std::optional<Uuid> parse(std::string_view text);
  // True only for the lower-case hyphenated form.
  static bool is_canonical(std::string_view text);

  std::string to_string() const;  // canonical form
  std::uint8_t version() const { return bytes[6] >> 4; }
  bool is_nil() const;
  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace common
