// The preview's 3D switch: the presentation-view command flips it on a
// spatial deck and leaves it alone on a flat one.
#include <gtest/gtest.h>

#include "tessarine/preview/playback.hpp"
#include "tsr_model/props.hpp"
#include "shell_app.hpp"

namespace {

using tessarine::actions::Command;
using Kind = Command::Kind;

TEST(Preview3dSwitch, ThePresentationViewCommandFlipsItOnSpatialDecksOnly) {
  struct Case {
    const char* arrangement;
    std::vector<bool> after;  // the switch after each command
  };
  const Case cases[] = {{"ribbon", {true, false, true}}, {"stack", {false, false, false}}};
  for (const auto& c : cases) {
    shell_test::ShellApp a;
    a.world().insert_resource(tessarine::preview::Playback::fresh());
    (void)a.studio()->set_prop(tsr_model::props::Target::deck(), "theme.arrangement",
                               tsr_model::props::PropValue::text(c.arrangement));
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      a.world().write_message(Command(Kind::TogglePresentationView));
      a.step();
      const auto* playback = a.world().get_resource<tessarine::preview::Playback>();
      ASSERT_NE(playback, nullptr);
      EXPECT_EQ(playback->spatial_view, c.after[i])
          << c.arrangement << " after command " << i + 1;
    }
  }
}

}  // namespace
