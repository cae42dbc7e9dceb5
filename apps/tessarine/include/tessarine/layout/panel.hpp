// Panel layout: every frame the chrome record and the window's width
// become the few node properties that carry them (which panes show, the
// navigator's width, the minimum sizes and the flex shares the dividers
// move, the toolbar's leading inset). Each property is written only when
// it differs, so a steady window marks nothing changed. `auto_collapse`
// hides the navigator in narrow windows until the user chooses;
// `PanelFolds` opens and folds inspector sections by key for scripts.
#pragma once

#include <string>

#include "ecs/ecs.hpp"
#include "tessarine/layout.hpp"

namespace tessarine::layout {

// The primary window's logical width; 1600 unless exactly one exists.
float window_width(ecs::World& world);

// The values the layout derives before it touches a node.
struct PanelSizes {
  bool navigator_visible = true;
  bool inspector_visible = true;
  bool preview_visible = true;
  float nav = 0;
  float layers = 0;
  float room = 0;
  bool tall = false;
  float inspector_min = 320;
  float workspace_min = 380;
};
// For a window width, a workspace height (none without exactly one
// workspace) and whether a saved version is browsed.
PanelSizes panel_sizes(const Chrome& chrome, float window_width,
                       std::optional<float> workspace_height, bool browsing);

// The toolbar's leading padding. On Linux no title-bar buttons sit in the
// toolbar, so it is the full-screen inset, 12.
float leading_padding(const Chrome& chrome);

// Chrome phase, every frame (exclusive).
void sync_panel_layout(ecs::World& world);
// Shell phase: in a frame in which the primary window changed, the
// navigator follows the user's choice, else the width (shown from 1240).
void auto_collapse(ecs::World& world);

// Opens or folds a section by key in every form root that takes the key:
// "notes" the notes form, "dk-"/"dk." keys the Project Settings form,
// "sl-"/"sl." keys the slide pane's form, other keys the element pane's.
struct PanelFolds {
  ecs::World& world;
  void set(std::string key, bool open);
};

}  // namespace tessarine::layout
