#pragma once
#include "rhai/rhai.hpp"

namespace rhai {
void register_stdlib(Engine& e);
void register_core_lib(Engine& e);
void register_string_lib(Engine& e);
void register_array_lib(Engine& e);
void register_map_blob_lib(Engine& e);
void register_json_lib(Engine& e);
// Index helpers shared by the packages: a negative position counts from the end.
std::size_t clamp_start(INT start, std::size_t len);
}  // namespace rhai
