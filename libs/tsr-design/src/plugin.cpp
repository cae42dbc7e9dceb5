#include "tsr_design/plugin.hpp"

#include "tsr_design/elide.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace tsr_design {

void TsrDesignPlugin::build(ecs::App& app) {
  using namespace tokens;
  app.init_resource<Theme>();
  app.init_resource<motion::Motion>();
  app.init_resource<tooltip::TooltipState>();
  app.init_resource<tooltip::CursorOverride>();
  register_token_components(app);
  app.register_required_components<tooltip::Tooltip, ui::Hovered>();
  app.register_required_components<tooltip::HoverCursor, ui::Hovered>();
  app.add_plugins(wake::WakePlugin{});
  app.add_systems(ecs::Startup, ecs::system("tsr_design::tokens::load_fonts", &load_fonts));
  app.add_systems(ecs::Update, ecs::chain(ecs::system("tsr_design::tooltip::tooltips", &tooltip::tooltips),
                                          ecs::system("tsr_design::tooltip::hover_cursor", &tooltip::hover_cursor)));
  app.add_systems(ecs::Update, ecs::group(ecs::system("tsr_design::tooltip::reveal_on_hover", &tooltip::reveal_on_hover),
                                          ecs::system("tsr_design::tooltip::animate_slides", &tooltip::animate_slides),
                                          ecs::system("tsr_design::tooltip::animate_rotations", &tooltip::animate_rotations)));
  // Elided labels fit what the layout just measured.
  app.add_systems(ecs::PostUpdate,
                  ecs::system("tsr_design::elide::fit", &elide::fit).after(ui::UiSystems::post_layout()));
  // Tints set tokens that the token systems resolve in the same frame, and
  // colours are in place before the UI prepares its nodes for drawing.
  app.add_systems(ecs::PostUpdate,
                  ecs::chain(ecs::system("tsr_design::tooltip::apply_icon_tints", &tooltip::apply_icon_tints),
                             ecs::system("tsr_design::tokens::apply_backgrounds", &apply_backgrounds),
                             ecs::system("tsr_design::tokens::apply_text_colors", &apply_text_colors),
                             ecs::system("tsr_design::tokens::apply_borders", &apply_borders),
                             ecs::system("tsr_design::tokens::apply_shadows", &apply_shadows),
                             ecs::system("tsr_design::tokens::apply_outlines", &apply_outlines))
                      .in_set(DesignSystems::set())
                      .before(ui::UiSystems::prepare()));
}

}  // namespace tsr_design
