// Resource kinds under window switching. Every resource of the one world is
// application-wide, split per document session, owned by the window in front
// (swapped, windows/state.hpp), transient (ended at rest) or derived from the
// active document and window. The table classifies the program's own
// resources by their registered type names; `problems` is the consistency
// check the scripted runner reports.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"

namespace tessarine::windows::kinds {

enum class ResourceKind : std::uint8_t { App, Split, Window, Transient, Derived };

struct Row {
  std::string_view name;
  ResourceKind kind;
  std::string_view reason;
};

extern const std::span<const Row> TABLE;

// The row's kind; none for an unclassified name of the program's own
// namespaces ("tessarine::", "tsr_", "deck_"); `App` for any other name.
std::optional<ResourceKind> kind_of(std::string_view name);

// The problem lines (0 to 3) for a world's resources and registry.
std::vector<std::string> problems(const ecs::World& world);
// The same over given names (sorted or not) and registered window-scoped names.
std::vector<std::string> problems(std::vector<std::string_view> resources,
                                  const std::optional<std::vector<std::string_view>>& registered);

}  // namespace tessarine::windows::kinds
