#pragma once
// The vector rasterizer and its raster cache: every text and shape layer of
// a composited slide is drawn from a raster, cached by content and scale so
// an unchanged layer costs one hash and one lookup a frame. Rasters are
// drawn on the CPU; the compositor takes them through `RasterSink`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "deck_model/ids.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/raster_size.hpp"
#include "deck_text/scene.hpp"

namespace deck_model {
struct Layer;
struct Slide;
}  // namespace deck_model

namespace deck_text {
namespace extrude {
class MeshSink;
}


// One drawn raster; copies share the pixels and keep the id.
struct Raster {
  RasterRect rect;  // layer space covered, margin included
  uint64_t id = 0;
  std::shared_ptr<const Pixels> pixels;  // straight-alpha RGBA8
  uint32_t width = 0, height = 0;
};

struct Entry {
  uint64_t last_used = 0;
  Raster raster;
};

struct Slot {
  uint64_t geometry_hash = 0;
  uint64_t content_key = 0;
  Raster raster;
};

// What the compositor implements to receive rasters.
class RasterSink {
 public:
  virtual ~RasterSink() = default;
  // The generation held for that slide layer, if any.
  virtual std::optional<uint64_t> slide_external_generation(deck_model::SlideId slide,
                                                            deck_model::LayerId layer) const = 0;
  virtual void set_slide_external(deck_model::SlideId slide, deck_model::LayerId layer, const Raster& raster,
                                  uint64_t generation, RasterRect rect) = 0;
  // The mesh cache of extruded layers; none when the sink keeps no meshes.
  virtual extrude::MeshSink* mesh_sink() { return nullptr; }
};

inline constexpr uint64_t kCachePixels = 64'000'000;
inline constexpr uint64_t kRenderOverhead = 400'000;
inline constexpr uint64_t kPlayerRenderBudget = 1'500'000;

class VectorRasterizer {
 public:
  explicit VectorRasterizer(Fonts fonts);
  VectorRasterizer(VectorRasterizer&&) noexcept;
  VectorRasterizer& operator=(VectorRasterizer&&) noexcept;
  ~VectorRasterizer();

  void begin_frame();
  // The raster of one layer at `scale` pixels per layer unit; none for layers
  // other than text and shape, and for a raster that could not be drawn.
  std::optional<Raster> raster(deck_model::SlideId slide, const deck_model::Layer& layer, float scale);
  // Distinct rasters held by entries and slots, and their bytes.
  std::pair<uint32_t, uint64_t> held() const;
  void retain(const std::function<bool(deck_model::SlideId)>& keep);
  void replace_fonts(Fonts fonts);

  std::optional<uint64_t> render_budget;
  // Pixels the cache keeps before `begin_frame` trims it.
  uint64_t cache_limit = kCachePixels;
  uint64_t frame = 0;
  uint64_t font_generation = 0;
  uint64_t pixels_rendered = 0;
  uint32_t rasters_rendered = 0;
  uint32_t cache_hits = 0;
  uint32_t stale_reuses = 0;
  uint64_t render_cost = 0;

  const Fonts& fonts() const { return fonts_; }
  Fonts& fonts() { return fonts_; }
  const std::unordered_map<uint64_t, Entry>& entries() const { return entries_; }
  // Each distinct warning once, in the order first met.
  const std::vector<std::string>& warnings() const { return warnings_; }

 private:
  struct SlotKeyHash {
    size_t operator()(const std::pair<deck_model::SlideId, deck_model::LayerId>& k) const;
  };
  void warn(std::string message);

  Fonts fonts_;
  Scene scene_;
  std::unique_ptr<SceneRenderer> renderer_;
  std::unordered_map<uint64_t, Entry> entries_;
  // Raised by every change of the entries or slots: `held` counts again
  // only after one, since it is read every frame.
  uint64_t edits_ = 0;
  mutable std::optional<std::pair<uint64_t, std::pair<uint32_t, uint64_t>>> held_;
  std::unordered_map<std::pair<deck_model::SlideId, deck_model::LayerId>, Slot, SlotKeyHash> slots_;
  uint64_t next_raster_id_ = 0;
  std::vector<std::string> warnings_;
};

// Hands the slide's text and shape rasters to the sink, once per composited
// slide and frame; true when none of them was a stale reuse.
bool feed_slide(VectorRasterizer& rasterizer, RasterSink& sink, const deck_model::Slide& slide, float density);

}  // namespace deck_text
