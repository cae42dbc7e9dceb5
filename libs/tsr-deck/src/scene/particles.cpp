/*
 * Builds a particle emitter from script options and works out the starting state of single
 * particles. from_rhai refuses unknown keys before it looks at a value, then reads the options in
 * a fixed order, stops at the first error, and finally limits the numbers and tests them. particle
 * keeps no generator between calls: each draw is asked for by the emitter's name, the particle's
 * index and a fixed draw number.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "common/quote.hpp"
#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/scene_particles.hpp"

namespace tsr_deck::scene::particles {
namespace {

// Both spellings of the centre are listed. A new option has to be added here as well as read
// below, or from_rhai refuses it.
constexpr std::array<std::string_view, 13> kOptions = {
    "count",    "centre", "center", "extent",   "velocity", "spread",  "gravity",
    "lifetime", "size",   "colors", "emissive", "fade",     "additive"};

// Returns null for a missing key. Otherwise the pointer leads into the map and is valid only as
// long as that entry.
const rhai::Dynamic* find(const rhai::Map& map, std::string_view key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

bool finite(deck_model::Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::expected<Emitter, std::string> Emitter::from_rhai(std::string name, const rhai::Map& options) {
  // Checking the keys first means a misspelt option is reported even when another value is wrong
  // too. The message lists the accepted names.
  for (const auto& [key, value] : options) {
    if (std::ranges::find(kOptions, std::string_view(key)) == kOptions.end()) {
      std::string list;
      for (const auto k : kOptions) list += (list.empty() ? "" : ", ") + std::string(k);
      return std::unexpected("particles: unknown option " + common::debug_quoted(key) + " (" +
                             list + ")");
    }
  }
  Emitter e;
  e.name = std::move(name);
  // A missing key succeeds and leaves out untouched, which is how defaults survive. The vector and
  // flag readers below follow the same rule.
  const auto number = [&](std::string_view key, float& out) -> std::expected<void, std::string> {
    const auto* v = find(options, key);
    if (!v) return {};
    const auto n = layout_script::number_of(*v);
    if (!n) return std::unexpected("particles: " + std::string(key) + " must be a number");
    out = *n;
    return {};
  };
  const auto vector = [&](std::string_view key,
                          deck_model::Vec3& out) -> std::expected<void, std::string> {
    const auto* v = find(options, key);
    if (!v) return {};
    const auto n = layout_script::vec3_of(*v);
    if (!n) return std::unexpected("particles: " + std::string(key) + " must be [x, y, z]");
    out = *n;
    return {};
  };
  const auto flag = [&](std::string_view key, bool& out) -> std::expected<void, std::string> {
    const auto* v = find(options, key);
    if (!v) return {};
    if (!v->is_bool())
      return std::unexpected("particles: " + std::string(key) + " must be true or false");
    out = v->as_bool();
    return {};
  };
  float count = 500.0F;
  // Both spellings are read, so a malformed one is an error even when the other is the one used.
  // If both are given, centre wins.
  deck_model::Vec3 centre, center;
  std::expected<void, std::string> step;
  if (!(step = number("count", count))) return std::unexpected(step.error());
  if (!(step = vector("centre", centre))) return std::unexpected(step.error());
  if (!(step = vector("center", center))) return std::unexpected(step.error());
  if (!(step = vector("extent", e.extent))) return std::unexpected(step.error());
  if (!(step = vector("velocity", e.velocity))) return std::unexpected(step.error());
  if (!(step = number("spread", e.spread))) return std::unexpected(step.error());
  if (!(step = vector("gravity", e.gravity))) return std::unexpected(step.error());
  if (!(step = number("lifetime", e.lifetime))) return std::unexpected(step.error());
  if (!(step = number("size", e.size))) return std::unexpected(step.error());
  if (const auto* colors = find(options, "colors")) {
    const std::string message = "particles: colors must be a list of \"#rrggbb\"";
    if (!colors->is_array()) return std::unexpected(message);
    // Each colour is added in list order, and one bad entry fails the whole call. An empty list is
    // accepted and adds nothing.
    for (const auto& c : std::as_const(*colors).array()) {
      const auto parsed = layout_script::color_of(c);
      if (!parsed) return std::unexpected(message);
      e.colors.push_back(*parsed);
    }
  }
  if (!(step = number("emissive", e.emissive))) return std::unexpected(step.error());
  if (!(step = flag("fade", e.fade))) return std::unexpected(step.error());
  if (!(step = flag("additive", e.additive))) return std::unexpected(step.error());

  e.centre = find(options, "centre")   ? centre
             : find(options, "center") ? center
                                       : deck_model::Vec3{};
  // fmin and fmax pass a NaN count to the bound; the finiteness check below
  // does not see the count, so a NaN count becomes 1.
  const float rounded = std::round(count);
  // The limits must come before the cast, since converting a float outside the range of the
  // integer type is undefined. A count of 2.5 becomes 3, 0 becomes 1 and 50000 becomes 20000.
  e.count = static_cast<std::uint32_t>(std::fmin(std::fmax(rounded, 1.0F), 20000.0F));
  // Offsets spread to both sides of the centre, so the sign of an extent carries no meaning and is
  // dropped.
  e.extent = {std::fabs(e.extent.x), std::fabs(e.extent.y), std::fabs(e.extent.z)};
  if (e.spread < 0.0F) e.spread = 0.0F;
  // NaN turns into 0.05 and infinity into 600, so lifetime needs no place in the finiteness test
  // below.
  e.lifetime = std::fmin(std::fmax(e.lifetime, 0.05F), 600.0F);
  if (e.size < 0.0001F) e.size = 0.0001F;
  if (e.emissive < 0.0F) e.emissive = 0.0F;
  // Comparisons with NaN are false, so a NaN spread or size slips through the lower limits above
  // and is caught only here.
  if (!finite(e.centre) || !finite(e.extent) || !finite(e.velocity) || !finite(e.gravity) ||
      !std::isfinite(e.spread) || !std::isfinite(e.size)) {
    return std::unexpected("particles: every number must be finite");
  }
  return e;
}

Particle Emitter::particle(std::uint32_t i) const {
  // Each quantity has its own draw number: 0 to 2 for the offset, 3 for the direction, 5 for the
  // speed and 6 for the phase. Reusing one would tie two quantities together, and renumbering
  // would change how existing emitters look.
  const auto r = [&](std::uint32_t k) { return rand(name, i, k); };
  // 2 * r - 1 maps a draw from 0 to 1 onto -1 to 1: a draw of 0.25 with an extent of 4 gives -2.
  // The extent is thus half the size of the box.
  const deck_model::Vec3 offset{extent.x * (2.0F * r(0) - 1.0F), extent.y * (2.0F * r(1) - 1.0F),
                                extent.z * (2.0F * r(2) - 1.0F)};
  Particle p;
  // The rotation turns the box of starting points only; velocity is used as given.
  p.position = centre + rotation.rotate(offset);
  p.velocity = velocity + direction(name, i, 3) * (spread * r(5));
  p.phase = r(6);
  return p;
}

}  // namespace tsr_deck::scene::particles
