// The error every JSON reading step returns: a message in the reader's
// standard wording and, when the text is known, where reading stopped.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "json_text/value.hpp"

namespace json_text {

struct Error {
  std::string message;               // "missing field `id`"
  std::optional<Position> position;  // none when reading an already parsed value
  // False while the position is provisional: some errors (a unit variant
  // where data was wanted, an untagged enum that matched nothing, a format's
  // own message) are placed by the record or list around them, which moves
  // the position past what follows the value, as a streaming reader would.
  // An error still unsettled at the top level has no position.
  bool settled = true;

  // The message followed by " at line L column C" when there is a position.
  std::string display() const;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace json_text
