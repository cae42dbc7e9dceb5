// Property access from scripts: which keys a slide or an element has (the
// inspector's keys) and what an author is told when a key is wrong; property
// values to script values and back; script-written values as stored
// property values; the overrides the overlay holds for a slide and how they
// go into a copy of the document's properties before a slide is converted
// again; and the keys that act only between slides, which scripts may not
// set.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rhai/value.hpp"
#include "tsr_model/props/value.hpp"
#include "tsr_script/overlay.hpp"

namespace tsr_model::props {
class Props;
}

namespace tsr_script::props {

using tsr_model::props::PropValue;

// The document properties that script reads fall back to.
using DocProps = std::shared_ptr<const tsr_model::props::Props>;

bool known_key(bool is_element, std::string_view key);
// None for a known key, else the sentence for the author, with the closest
// key offered when one is at most two edits away.
std::optional<std::string> check_key(bool is_element, std::string_view key);

rhai::Dynamic to_dynamic(const PropValue& value);
// `type_name` names a host value in the error; the built-in kinds name
// themselves.
std::expected<overlay::OpValue, std::string> from_dynamic(const rhai::Dynamic& value,
                                                          std::string_view key,
                                                          std::string_view type_name = {});
PropValue to_prop(const overlay::OpValue& value);

// The newest property write of that element (none: the slide) and key.
std::optional<PropValue> written(const overlay::Lists& lists, std::optional<std::uint64_t> element,
                                 std::string_view key);
overlay::PropOverrides overrides(const overlay::Lists& lists);
// Each override set on the element, or on the slide when it has none.
void apply(tsr_model::props::Props& props, std::uint64_t slide,
           const overlay::PropOverrides& overrides);

// "skip", "flat", "auto-advance" and "transition", with their sub-keys.
bool between_slides(std::string_view key);

// The option keys of the catalog: the "slide" scope's, or every other
// scope's for an element, each once, in catalog order.
const std::vector<std::string>& scopes(bool is_element);
const std::vector<std::string_view>& renderer_options();

}  // namespace tsr_script::props
