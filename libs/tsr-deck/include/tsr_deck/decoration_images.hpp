// The pictures a slide's elements use as decoration (image fills, bullet
// pictures and the level markers' pictures) and its group containers' fill
// pictures, named so that they can be loaded with the pictures in the text
// before the slide is drawn. Read lazily, one element or group at a time;
// repeats are kept.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tsr_deck/steps.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck {

class DecorationImages {
 public:
  DecorationImages(const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide);

  class iterator {
   public:
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(const DecorationImages* owner);
    const std::string& operator*() const { return paths_[at_]; }
    const std::string* operator->() const { return &paths_[at_]; }
    iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return at_ >= paths_.size(); }

   private:
    void fill();
    const DecorationImages* owner_ = nullptr;
    std::size_t element_ = 0;
    // The slide's groups, listed once the elements are done.
    std::optional<std::vector<GroupEntry>> groups_;
    std::size_t group_ = 0;
    std::vector<std::string> paths_;  // of the last element read
    std::size_t at_ = 0;
  };

  iterator begin() const { return iterator(this); }
  std::default_sentinel_t end() const { return {}; }

 private:
  const tsr_model::props::Props* props_;
  const tsr_model::deck::Slide* slide_;
  std::string master_;
};

// The elements' pictures in slide order, then the fill pictures of the
// slide's group containers in the order the converter lists the groups.
DecorationImages decoration_images(const tsr_model::props::Props& props,
                                   const tsr_model::deck::Slide& slide);

}  // namespace tsr_deck
