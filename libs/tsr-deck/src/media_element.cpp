/*
 * Turns a media element into a leaf of fixed pixel size in the layout tree, and later turns the
 * solved box into deck layers. media_element comes first: it resolves the source, applies the
 * video or model options, chooses a size and records a piece that carries the source, the label
 * and the node id. media_layers then takes such a piece with its box and pushes an optional
 * placeholder and label, followed by the media itself. An unsupported playback option or an empty
 * target only adds a warning; the element is laid out all the same.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/framing.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_model/effects.hpp"

namespace tsr_deck::layout {
namespace {

using flexgrid::Align;
using flexgrid::Length;
using flexgrid::NodeId;
using tsr_blocks::MediaKind;

constexpr float kDefaultAspect = 16.0F / 9.0F;

// An absent value, one that as_f64 cannot read, NaN and infinity all come back as nothing, so a
// caller can go straight on to value_or.
std::optional<float> number(const std::optional<PropValue>& value) {
  const auto n = value ? value->as_f64() : std::nullopt;
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return static_cast<float>(*n);
}

// What a placeholder says the embed lacks; none for the webcam.
std::optional<std::string_view> missing_field(MediaKind kind) {
  switch (kind) {
    case MediaKind::Window: return "window title";
    case MediaKind::Screen: return "display number";
    case MediaKind::WebPage: return "address";
    case MediaKind::Video:
    case MediaKind::Model: return "file";
    case MediaKind::Webcam: return std::nullopt;
  }
  return std::nullopt;
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative arguments, which
  // a plain char can give for bytes above 127.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

KindBox media_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                      std::vector<NodeId>& children) {
  const auto kind = element.kind.media;
  const auto target = media::target(builder.props, element);
  auto source = media::source(kind, target);
  const auto warn = [&](std::string message) { builder.warnings.emplace_back(element.id, std::move(message)); };

  if (auto* video = std::get_if<deck_model::SourceRef::Video>(&source.value)) {
    const auto muted = kv(builder.props, element, "muted");
    // Muted unless the value reads as exactly false. An empty optional does not equal false, so an
    // absent or non-boolean value leaves the video muted.
    video->muted = !(muted && muted->as_bool() == false);
    video->range = media::video_range(builder.props, element.id);
    if (const auto playback = kv(builder.props, element, "playback")) {
      const auto text = playback->display();
      // Only "once" writes the field; "loop" and unsupported text both leave it as media::source
      // set it.
      if (text == "once") {
        video->playback = deck_model::VideoPlayback::Once;
      } else if (text != "loop") {
        warn("unsupported video playback option '" + text + "': the video loops");
      }
    }
  } else if (auto* model = std::get_if<deck_model::SourceRef::Model>(&source.value)) {
    model->view = media::model_view(builder.props, element.id);
  }

  float w = 0.0F, h = 0.0F;
  if (kind == MediaKind::Video) {
    const auto poster = builder.context.image_size ? builder.context.image_size(target) : std::nullopt;
    float aspect = kDefaultAspect;
    // A poster with a zero side would give a zero or infinite aspect, so 16:9 stays in place for
    // it.
    if (poster && poster->width != 0 && poster->height != 0) {
      aspect = static_cast<float>(poster->width) / static_cast<float>(poster->height);
    }
    // Cropping changes the visible shape, so it has to be applied before the aspect is turned into
    // a size.
    aspect = framing::cropped_aspect(builder.props, element, aspect);
    const auto size = framed_size(aspect, style.width, style.height, builder.layout_scale);
    w = size[0];
    h = size[1];
  } else {
    // The styled side wins, then the element's own property, then the fallback. The comparison
    // sends NaN to 16 along with small values: a width of 10 becomes 16.
    const auto side = [&](std::optional<float> styled, std::string_view key, float fallback) {
      const float v = styled ? *styled : number(kv(builder.props, element, key)).value_or(fallback);
      return v > 16.0F ? v : 16.0F;
    };
    w = side(style.width, "width", 960.0F);
    h = side(style.height, "height", 600.0F);
  }

  // A target of nothing but white space counts as missing. A webcam has no field to miss, so it
  // does not warn.
  if (const auto field = missing_field(kind); field && text::trim(target).empty()) {
    warn(lower(tsr_blocks::label(kind)) + " block has no " + std::string(*field) + ": a placeholder shows");
  }

  flexgrid::Style leaf;
  leaf.size = {Length::px(w), Length::px(h)};
  // With neither growth nor shrinking, the flex container keeps the main-axis size chosen above.
  leaf.flex_grow = 0.0F;
  leaf.flex_shrink = 0.0F;
  leaf.align_self = style.block_align == 1   ? flexgrid::Alignment{Align::Center, false}
                    : style.block_align == 2 ? flexgrid::Alignment{Align::FlexEnd, false}
                                             : flexgrid::Alignment{Align::FlexStart, false};
  leaf.aspect_ratio = w / std::max(h, 0.001F);
  // Only an unstyled width is capped at the parent's; a width set in the style may run past it.
  if (!style.width) leaf.max_size.width = Length::percent(1.0F);
  const auto node = builder.tree.new_leaf(std::move(leaf));
  children.push_back(node);

  auto s = style.text;
  s.size = 24.0F * builder.layout_scale;
  s.color = deck_model::Color::rgba(0.75F, 0.77F, 0.82F, 1.0F);
  auto label = plain(media::label(kind, target), s, deck_model::TextAlign::Center);
  record.pieces.push_back({Piece::Media{std::move(source), std::move(label), node, style.radius}});
  return {};
}

void media_layers(Acc& acc, const Piece::Media& media, const NodeRect& box, const Props& props,
                  const Element& element, bool show_hidden, deck_text::Fonts& fonts,
                  const std::optional<deck_model::Extrusion>& extrusion) {
  using deck_model::LayerKind;
  // Layers are pushed from back to front. A keyed video gets no placeholder, as it would show
  // through the parts the keyer removes, and a camera gets one only when hidden things are shown.
  const bool video = std::holds_alternative<deck_model::SourceRef::Video>(media.source.value);
  const bool camera = std::holds_alternative<deck_model::SourceRef::Camera>(media.source.value);
  const bool model = std::holds_alternative<deck_model::SourceRef::Model>(media.source.value);
  const auto stack = tsr_model::effects::stack(props, tsr_model::props::Owner::element(element.id));
  const bool keyed = video && std::ranges::any_of(stack, [](const auto& e) { return e.kind == "delta_keyer"; });
  // A made-3D video is a slab of its own: no flat placeholder behind it.
  if (!keyed && !model && !extrusion && (!camera || show_hidden)) {
    const auto [x, y, w, h] = box;
    acc.push("media-placeholder",
             LayerKind::shape({deck_model::ShapeGeometry::rect(media.radius),
                               deck_model::Color::rgba(0.12F, 0.13F, 0.16F, 1.0F), std::nullopt}),
             box, true, 0);
    // The label is measured at the box width and centred by its height: in a box at y 100 that is
    // 600 tall, a label of 30 starts at 100 + 285 = 385.
    const float label_height = fonts.measure(media.label, std::max(w, 1.0F))[1];
    acc.push("media-label", LayerKind::text(media.label), {x, y + (h - label_height) / 2.0F, w, label_height}, true,
             0);
  }
  acc.push("media", LayerKind::source(media.source), box, true, 0);
  // back() is the media layer only because it was pushed just before; a push in between would give
  // the framing and extrusion to another layer.
  acc.layers.back().framing = framing::framing(props, element);
  if (extrusion) {
    acc.layers.back().extrusion = extrusion;
  } else {
    acc.round("media", media.radius);
  }
}

}  // namespace tsr_deck::layout
