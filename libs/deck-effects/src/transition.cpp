#include "deck_effects/transition.hpp"

namespace deck_effects::transition {
namespace {

constexpr std::string_view prefix = "transition:";

constexpr TransitionInfo rows[] = {
    {"fade", "Fade", 0},          {"push", "Push", 1},           {"cover", "Cover", 2},
    {"reveal", "Reveal", 3},      {"wipe", "Wipe", 4},           {"zoom", "Zoom", 5},
    {"cube", "Cube", 6},          {"flip", "Flip", 7},           {"swap", "Swap", 8},
    {"back", "Fall Back", 9},     {"pinned", "Pinned Swing", 10}, {"fall", "Fall", 11},
    {"slices", "Slices", 12},     {"page-curl", "Page Curl", 13}, {"blinds", "Blinds", 14},
    {"clock", "Clock Wipe", 15},  {"circles", "Circles", 16},    {"diamond", "Diamond", 17},
    {"shockwave", "Shockwave", 18}, {"film-burn", "Film Burn", 19}, {"glitch", "Glitch", 20},
    {"shatter", "Shatter", 21},   {"drip", "Drip", 22},          {"dissolve", "Dissolve", 23},
};

}  // namespace

std::span<const TransitionInfo> table() { return rows; }

const TransitionInfo* find(std::string_view name) {
  for (const TransitionInfo& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

const TransitionInfo* from_effect(std::string_view effect_id) {
  if (!effect_id.starts_with(prefix)) return nullptr;
  return find(effect_id.substr(prefix.size()));
}

std::string effect_name(std::string_view name) { return std::string(prefix) + std::string(name); }

}  // namespace deck_effects::transition
