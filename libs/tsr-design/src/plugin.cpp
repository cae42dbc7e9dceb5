#include "tsr_design/plugin.hpp"

#include "tsr_design/fonts.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "ui/node.hpp"

namespace tsr_design {

void TsrDesignPlugin::build(ecs::App& app) {
  using namespace tokens;
  app.init_resource<Theme>();
  app.init_resource<motion::Motion>();
  register_token_components(app);
  app.add_plugins(wake::WakePlugin{});
  app.add_systems(ecs::Startup, ecs::system("tsr_design::tokens::load_fonts", &load_fonts));
  // Colours are resolved before the UI prepares its nodes for drawing.
  app.add_systems(ecs::PostUpdate,
                  ecs::group(ecs::system("tsr_design::tokens::apply_backgrounds", &apply_backgrounds),
                             ecs::system("tsr_design::tokens::apply_text_colors", &apply_text_colors),
                             ecs::system("tsr_design::tokens::apply_borders", &apply_borders),
                             ecs::system("tsr_design::tokens::apply_shadows", &apply_shadows),
                             ecs::system("tsr_design::tokens::apply_outlines", &apply_outlines))
                      .chain()
                      .in_set(DesignSystems::set())
                      .before(ui::UiSystems::prepare()));
}

}  // namespace tsr_design
