/*
 * Fills polygons by triangulating them with GLU under the nonzero winding rule, and separately
 * turns stroked polylines into outline polygons with Clipper. During a fill, points go to GLU
 * along with their index in a Collect, and the callbacks send back triangle corners as such
 * indices, adding coordinates where edges cross. The corners are then renumbered into a compact
 * list of float vertices with 32-bit indices. Stroking shares no state with this: it scales the
 * lines to integers, offsets them by half the width and scales the result back.
 */
#include "geometry/tessellate.hpp"

#include <GL/glu.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <polyclipping/clipper.hpp>
#include <unordered_map>

namespace geometry {

std::string_view display(TessError error) {
  switch (error) {
    case TessError::Failed:
      return "the polygons could not be tessellated";
    case TessError::TooManyVertices:
      return "the tessellation has more than 2^32 - 1 vertices";
  }
  return "the polygons could not be tessellated";
}

namespace {

// Vertex indices travel through GLU as pointer-sized values, so combined
// vertices need no storage of their own beyond the coordinate list.
void* as_data(std::size_t index) {
  // Index 0 can come out as a null pointer, so these values must not be dereferenced or tested for
  // null, only turned back with as_index.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(index));
}
std::size_t as_index(void* data) {
  return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(data));
}

// Lives for one fill call and reaches the callbacks as GLU's polygon data.
struct Collect {
  std::deque<std::array<GLdouble, 3>> coords;  // stable addresses for GLU
  std::vector<std::size_t> corners;            // three per triangle, into coords
  bool failed = false;
};

extern "C" {
void tess_begin(GLenum, void*) {}
void tess_edge_flag(GLboolean, void*) {}
void tess_vertex(void* vertex, void* data) {
  static_cast<Collect*>(data)->corners.push_back(as_index(vertex));
}
void tess_end(void*) {}
void tess_error(GLenum, void* data) { static_cast<Collect*>(data)->failed = true; }
// GLU calls this where edges cross or vertices merge, and needs a handle for the new point. The
// point is appended to coords and its index handed back; the blend weights are ignored because a
// vertex has nothing but a position.
void tess_combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
  auto* c = static_cast<Collect*>(data);
  c->coords.push_back({coords[0], coords[1], 0.0});
  *out = as_data(c->coords.size() - 1);
}
}

using Callback = void (*)();

class GluTessellator final : public FillTessellator {
 public:
  GluTessellator() : tess_(gluNewTess()) {
    if (tess_ == nullptr) return;
    gluTessProperty(tess_, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // A fixed normal spares GLU from deriving the plane from the points.
    gluTessNormal(tess_, 0.0, 0.0, 1.0);
    gluTessCallback(tess_, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&tess_begin));
    // An edge-flag callback makes GLU emit independent triangles only.
    gluTessCallback(tess_, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(&tess_edge_flag));
    gluTessCallback(tess_, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&tess_vertex));
    gluTessCallback(tess_, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&tess_end));
    gluTessCallback(tess_, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&tess_error));
    gluTessCallback(tess_, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&tess_combine));
  }
  // The object owns the raw GLU handle, and a copy would delete it a second time.
  GluTessellator(const GluTessellator&) = delete;
  GluTessellator& operator=(const GluTessellator&) = delete;
  ~GluTessellator() override {
    if (tess_ != nullptr) gluDeleteTess(tess_);
  }

  std::expected<Triangles, TessError> fill(const std::vector<Polygon>& polygons,
                                           double tolerance) override {
    if (tess_ == nullptr) return std::unexpected(TessError::Failed);
    Collect c;
    gluTessProperty(tess_, GLU_TESS_TOLERANCE,
                    std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 0.0);
    // All points are checked before the GLU polygon is opened, so this early return cannot leave
    // the reused tessellator halfway through one.
    for (const auto& polygon : polygons)
      for (const auto& p : polygon)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::unexpected(TessError::Failed);
    gluTessBeginPolygon(tess_, &c);
    for (const auto& polygon : polygons) {
      // Fewer than three points enclose no area.
      if (polygon.size() < 3) continue;
      gluTessBeginContour(tess_);
      for (const auto& p : polygon) {
        c.coords.push_back({p.x, p.y, 0.0});
        gluTessVertex(tess_, c.coords.back().data(), as_data(c.coords.size() - 1));
      }
      gluTessEndContour(tess_);
    }
    gluTessEndPolygon(tess_);
    if (c.failed || c.corners.size() % 3 != 0) return std::unexpected(TessError::Failed);
    Triangles out;
    out.vertices.reserve(512);
    out.indices.reserve(std::max<std::size_t>(1024, c.corners.size()));
    // Maps an index in coords to its place in the output, so shared corners are stored once.
    // Corners 3, 1, 0, 3, 0, 2 give four vertices and the indices 0, 1, 2, 0, 2, 3.
    std::unordered_map<std::size_t, std::uint32_t> used;
    for (const std::size_t corner : c.corners) {
      auto [it, fresh] = used.try_emplace(corner, 0);
      if (fresh) {
        // The current size is the next index, so testing it first keeps the cast below from
        // wrapping.
        if (out.vertices.size() >= std::numeric_limits<std::uint32_t>::max())
          return std::unexpected(TessError::TooManyVertices);
        it->second = static_cast<std::uint32_t>(out.vertices.size());
        const auto& xyz = c.coords[corner];
        out.vertices.push_back({static_cast<float>(xyz[0]), static_cast<float>(xyz[1])});
      }
      out.indices.push_back(it->second);
    }
    return out;
  }

 private:
  GLUtesselator* tess_ = nullptr;
};

// Clipper works on integers: coordinates are scaled so that a thousandth of
// a unit survives.
constexpr double kClipperScale = 1024.0;

}  // namespace

std::unique_ptr<FillTessellator> fill_tessellator() { return std::make_unique<GluTessellator>(); }

// Returns closed outlines in the input's units. The result is empty for a width that is not finite
// and positive, and also when Clipper throws.
std::vector<Polygon> stroke_outline(const std::vector<Polyline>& lines, double width,
                                    double tolerance) {
  std::vector<Polygon> out;
  if (!std::isfinite(width) || width <= 0.0) return out;
  const double tol = std::isfinite(tolerance) && tolerance > 0.0 ? tolerance : 0.25;
  // The arc tolerance is in scaled units like the coordinates. The first argument is the miter
  // limit, which has no effect on the round joins used here.
  ClipperLib::ClipperOffset offset(2.0, tol * kClipperScale);
  constexpr double kLimit = 4.0e15;  // well inside Clipper's integer range
  for (const auto& line : lines) {
    ClipperLib::Path path;
    for (const auto& p : line.points) {
      const double x = p.x * kClipperScale, y = p.y * kClipperScale;
      // One point out of range drops its whole line, while the other lines are still stroked.
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kLimit ||
          std::fabs(y) > kLimit) {
        path.clear();
        break;
      }
      path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(x)),
                        static_cast<ClipperLib::cInt>(std::llround(y)));
    }
    if (path.empty()) continue;
    offset.AddPath(path, ClipperLib::jtRound,
                   line.closed ? ClipperLib::etClosedLine : ClipperLib::etOpenRound);
  }
  ClipperLib::Paths solution;
  try {
    // The offset applies to each side, hence half the width: a width of 10 becomes 5120 scaled
    // units.
    offset.Execute(solution, width * 0.5 * kClipperScale);
  } catch (...) {  // Clipper reports range faults by throwing
    return out;
  }
  out.reserve(solution.size());
  for (const auto& path : solution) {
    if (path.size() < 3) continue;
    Polygon polygon;
    polygon.reserve(path.size());
    for (const auto& p : path)
      polygon.push_back(
          {static_cast<double>(p.X) / kClipperScale, static_cast<double>(p.Y) / kClipperScale});
    out.push_back(std::move(polygon));
  }
  return out;
}

}  // namespace geometry
