// SVG pictures: every SVG the application shows passes through these plain
// functions. Sources are checked first (size, encoding, well-formed XML, an
// `svg` root, nesting depth, and nothing that reaches outside the document),
// then built into a renderable tree with fixed options (the Inter faces
// only, no external or embedded pictures), sized, and rasterised into
// straight-alpha RGBA.
//
// The functions keep no state apart from the SVG font set, made once; they
// may run on any thread. Errors are sentences for the status line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/math.hpp"

namespace deck_model {
struct Layer;
}

namespace tsr_svg {

inline constexpr std::size_t kMaxSourceBytes = 2'097'152;
inline constexpr std::size_t kMaxNodes = 24'000;
// Counting the element, its ancestors and the document node.
inline constexpr std::size_t kMaxDepthChain = 128;
inline constexpr float kMaxRasterSide = 4096.0F;
// Elements a picture may draw once its `use` references are expanded. Nested
// references multiply (ten uses of ten uses of ...), so a few hundred bytes
// could otherwise ask the renderer for millions of elements.
inline constexpr std::size_t kMaxUseExpansion = 100'000;

// One attribute of a start tag, with the byte range of the whole attribute
// (name, equals sign and quoted value) in the source.
struct Attribute {
  std::string ns;  // the namespace URI; empty for none
  std::string local;
  std::string value;  // entities and character references resolved
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Element {
  std::string ns;
  std::string local;
  std::vector<Attribute> attributes;
  std::size_t tag_begin = 0;  // the opening angle bracket
  std::size_t tag_end = 0;    // one past the closing angle bracket
  std::size_t depth = 1;      // the root is 1
  std::optional<std::size_t> parent;

  // The attribute with that local name in that namespace (empty: none).
  const Attribute* attribute(std::string_view local_name, std::string_view ns_uri = {}) const;
};

inline constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// The XML reader's document: elements in document order (the root first).
// It borrows the source text, which must outlive it.
struct Document {
  std::string_view source;
  std::vector<Element> elements;

  const Element& root() const { return elements.front(); }
};

// A renderable SVG tree; shared, immutable.
class Tree {
 public:
  struct Handle;
  Tree(std::shared_ptr<const Handle> handle, float width, float height)
      : handle_(std::move(handle)), width_(width), height_(height) {}

  // In CSS pixels: the intrinsic size, else the viewBox's, else 100 x 100.
  float width() const { return width_; }
  float height() const { return height_; }
  const Handle& handle() const { return *handle_; }

 private:
  std::shared_ptr<const Handle> handle_;
  float width_ = 0;
  float height_ = 0;
};

// Straight (not premultiplied) sRGB RGBA, rows top to bottom, no padding.
struct Picture {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<std::uint8_t> bytes;
};

// The checks, in order; the first failing one decides the sentence.
std::expected<Document, std::string> checked_xml(std::string_view source);
// The reader alone, with the same options (no DOCTYPE, at most `kMaxNodes`
// nodes); its error is the reader's message.
std::expected<Document, std::string> xml(std::string_view text);
// The elements the document draws with every `use` reference expanded, at
// most `cap + 1` (counting stops there). A reference into a cycle adds
// nothing: the renderer refuses those itself.
std::size_t expanded_elements(const Document& document, std::size_t cap = kMaxUseExpansion);
// The renderable tree of a checked document. With `require_visible`, a
// document that draws nothing is refused. A document whose references expand
// beyond `kMaxUseExpansion` is drawn without them, with a warning in the log.
std::expected<Tree, std::string> tree(const Document& document, bool require_visible);
// Checks, then frame 0 of its animation when it has one, else the still tree.
std::expected<Tree, std::string> parse(std::string_view source);
// The size of `parse`'s tree.
std::optional<std::pair<float, float>> size(std::string_view source);

// The size at which the whole picture is shown by a picture layer under a
// parent scale, for choosing its raster scale.
deck_model::Vec2 shown_size(const deck_model::Layer& layer, deck_model::Vec2 parent_scale,
                            deck_model::Vec2 own_size);
// Twice the shown size in quarter-octave steps, within the pixel budget
// (infinity: none) and the longest side of `kMaxRasterSide`.
float raster_scale(deck_model::Vec2 own_size, deck_model::Vec2 shown, float budget);

std::expected<Picture, std::string> pixels(const Tree& tree, float scale);
std::expected<Picture, std::string> rasterize(std::string_view source);
std::expected<Picture, std::string> rasterize_scaled(std::string_view source, float scale);
// At least the own size, the longer side at 512 pixels for small pictures.
std::expected<Picture, std::string> rasterize_preview(std::string_view source);

}  // namespace tsr_svg
