// The current slide's build steps laid out on the dock's frame axis as
// clicks: each starts where the previous one ended plus a two-second pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tsr_model/anim/build.hpp"

namespace tsr_document_session {
struct SessionState;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::keyframes::dock::clips {

struct Click {
  std::string label;  // "Click {n} · {first two element names}"
  std::size_t index = 0;
  std::uint32_t start = 0;
  std::uint32_t frames = 0;
  friend bool operator==(const Click&, const Click&) = default;
};

// The current slide's clicks; empty without a current slide.
std::vector<Click> schedule(const state::Studio& studio);
std::vector<Click> scheduled_clicks(const tsr_document_session::SessionState& session,
                                    std::span<const tsr_model::anim::Step> steps,
                                    const std::function<std::size_t(std::uint64_t)>& parts);
// The first matching count, else 1.
std::size_t parts_of(std::span<const std::pair<std::uint64_t, std::size_t>> parts,
                     std::uint64_t element);

}  // namespace tessarine::keyframes::dock::clips
