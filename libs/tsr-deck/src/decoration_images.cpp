/*
 * Walks the picture paths a slide needs, lazily: first those of its elements in order, then those
 * of its groups. The iterator holds the paths of one element or group at a time, and stepping past
 * the last of them calls fill for the next batch. A path used twice is produced twice, as nothing
 * here removes duplicates.
 */
#include "tsr_deck/decoration_images.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "text.hpp"
#include "tsr_deck/container.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/list_bullets.hpp"
#include "tsr_model/themes/lookups.hpp"

namespace tsr_deck {

namespace {

constexpr std::array<std::string_view, 4> kMarkers = {"bullet-marker", "bullet-marker.1",
                                                      "bullet-marker.2", "bullet-marker.3"};

}  // namespace

// Only pointers to the properties and the slide are kept, so both must outlive this object, and it
// must outlive its iterators, which point back to it. The master is looked up once for all
// elements.
DecorationImages::DecorationImages(const tsr_model::props::Props& props,
                                   const tsr_model::deck::Slide& slide)
    : props_(&props), slide_(&slide), master_(tsr_model::themes::slide_master(props, slide)) {}

DecorationImages::iterator::iterator(const DecorationImages* owner) : owner_(owner) { fill(); }

DecorationImages::iterator& DecorationImages::iterator::operator++() {
  ++at_;
  if (at_ >= paths_.size()) fill();
  return *this;
}

// Elements and groups that yield nothing are skipped. If the list is still empty on return, the
// walk is over.
void DecorationImages::iterator::fill() {
  paths_.clear();
  at_ = 0;
  const auto& props = *owner_->props_;
  const auto& elements = owner_->slide_->elements;
  while (paths_.empty() && element_ < elements.size()) {
    // The index moves on before the element is read, so the next call resumes with the following
    // one.
    const auto& element = elements[element_++];
    const auto read = [&](std::string_view key) -> std::optional<std::string> {
      // A value set on the element itself wins over the one its master and kind supply.
      auto v = layout::ev(props, element.id, key);
      if (!v) v = look::element_value(props, owner_->master_, element.kind, key);
      return v ? std::optional(v->display()) : std::nullopt;
    };
    const auto produce = [&](const std::optional<std::string>& path) {
      if (!path) return;
      const auto t = text::trim(*path);
      if (t.empty() || t == "none") return;
      paths_.push_back(look::artwork_path(props, *path));
    };
    // "fill.kind" other than "image" hides the picture of an earlier fill.
    const auto kind = [&]() -> std::optional<std::string> {
      auto v = layout::ev(props, element.id, "fill.kind");
      if (!v) v = look::element_value(props, owner_->master_, element.kind, "fill.kind");
      const auto s = v ? v->as_str() : std::nullopt;
      return s ? std::optional(std::string(*s)) : std::nullopt;
    }();
    // An absent, empty or non-text kind still lets the picture through; only another named kind
    // suppresses it.
    if (!kind || kind->empty() || *kind == "image") produce(read("fill.image"));
    produce(read("bullet-image"));
    for (const auto key : kMarkers) {
      if (const auto value = read(key)) produce(tsr_model::list_bullets::image_path(*value));
    }
  }
  if (!paths_.empty()) return;
  // The groups are worked out only once the elements have run dry, then kept for later calls.
  if (!groups_) groups_ = slide_groups(props, *owner_->slide_);
  while (paths_.empty() && group_ < groups_->size()) {
    const auto box = container::read(props, (*groups_)[group_++].group, deck_model::Color::rgba(1.0F, 1.0F, 1.0F, 1.0F));
    if (!box) continue;
    if (auto path = box->image_path()) paths_.push_back(std::move(*path));
  }
}

DecorationImages decoration_images(const tsr_model::props::Props& props,
                                   const tsr_model::deck::Slide& slide) {
  return {props, slide};
}

}  // namespace tsr_deck
