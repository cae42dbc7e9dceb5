// Reading and writing the mark items of a code element's "code-marks"
// collection, and the range of walkthrough states a mark shows in.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <optional>
#include <string_view>

#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::walkthrough {

// None when the item has no readable "kind": such an item is not a mark.
std::optional<Mark> read_mark(const props::Props& store, std::uint64_t element, std::uint64_t mark);
// Appends a new mark item, storing only what differs from the kind's
// defaults; the mark's own `element` and `id` are not used.
std::expected<std::uint64_t, std::string> write_mark(props::Props& store, std::uint64_t element, const Mark& mark);
// A mark with the defaults of its kind.
Mark mark_with_defaults(MarkKind kind, std::optional<Anchor> at, std::optional<std::uint64_t> from, std::string text);
std::expected<std::uint64_t, std::string> add_mark(props::Props& store, std::uint64_t element, MarkKind kind,
                                                   Anchor at, std::optional<std::uint64_t> from, std::string text);
void set_mark_anchor(props::Props& store, std::uint64_t element, std::uint64_t mark, std::string_view prefix,
                     const Anchor& anchor);
// Stores the states first..last; past the last step means to the end.
void set_mark_states(props::Props& store, const Walkthrough& walkthrough, std::uint64_t mark, std::uint64_t first,
                     std::uint64_t last);

}  // namespace tsr_model::walkthrough
