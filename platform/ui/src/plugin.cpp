#include "ui/plugin.hpp"

#include <unordered_map>

#include "render.hpp"
#include "surface.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace ui {

namespace {

// An image node without a size of its own takes its texture's size in
// logical px; the measure keeps the texture's aspect when one side is fixed.
struct ImageMeasures {
  static constexpr const char* ecs_type_name = "ui::ImageMeasures";
  struct Key {
    std::uint32_t width = 0, height = 0;
    float scale = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::unordered_map<ecs::Entity, Key, ecs::EntityHash> keys;
};

void update_image_content_size(ecs::World& w) {
  auto& cache = w.init_resource<ImageMeasures>();
  std::vector<std::pair<ecs::Entity, ImageMeasures::Key>> updates;
  std::unordered_map<ecs::Entity, ImageMeasures::Key, ecs::EntityHash> seen;
  for (auto [e, image, info] : w.query<ecs::Entity, const ImageNode, const ComputedUiRenderTargetInfo>()) {
    ImageMeasures::Key key;
    if (image.texture.impl) {
      key.width = image.rect ? static_cast<std::uint32_t>(image.rect->width()) : image.texture.width();
      key.height = image.rect ? static_cast<std::uint32_t>(image.rect->height()) : image.texture.height();
    }
    key.scale = info.scale_factor;
    seen[e] = key;
    const auto it = cache.keys.find(e);
    if (it == cache.keys.end() || !(it->second == key)) updates.emplace_back(e, key);
  }
  for (auto& [e, key] : updates) {
    const float w0 = static_cast<float>(key.width) * key.scale, h0 = static_cast<float>(key.height) * key.scale;
    w.insert(e, ContentSize{std::make_shared<const MeasureFn>(
                    [w0, h0](flexgrid::Size<std::optional<float>> known, flexgrid::Size<flexgrid::AvailableSpace>) {
                      if (known.width && !known.height && w0 > 0) return flexgrid::Size<float>{*known.width, *known.width * h0 / w0};
                      if (known.height && !known.width && h0 > 0) return flexgrid::Size<float>{*known.height * w0 / h0, *known.height};
                      return flexgrid::Size<float>{known.width.value_or(w0), known.height.value_or(h0)};
                    })});
  }
  cache.keys = std::move(seen);
}

bool interface_drawn(ecs::OptRes<window::HoldWindowFrames> hold) { return !hold || !hold->held || !hold->interface; }

}  // namespace

void UiPlugin::build(ecs::App& app) {
  app.init_resource<RootFontSize>();
  app.init_resource<UiStack>();
  app.init_resource<UiFonts>();
  app.register_required_components<Text, Node>();
  app.register_required_components<Text, TextLayout>();
  app.init_resource<detail::UiSurface>();
  app.register_required_components<Node, ComputedNode>();
  app.register_required_components<Node, UiTransform>();
  app.register_required_components<Node, UiGlobalTransform>();
  app.register_required_components<Node, Visibility>();
  app.register_required_components<Node, InheritedVisibility>();
  app.register_required_components<Node, ScrollPosition>();
  app.register_required_components<Node, ComputedUiTargetCamera>();
  app.register_required_components<Node, ComputedUiRenderTargetInfo>();
  app.configure_sets(ecs::PostUpdate, ecs::SetConfigs({UiSystems::prepare(), UiSystems::propagate(),
                                                       UiSystems::content(), UiSystems::layout(),
                                                       UiSystems::post_layout()})
                                          .chain());
  app.configure_sets(ecs::PostUpdate, ecs::SetConfigs(UiSystems::prepare()).after(window::CameraSystems::targets()));
  // Frames that redraw no window and no interface (a movie export between
  // the frames it shows) leave the layout for the next frame drawn.
  for (const ecs::SystemSet& set :
       {UiSystems::propagate(), UiSystems::content(), UiSystems::layout(), UiSystems::post_layout()})
    app.configure_sets(ecs::PostUpdate, ecs::SetConfigs(set).run_if(interface_drawn));
  app.add_systems(ecs::PostUpdate,
                  ecs::system("ui::propagate_visibility", propagate_visibility).in_set(UiSystems::propagate()));
  app.add_systems(ecs::PostUpdate,
                  ecs::system("ui::update_image_content_size", update_image_content_size).in_set(UiSystems::content()));
  app.add_systems(ecs::PostUpdate,
                  ecs::system("ui::update_text_content", update_text_content).in_set(UiSystems::content()));
  app.add_systems(ecs::PostUpdate, ecs::chain(ecs::system("ui::layout_nodes", layout_nodes),
                                              ecs::system("ui::update_text_layout", update_text_layout))
                                       .in_set(UiSystems::layout()));
  app.add_systems(ecs::PostUpdate, ecs::chain(ecs::system("ui::update_clipping", update_clipping),
                                              ecs::system("ui::update_stack", update_stack))
                                       .in_set(UiSystems::post_layout()));
  detail::add_render(app);
}

}  // namespace ui
