// The rows of the built-in theme aliases table, kept in a file of their own.
#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace tsr_model::import::options::detail {

// (key without "theme.", type name), in table order.
std::span<const std::pair<std::string_view, std::string_view>> theme_key_rows();

}  // namespace tsr_model::import::options::detail
