// Structured values: properties that keep a list or a tuple in one text
// (padding, a chart's highlighted items and value columns, a dash pattern,
// font features, reflection light panels), edited through part keys such as
// "padding.top". The readers turn the stored text into one form value per
// part, the editors write the whole text back; part keys are never stored.
// The row builders make each family's pair of rows: the part control, then
// the advanced text row over the same stored text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_design/form/spec.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_document_session {
struct SessionState;
}

namespace tsr_inspector_ui::structured {

namespace spec = tsr_design::form::spec;
using tsr_document_session::SessionState;
using tsr_model::props::PropValue;

// The base key (static) and the part of a structured key.
std::optional<std::pair<std::string_view, std::string_view>> field(std::string_view key);
std::optional<spec::Shown> shown(const SessionState& state, std::uint64_t id, std::string_view key);
// True when the key is structured, whether or not anything was written.
bool edit(SessionState& state, std::uint64_t id, std::string_view key, std::optional<PropValue> value);
// The effective style value of the key as display text.
std::optional<std::string> raw(const SessionState& state, std::uint64_t id, std::string_view key);
// Whether a text stored under the key can be shown as parts; "gr" selects
// the four-sided padding.
bool representable(std::string_view scope_prefix, std::string_view key, std::string_view text);

// ------------------------------------------------------------ padding

std::optional<std::size_t> side_index(std::string_view part, std::size_t sides);
std::optional<std::pair<std::vector<double>, bool>> parse_padding(std::string_view text, std::size_t sides);
std::string compose_padding(const std::vector<double>& values, bool linked);
std::vector<double> padding_default(const SessionState& state, std::uint64_t id, std::size_t sides);

// ------------------------------------------------------------ dashes

// "solid", "dashed", "dotted", "dash-dot", "long-dash" or "custom".
std::string_view dash_preset(std::optional<std::string_view> text);

// ------------------------------------------------------------ font features

struct Feature {
  std::string tag;   // four bytes
  std::string text;  // the item as written, trimmed
  std::uint32_t value = 1;
  friend bool operator==(const Feature&, const Feature&) = default;
};
std::optional<std::vector<Feature>> parse_features(std::string_view text);
std::optional<std::string> compose_features(const std::vector<Feature>& features, std::string_view tag,
                                            std::uint32_t value, bool on);
void features_edit(SessionState& state, std::uint64_t id, std::string_view part, const PropValue& value);

// ------------------------------------------------------------ item lists

std::vector<std::string> parse_list(std::string_view text);
std::optional<std::string> edit_list(std::string_view current, std::string_view part, std::string_view value);

// "#RRGGBB", alpha dropped.
std::string hex(const std::array<float, 4>& channels);

// ------------------------------------------------------------ light panels

using Panel = std::vector<std::string>;  // seven tokens
// (panel index, field index); no field for "summary".
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> panel_part(std::string_view part);
// The group's panels and whether they are its own; none when its own text
// is not valid.
std::optional<std::pair<std::vector<Panel>, bool>> group_panels(const SessionState& state, std::uint64_t group);
std::vector<Panel> parse_panels(std::string_view text);
std::string compose_panels(const std::vector<Panel>& panels);
void panels_edit(SessionState& state, std::uint64_t group, std::string_view part, const PropValue& value);
std::optional<spec::Shown> panel_shown(const SessionState& state, std::uint64_t group, std::string_view part);

// ------------------------------------------------------------ rows

using RowPair = std::array<spec::RowSpec, 2>;
// Four sides in the group scope, two in any other.
RowPair padding_rows(bindings::Scope scope, std::string_view help);
RowPair panel_rows(const SessionState& state, std::uint64_t group);
RowPair feature_rows();
RowPair dash_rows();
// `key` is "values" or "highlight".
RowPair chart_list_rows(const SessionState& state, std::uint64_t id, std::string_view key);

}  // namespace tsr_inspector_ui::structured
