// The message for an errno value.
#pragma once

#include <string>
#include <system_error>

namespace tessarine::document::storage::detail {

inline std::string errno_text(int code) {
  return std::error_code(code, std::generic_category()).message();
}

}  // namespace tessarine::document::storage::detail
