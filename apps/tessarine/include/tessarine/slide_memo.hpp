// A value worked out from one slide of a document and its property store,
// kept until that slide or the store changes. Callers ask for every slide
// whenever the document moves, so a keystroke works out the edited slide's
// value again, not the deck's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "tessarine/state.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine {

template <class T>
class SlideMemo {
 public:
  // The kept value of `slide` in `studio`'s document, or `make()` kept.
  template <class Make>
  const T& get(const state::Studio& studio, const tsr_model::deck::Slide& slide, Make&& make) {
    const std::pair key{studio->id.value, slide.key};
    const std::uint64_t revision = studio->props.revision();
    if (const auto it = kept_.find(key);
        it != kept_.end() && it->second.props_revision == revision && it->second.slide == slide)
      return it->second.value;
    // Closed documents' values go together once there are many.
    if (kept_.size() > kMaxKept) kept_.clear();
    return kept_.insert_or_assign(key, Kept{revision, slide, make()}).first->second.value;
  }

 private:
  static constexpr std::size_t kMaxKept = std::size_t{1} << 16;
  struct Kept {
    std::uint64_t props_revision = 0;
    tsr_model::deck::Slide slide;
    T value;
  };
  std::map<std::pair<std::uint64_t, std::uint64_t>, Kept> kept_;
};

}  // namespace tessarine
