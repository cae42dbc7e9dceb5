// Quick layouts: a few two-column arrangements of the current slide's
// elements, offered in a drop-down gallery under the editor panel's Layout
// button, previewed live on the stage while a card is highlighted and
// applied as one property undo group. The region editor lets the user place
// each element in a region by hand. Layouts only write the slide's
// "alignment" and the elements' "column", "x", "y" and "expand"; they never
// touch the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::quick_layout {

// One movable element of the current slide.
struct Item {
  std::uint64_t id = 0;
  tsr_model::deck::ElementKind kind;
  friend bool operator==(const Item&, const Item&) = default;
};

enum class Region : std::uint8_t { Above, Left, Right, Below };
// The element's "column" value for the region: -1, 0, 1 or -2.
double column(Region region);

// Every item once, in item order, with its region.
using Plan = std::vector<std::pair<std::uint64_t, Region>>;

struct Choice {
  std::string label;
  Plan plan;
  friend bool operator==(const Choice&, const Choice&) = default;
};

// What a gallery, a preview or an action was made for; it lapses as soon
// as the user edits, switches slide or document, or changes the selection.
struct Context {
  tsr_document_session::SessionId session;
  std::uint64_t slide = 0;
  std::uint64_t doc = 0;
  std::uint64_t props = 0;
  std::vector<std::uint64_t> selected;

  // None without a current slide.
  static std::optional<Context> current(const state::Studio& studio);
  friend bool operator==(const Context&, const Context&) = default;
};

namespace actions {
struct Toggle {
  friend bool operator==(const Toggle&, const Toggle&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct Apply {
  Plan plan;
  friend bool operator==(const Apply&, const Apply&) = default;
};
struct Hover {
  std::size_t index = 0;
  friend bool operator==(const Hover&, const Hover&) = default;
};
struct Leave {
  std::size_t index = 0;
  friend bool operator==(const Leave&, const Leave&) = default;
};
struct Custom {
  friend bool operator==(const Custom&, const Custom&) = default;
};
struct Pick {
  std::uint64_t id = 0;
  friend bool operator==(const Pick&, const Pick&) = default;
};
struct Place {
  std::uint64_t id = 0;
  Region region = Region::Left;
  friend bool operator==(const Place&, const Place&) = default;
};
}  // namespace actions

using Action = std::variant<actions::Toggle, actions::Close, actions::Apply, actions::Hover, actions::Leave,
                            actions::Custom, actions::Pick, actions::Place>;

// A gallery control's message: the context it was built for and its action.
struct Edit {
  Context context;
  Action action;
  friend bool operator==(const Edit&, const Edit&) = default;
};
std::ostream& operator<<(std::ostream& os, const Edit& edit);

// Sent by the Layout button.
struct ToggleGallery {
  friend bool operator==(const ToggleGallery&, const ToggleGallery&) = default;
};
std::ostream& operator<<(std::ostream& os, const ToggleGallery&);

// The live preview: a scratch copy of the document's properties with the
// previewed plan written into it, for the context it was made in.
struct LayoutPreview {
  static constexpr const char* ecs_type_name = "tessarine::quick_layout::LayoutPreview";
  struct Shown {
    Context context;
    tsr_model::props::Props props;
  };
  std::optional<Shown> shown;

  // The scratch store while its session, slide, text revision and property
  // counter are still the studio's; the selection is not compared.
  const tsr_model::props::Props* props(const state::Studio& studio) const;
};

struct Gallery {
  static constexpr const char* ecs_type_name = "tessarine::quick_layout::Gallery";
  std::optional<std::uint64_t> picked;
  std::optional<std::size_t> hovered;
  std::vector<Choice> choices;
  std::optional<Context> context;  // present exactly while open
  std::optional<Plan> draft;       // present while the region editor shows
};

// The movable elements of the current slide in slide order: locked, freely
// placed, hidden and removed ones are left out.
std::vector<Item> items(const state::Studio& studio);
std::vector<Item> items(const tsr_model::deck::Slide& slide, const tsr_model::props::Props& store);
// How natural a subject of a layout the kind is; lowest first.
int rank(const tsr_model::deck::ElementKind& kind);
// The layouts offered for these items and selected ids, at most five.
std::vector<Choice> choices(const std::vector<Item>& items, const std::vector<std::uint64_t>& selected);
// Writes the plan into the store as one property undo group.
void write_plan(tsr_model::props::Props& store, const tsr_model::deck::Slide& slide, const Plan& plan);
// Sets the live preview for the plan, or clears it without one; either way
// the stage converts its slide again.
void preview(state::Studio& studio, LayoutPreview& shown, const Context& context, const std::optional<Plan>& plan);

// Where the gallery panel sits, in logical pixels.
struct PanelGeometry {
  float left = 0, top = 0, width = 0, max_height = 0;
  friend bool operator==(const PanelGeometry&, const PanelGeometry&) = default;
};
// For a window `w` x `h`, a button whose left edge is `button_left` and
// bottom edge `button_bottom`, and `n` choices.
PanelGeometry panel_geometry(float w, float h, float button_left, float button_bottom, std::size_t n);

// Components of the gallery.
struct LayoutButton {
  static constexpr const char* ecs_type_name = "tessarine::quick_layout::LayoutButton";
};
struct GalleryBackdrop {
  static constexpr const char* ecs_type_name = "tessarine::quick_layout::GalleryBackdrop";
};
struct Card {
  static constexpr const char* ecs_type_name = "tessarine::quick_layout::Card";
  std::size_t index = 0;
};
struct Sample {
  static constexpr const char* ecs_type_name = "tessarine::quick_layout::Sample";
  Plan plan;
  std::size_t index = 0;
};

// The Layout button, spawned by the editor panel beside its label.
ecs::Entity mount(ecs::World& world, ecs::Entity parent);
// One card for choice `index`.
ecs::Entity thumbnail(ecs::World& world, ecs::Entity parent, const std::vector<Item>& items, const Choice& choice,
                      const Context& context, std::size_t index);

// The systems' memories.
struct DrawMemory {
  struct Key {
    Context context;
    std::pair<float, float> position;
    std::pair<float, float> size;
    std::optional<Plan> draft;
    std::optional<std::uint64_t> picked;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<std::optional<Context>> seen;  // outer empty: never ran
  std::optional<Key> built;
};
struct SampleMemory {
  struct Key {
    std::vector<ecs::Entity> samples;
    std::uint64_t images = 0;
    float scale = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::optional<Key> rendered;
};
struct HandleMemory {
  ecs::MessageCursor<Edit> edits;
  ecs::MessageCursor<ToggleGallery> toggles;
};

// Systems: `handle` then `draw` before the panels, `render_samples` with
// the chrome.
void handle(ecs::World& world, ecs::Local<HandleMemory> memory);
void draw(ecs::World& world, ecs::Local<DrawMemory> memory);
void render_samples(ecs::World& world, ecs::Local<SampleMemory> memory);

namespace custom {

// On each block of the region editor; a drop is accepted only from these.
struct Block {
  static constexpr const char* ecs_type_name = "tessarine::quick_layout::custom::Block";
  std::uint64_t id = 0;
};

// Every item, in item order, on the left.
Plan draft(const std::vector<Item>& items);
// The draft the region editor starts from: the first choice's plan (else
// every item left), and on a slide already laid out in two columns, the
// regions it has now.
Plan start(const std::vector<Choice>& choices, const std::vector<Item>& items, const tsr_model::deck::Slide& slide,
           const tsr_model::props::Props& store);

// The editor inside the gallery panel, one region box, one button.
void editor(ecs::World& world, ecs::Entity parent, const Context& context, const state::Studio& studio,
            const Plan& draft, std::optional<std::uint64_t> picked);
ecs::Entity region(ecs::World& world, ecs::Entity parent, Region region, const Context& context,
                   const state::Studio& studio, const Plan& draft, std::optional<std::uint64_t> picked);
ecs::Entity button(ecs::World& world, ecs::Entity parent, const Context& context, Action action,
                   std::string_view label);

}  // namespace custom

class LayoutPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::quick_layout::LayoutPlugin"; }
};

}  // namespace tessarine::quick_layout
