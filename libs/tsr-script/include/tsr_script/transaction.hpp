// The transaction of one script call: the call's private, writable picture
// of the slides it may see, with its context (which script, which slide,
// the time, the event, state and parameters, the 3D scene). Writes become
// overlay operations held here; reads see the host's slide with the
// committed overlay and the call's own writes applied. A successful call is
// committed into the presentation overlay; a failed one is dropped, and its
// writes vanish with it. The document is never changed.
//
// Bounds: a slide holds at most 2000 script-owned layers and 4096 write
// operations (persistent and frame writes together), and a presentation
// spawns at most 256 meshes and lights; a write past a bound fails and
// changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/ids.hpp"
#include "rhai/value.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_script/api/scene.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/props.hpp"

namespace tsr_script::transaction {

using overlay::ElementPose;
using overlay::Op;
using overlay::OpList;
using overlay::OpValue;
using overlay::Paint;
using overlay::ScriptKey;
using overlay::Target;

inline constexpr std::size_t kMaxOwnedLayers = 2000;
inline constexpr std::size_t kMaxWrites = 4096;
inline constexpr std::uint64_t kMaxSpawns = 256;
inline constexpr std::size_t kMaxLogLines = 200;

// One slide as a call sees it.
struct SlideView {
  overlay::SlideOverlay overlay;  // the committed writes when the call began
  deck_model::Slide base;         // converted and posed, without script writes
  std::string title;
  tsr_deck::SlideMap map;
  OpList persistent;  // this call's writes that outlive its frame state
  OpList frame_ops;   // this call's frame writes
  std::uint64_t id = 0;
  std::uint64_t index = 0;
  std::map<std::uint64_t, std::string> kinds;  // element id to its kind name

  SlideView(std::uint64_t slide_id, std::uint64_t slide_index, std::string slide_title,
            deck_model::Slide slide, tsr_deck::SlideMap slide_map, overlay::SlideOverlay committed);

  // The committed persistent writes, `persistent`, the committed frame
  // lists in key order, then `frame_ops`.
  overlay::Lists lists() const;
  // `base` with every write of the view drawn at `now`; built on first use
  // and kept until the next write.
  const deck_model::Slide& shown(double now) const;
  void forget_shown() const { cache_.reset(); }
  bool has_shown() const { return cache_.has_value(); }

 private:
  mutable std::optional<deck_model::Slide> cache_;
};

// A document picture as `add_image` finds it by name: the record the
// converter's picture lookup gives, so the host's table goes in unchanged.
using ImageInfo = tsr_deck::ImageInfo;
using Pictures = std::map<std::string, ImageInfo>;

// The deck as scripts see it, filled by the host.
struct DeckInfo {
  std::string theme;
  std::vector<std::string> slides;  // titles in deck order
  // By stored name and by unique file name.
  std::shared_ptr<const Pictures> images;
  std::uint64_t slide_count = 0;
  std::pair<float, float> size{1920.0F, 1080.0F};
};

// What a call asks of the presentation: 0 next, 1 previous, 2 go to `index`.
struct Navigation {
  std::uint8_t kind = 0;
  std::uint64_t index = 0;
  friend bool operator==(const Navigation&, const Navigation&) = default;
};

using Result = std::expected<void, std::string>;

class Transaction {
 public:
  ScriptKey key;
  bool frame = false;
  std::uint64_t slide = 0;
  std::optional<std::uint64_t> element;                     // the element the script is attached to
  std::optional<std::uint64_t> target;                      // the element the event is about
  std::optional<std::uint64_t> previous_slide, next_slide;  // ids of the neighbours' views
  std::vector<SlideView> views;
  DeckInfo deck;
  double now = 0;
  float time = 0;
  float dt = 0;
  rhai::Map event;
  rhai::Map state;
  rhai::Dynamic params;
  api::scene::SceneSnapshot scene;
  std::vector<api::scene::SceneOp> scene_ops;
  std::vector<std::string> log_lines;
  std::optional<Navigation> navigation;
  bool stopped = false;
  std::uint64_t counter = 0;
  std::uint64_t random_state = 0;
  std::uint64_t spawns = 0;
  props::DocProps props;  // null: no document to fall back to

  Transaction(ScriptKey script, bool frame_call, std::uint64_t slide_id,
              std::vector<SlideView> slide_views);

  // The low 64 bits of the stable id of "tsr-script-random:{key}:{n}".
  static std::uint64_t seed(const ScriptKey& key, std::uint32_t n);
  // Moves the call's writes into the overlay and drops slide overlays that
  // became empty.
  void commit(overlay::Overlay& overlay);

  // The one entry of every overlay write.
  static Result write(std::vector<SlideView>& views, std::uint64_t slide, bool to_frame, Op op);
  Result push(std::uint64_t slide_id, Op op) {
    return write(views, slide_id, frame, std::move(op));
  }
  Result push_persistent(std::uint64_t slide_id, Op op) {
    return write(views, slide_id, false, std::move(op));
  }
  std::expected<std::uint64_t, std::string> add_element(std::uint64_t slide_id,
                                                        deck_model::Transform2d frame_box,
                                                        std::vector<deck_model::Layer> layers,
                                                        std::optional<deck_model::LayerId> anchor);
  std::expected<std::uint64_t, std::string> clone_element(std::uint64_t slide_id,
                                                          std::uint64_t element_id);
  Result set_prop(std::uint64_t slide_id, std::optional<std::uint64_t> element_id,
                  std::string_view key_text, OpValue value);
  void scene_write(api::scene::SceneOp op);
  void navigate(std::uint8_t kind, std::uint64_t index) { navigation = Navigation{kind, index}; }
  void log(std::string line);

  std::expected<std::uint64_t, std::string> alloc_spawn_id();
  deck_model::EffectId alloc_effect_id();
  static deck_model::LayerId layer_id(std::uint64_t element_id, std::uint64_t k);
  // In [0, 1), one SplitMix64 step.
  float random();

  // Reads; a slide without a view reads as empty, false or none.
  SlideView* view_mut(std::uint64_t slide_id);
  const SlideView* view(std::uint64_t slide_id) const;
  const deck_model::Slide* shown(std::uint64_t slide_id) const;
  std::optional<deck_model::Layer> layer(std::uint64_t slide_id, deck_model::LayerId id) const;
  std::vector<std::uint64_t> elements(std::uint64_t slide_id) const;
  bool has_element(std::uint64_t slide_id, std::uint64_t element_id) const;
  bool is_owned(std::uint64_t slide_id, std::uint64_t element_id) const;
  std::size_t parts_of(std::uint64_t slide_id, std::uint64_t element_id) const;
  std::vector<deck_model::LayerId> layers_of(std::uint64_t slide_id, const Target& t) const;
  std::optional<ElementPose> element_pose(std::uint64_t slide_id, const Target& t) const;
  bool visible(std::uint64_t slide_id, const Target& t) const;
  bool visible_now(std::uint64_t slide_id, const Target& t) const;
  std::optional<std::size_t> z_of(std::uint64_t slide_id, std::uint64_t element_id) const;
  std::optional<std::string> kind_of(std::uint64_t slide_id, std::uint64_t element_id) const;
  std::optional<std::string> text_of(std::uint64_t slide_id, const Target& t) const;
  std::optional<deck_model::Color> color_of(std::uint64_t slide_id, const Target& t,
                                            Paint paint) const;
  std::optional<std::uint64_t> find(std::uint64_t slide_id, std::string_view needle) const;
  std::optional<tsr_model::props::PropValue> prop(std::uint64_t slide_id,
                                                  std::optional<std::uint64_t> element_id,
                                                  std::string_view key_text) const;
  std::vector<std::pair<std::uint64_t, const Op*>> written() const;
};

// "solid", "gradient", "image", "text", "shape", "group", "source",
// "adjustment", "procedural".
std::string_view layer_kind(const deck_model::LayerKind& kind);

}  // namespace tsr_script::transaction
