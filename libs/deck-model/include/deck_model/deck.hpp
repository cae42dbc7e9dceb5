// The render deck: the presentation in the form that is drawn and played.
// A deck holds its slides, the deck-wide 3D objects and lights, the named
// cameras, the cue list and the assets everything refers to. A slide is an
// ordered list of layers (back to front) on a canvas of points, with a
// background, a pose in the presentation's 3D space, optional 3D
// decoration, slide-wide effects and notes. Decks are built fresh by the
// deck converter and written as JSON only (the published deck, the content
// hash of a slide); never read back.
//
// Every walk of a slide's layer tree is depth first in list order, a group
// before its children. The per-frame passes (procedural time, entrances)
// change values in place and allocate nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/cue.hpp"
#include "deck_model/effect.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/math.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/transform.hpp"

namespace deck_model {

class JsonWriter;

struct DeckIdTag {
  static constexpr std::string_view name = "DeckId";
};
using DeckId = Id<DeckIdTag>;

struct Slide {
  SlideId id;
  std::string name;
  // The presenting overlay hides the presenter's camera picture while this
  // slide shows; left out when false.
  bool hide_webcam_overlay = false;
  Vec2 size{1920.0F, 1080.0F};  // points; layers of the list are in this space, y down
  Color background = Color::hex(0x101018);
  Transform3d placement;  // the slide plane's pose in the presentation's space
  std::optional<SlideEdge> edge;
  std::optional<GroupScene> surface_studio;
  std::optional<SlideFade> fade;
  // Strength of the cast shadow (the runtime clamps it and casts none for a
  // faded or screen slide); left out when 0.
  float shadows = 0.0F;
  // Shown attached to the presentation camera, filling its view, instead of
  // standing at `placement`; left out when false.
  bool screen = false;
  std::vector<Layer> layers;  // back to front
  std::vector<EffectInstance> effects;
  std::string notes;

  // A fresh random id, that name, a 1920 x 1080 canvas and everything else
  // at its default.
  static Slide new_(std::string name);

  // The first layer with that id anywhere in the tree, hidden ones included
  // (a group before its children).
  const Layer* find_layer(LayerId layer_id) const;
  Layer* find_layer_mut(LayerId layer_id);

  // Drives everything on the slide that depends on time (seconds on its
  // timeline; none counts as 0): the effects on the timeline of the slide
  // and of its visible layers, and the drifts, studio sweeps and
  // procedurals of every layer, hidden or not. A drift moves its layer.
  void set_procedural_time(std::optional<float> time);
  // The current time of the first time-driven thing the slide shows, none
  // when nothing on it moves by itself.
  std::optional<float> procedural_time() const;
  bool has_procedural() const { return procedural_time().has_value(); }

  // Poses the visible layers' scene entrances at `time` (seconds since the
  // slide appeared). The offsets add to the current values, so pose a copy
  // of the slide as converted, never an already posed one.
  void apply_scene_entrances(float time);
  // When the last entrance of a visible layer ends; 0 without entrances.
  float scene_entrance_duration() const;

  // Some layer, hidden or not, stages a group scene.
  bool has_group_scene() const;
  // A visible camera source shows at least partly on the canvas, clipped by
  // every enclosing group's box.
  bool has_visible_webcam() const;

  // Slide points (origin top left, y down) to world space.
  Mat4 slide_to_world() const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Slide&, const Slide&) = default;
};

struct Deck {
  std::uint32_t version = 1;  // of the render-model layout
  DeckId id;
  std::string name;
  std::vector<Slide> slides;  // in presentation order
  std::vector<Object3d> objects;
  std::vector<Light> lights;
  std::vector<CameraSpec> cameras;  // the poses cues refer to
  std::vector<Cue> cues;
  std::vector<Asset> assets;

  // Version 1, a fresh random id, that name, every list empty.
  static Deck new_(std::string name);

  // The first slide with that id.
  const Slide* slide(SlideId slide_id) const;
  // The same, for changing it in place.
  Slide* slide_mut(SlideId slide_id);
  // The first camera with that id.
  const CameraSpec* camera(CameraId camera_id) const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Deck&, const Deck&) = default;
};

}  // namespace deck_model
