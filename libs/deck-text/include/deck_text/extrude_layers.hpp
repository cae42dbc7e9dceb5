// Extruded layer meshes: a slide layer that carries an extrusion (a solid
// card, an image or video card, a text block or a vector shape) as a solid
// of coloured vertices with per-letter centres for letter motion, and the
// slide feed that keeps the compositor's mesh cache in step with a slide.
// A layer mesh lives in the layer's box: x right, y down in layer units, z
// towards the viewer, the front face at z = +depth / 2 before any offset.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "deck_model/ids.hpp"
#include "deck_text/extrude.hpp"

namespace deck_model {
struct Layer;
struct Slide;
struct Extrusion;
struct Color;
struct Vec2;
}  // namespace deck_model

namespace deck_text::extrude {

// Fifteen floats, the compositor's vertex layout.
struct Vertex {
  std::array<float, 3> position{};
  std::array<float, 3> normal{};
  std::array<float, 4> color{};                          // linear light, premultiplied
  float front = 0.0F;                                    // 1 on front-cap vertices
  std::array<float, 4> letter{0.0F, 0.0F, 0.0F, -1.0F};  // centre and index; -1: no letter
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  std::uint32_t letters = 0;
  float letter_radius = 0.0F;
};

// The accumulator of one layer's mesh.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // A y-down path: flattened with the builder's tolerance, then `add`.
  void path(const geometry::BezPath& path, const deck_model::Color& color, float depth, float bevel,
            float z_offset);
  // Y-up contours of one glyph or path.
  void add(const std::vector<Contour>& contours, const deck_model::Color& color, float depth,
           float bevel, float z_offset);
  // Stamps the letter data on the vertices from `first` to the end.
  void finish_letter(std::size_t first);
  std::size_t vertex_count() const { return mesh_.vertices.size(); }
  MeshData take() { return std::move(mesh_); }

 private:
  MeshData mesh_;
  std::unique_ptr<geometry::FillTessellator> tessellator_;
  Text3dParams params_;
};

// The largest bevel up to `requested` that neither folds nor crosses the
// inset contours: halved up to six times, else 0.
float safe_bevel(const std::vector<Contour>& contours, float requested);

MeshData build(Fonts& fonts, const deck_model::Layer& layer,
               const deck_model::Extrusion& extrusion);
MeshData revolved(const std::vector<deck_model::Vec2>& profile, const deck_model::Color& color,
                  float w, float h, float depth);

// The compositor's side of the feed: a mesh cache keyed by slide and layer.
class MeshSink {
 public:
  virtual ~MeshSink() = default;
  // Builds and keeps the mesh unless the cache holds that key already.
  virtual void prepare_mesh(deck_model::SlideId slide, deck_model::LayerId layer, std::uint64_t key,
                            const std::function<MeshData()>& build) = 0;
  // Drops the slide's meshes whose layer `keep` rejects.
  virtual void retain_meshes(deck_model::SlideId slide,
                             const std::function<bool(deck_model::LayerId)>& keep) = 0;
};

// Every extruded layer of the slide gets an up-to-date mesh in the sink;
// meshes of the slide's layers no longer extruded are dropped.
void feed_meshes(const deck_model::Slide& slide, const std::vector<deck_model::Layer>& layers,
                 MeshSink& sink, Fonts& fonts, std::uint64_t font_generation);

}  // namespace deck_text::extrude
