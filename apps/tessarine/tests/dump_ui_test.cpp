// The UI tree walk, its lines and the node finder over worlds whose nodes
// carry their layout results directly, so every rectangle is exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarine/dump_ui.hpp"
#include "tessarine/windows.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/window.hpp"

namespace tessarine::test_types {
// The reported component name drops both the namespaces and the template arguments, so this one
// must come out as "Marker". The argument has a "::" of its own, which means that cutting at the
// last "::" in the string would leave "Layer>".
template <class T>
struct Marker {
  static constexpr std::string_view ecs_type_name = "tessarine::shell::Marker<deck_model::Layer>";
};
struct Panel {
  static constexpr std::string_view ecs_type_name = "tessarine::layout::Panel";
};
}  // namespace tessarine::test_types

namespace {

using ecs::Entity;
using ecs::World;
using tessarine::dump::find;
using tessarine::dump::UiNode;
using tessarine::dump::walk;

// A node laid out at x, y with size w × h, logical px, at the given scale
// (layout results are physical px).
Entity node(World& world, float x, float y, float w, float h, float scale = 1) {
  // Layout stores a size and a centre, not a corner, so half the size is added to x and y before
  // scaling.
  ui::ComputedNode computed;
  computed.size = ui::Vec2{w, h} * scale;
  computed.inverse_scale_factor = 1 / scale;
  ui::UiGlobalTransform transform;
  transform.affine = ui::Affine2::from_translation(ui::Vec2{x + w / 2, y + h / 2} * scale);
  return world.spawn(ui::Node{}, computed, transform);
}
// The position is in window coordinates, not relative to the parent, because the transform it ends
// up in is a global one. Children are laid out at scale 1.
Entity child(World& world, Entity parent, float x, float y, float w, float h) {
  const Entity e = node(world, x, y, w, h);
  world.set_parent(e, parent);
  return e;
}
// Takes the logical size and stores the physical one: 800 × 600 at scale 2 becomes 1600 × 1200.
Entity primary_window(World& world, float w, float h, float scale = 1) {
  window::Window win;
  win.title = "Tessarine";
  win.resolution.scale_factor = scale;
  win.resolution.set_physical(static_cast<std::uint32_t>(w * scale),
                              static_cast<std::uint32_t>(h * scale));
  return world.spawn(win, window::PrimaryWindow{});
}

// The result points into the given vector, so the caller has to keep the vector in a variable. A
// missing entity records a failure and yields a shared empty record, which lets the test go on and
// report its other checks.
const UiNode& of(const std::vector<UiNode>& nodes, Entity e) {
  for (const auto& n : nodes)
    if (n.entity == e) return n;
  static const UiNode none;
  ADD_FAILURE() << "entity " << e.index << " was not walked";
  return none;
}
bool walked(const std::vector<UiNode>& nodes, Entity e) {
  for (const auto& n : nodes)
    if (n.entity == e) return true;
  return false;
}
// Joins the flags in the order the walk recorded them, so the expected strings depend on that
// order too.
std::string flags(const UiNode& n) {
  std::string out;
  for (auto f : n.flags) out += (out.empty() ? "" : " ") + std::string(f);
  return out;
}

TEST(UiWalk, RootsByGlobalZIndexThenEntityIndexEachFollowedByItsSubtree) {
  World world;
  primary_window(world, 800, 600);
  const Entity a = node(world, 0, 0, 10, 10);
  const Entity b = node(world, 0, 0, 10, 10);
  world.insert(b, ui::GlobalZIndex{-1});
  const Entity c = node(world, 0, 0, 10, 10);
  // An explicit 0 has to sort like the absent index of a, which is why this node carries one.
  world.insert(c, ui::GlobalZIndex{0});
  const Entity a1 = child(world, a, 0, 0, 5, 5);
  const Entity a2 = child(world, a, 5, 0, 5, 5);
  // Spawned after a2 but placed under a1, so it shows that the walk goes down before it goes on to
  // the next sibling.
  const Entity a11 = child(world, a1, 0, 0, 2, 2);

  const auto nodes = walk(world);
  std::vector<Entity> order;
  std::vector<std::uint64_t> depths;
  for (const auto& n : nodes) {
    order.push_back(n.entity);
    depths.push_back(n.depth);
  }
  EXPECT_EQ(order, (std::vector<Entity>{b, a, a1, a11, a2, c}))
      << "z-index -1 first; a and c tie at 0 and go by entity index; pre-order below a";
  EXPECT_EQ(depths, (std::vector<std::uint64_t>{0, 0, 1, 2, 1, 0}));
}

TEST(UiWalk, RectanglesAreLogicalPixels) {
  World world;
  primary_window(world, 800, 600, 2);
  const Entity e = node(world, 10, 20, 100, 50, 2);
  // The node's physical size is 200 × 100 around the centre 120,90. Times the inverse scale of 0.5
  // that is 100 × 50 around 60,45, which gives the corners 10,20 and 110,70.
  const auto nodes = walk(world);
  const auto& n = of(nodes, e);
  EXPECT_EQ(n.rect, (ui::Rect{{10, 20}, {110, 70}}));
  EXPECT_EQ(tessarine::dump::ui_line(world, n), "Node [10,20 100x50]\n");
}

TEST(UiWalk, HiddenAndDisplayNoneNodesAreNotWalkedBelow) {
  World world;
  primary_window(world, 800, 600);
  const Entity root = node(world, 0, 0, 400, 300);
  const Entity text = child(world, root, 0, 0, 100, 20);
  world.insert(text, ui::Text{"Hello"});
  world.insert(text, ui::InheritedVisibility{false});
  // The style is copied, changed and inserted again, so the other settings of the node stay as
  // they were.
  auto style = *world.get<ui::Node>(text);
  style.display = ui::Display::None;
  world.insert(text, style);
  // A span has no layout of its own. Its text joins the label of its parent, "Hello there", and it
  // still counts as one of the two children not shown.
  const Entity span = world.spawn(ui::TextSpan{" there"});
  world.set_parent(span, text);
  const Entity below = child(world, text, 0, 0, 10, 10);

  const auto nodes = walk(world);
  const auto& n = of(nodes, text);
  EXPECT_EQ(flags(n), "hidden display-none");
  EXPECT_EQ(n.hidden_children, 2u) << "the span child counts";
  EXPECT_FALSE(walked(nodes, below));
  EXPECT_EQ(tessarine::dump::ui_line(world, n),
            "  Text [0,0 100x20] \"Hello there\" hidden display-none (+2 children not shown)\n");
  EXPECT_FALSE(n.visible());
}

TEST(UiWalk, ClipFlagsAgainstTheClipAndTheWindow) {
  // flags is the joined text of the flags and shown is what visible() must return. They are
  // separate columns because a node can be without flags and still not be visible.
  struct Case {
    const char* name;
    float x, y, w, h;
    const char* flags;
    bool shown;
  };
  // The scroll container spans 0..100 × 0..100 of an 800 × 600 window.
  const Case cases[] = {
      {"inside", 10, 10, 50, 50, "", true},
      {"99.6 of 100 px inside", 0.4f, 10, 100, 10, "", true},
      {"99.4 of 100 px inside", 0.6f, 10, 100, 10, "clipped", true},
      {"a little taller than the clip leaves", 10, 0.6f, 10, 100, "clipped", true},
      {"outside the clip, inside the window", 200, 10, 50, 50, "clipped-out", false},
      {"touching the clip's edge only", 100, 10, 50, 50, "clipped-out", false},
      {"outside the window as well", 900, 10, 50, 50, "offscreen", false},
      {"touching the window's edge only", 800, 10, 50, 50, "offscreen", false},
      {"smaller than a pixel, outside", 900, 10, 0.5f, 0.5f, "", false},
  };
  // The rows pin three rules. Losing 0.4 px to the clip is tolerated, while losing 0.6 px is
  // flagged. Merely touching an edge counts as outside. A node outside the window is "offscreen"
  // and not "clipped-out" as well. The half-pixel node gets no flag at all, though it is not
  // visible.
  for (const auto& c : cases) {
    World world;
    primary_window(world, 800, 600);
    const Entity root = node(world, 0, 0, 100, 100);
    auto style = *world.get<ui::Node>(root);
    // Overflow is what makes the container's rectangle a clip for its children; the window's
    // rectangle is checked as well.
    style.overflow = ui::Overflow::scroll();
    world.insert(root, style);
    const Entity e = child(world, root, c.x, c.y, c.w, c.h);
    // A probe child: whether it appears in the result tells if the walk went below the node under
    // test.
    const Entity below = child(world, e, c.x, c.y, 1, 1);
    const auto nodes = walk(world);
    const auto& n = of(nodes, e);
    EXPECT_EQ(flags(n), c.flags) << c.name;
    EXPECT_EQ(n.visible(), c.shown) << c.name;
    // Derived from the flags and not from shown, because the half-pixel node is not visible and
    // yet its children are walked.
    const bool walked_below = std::string(c.flags).empty() || std::string(c.flags) == "clipped";
    EXPECT_EQ(walked(nodes, below), walked_below)
        << c.name << ": children of a shown node are walked";
  }
}

TEST(UiWalk, WithoutAPrimaryWindowNothingIsOffscreen) {
  World world;
  // Far outside the 800 × 600 window of the other tests; without a primary window there is no
  // rectangle to measure it against.
  const Entity e = node(world, 5000, 5000, 50, 50);
  const auto nodes = walk(world);
  EXPECT_EQ(flags(of(nodes, e)), "");
  EXPECT_TRUE(of(nodes, e).visible());
}

TEST(UiWalk, LabelsComponentsColoursAndFlags) {
  World world;
  primary_window(world, 800, 600);
  const Entity root = node(world, 0, 0, 400, 300);
  world.insert(root, tessarine::test_types::Panel{});
  world.insert(root, ui::BackgroundColor{ui::Color::srgba(1, 1, 1, 0.01f)});
  const Entity button = child(world, root, 10, 10, 80, 24);
  world.insert(button, tessarine::test_types::Marker<int>{});
  world.insert(button, tsr_design::tokens::Selected{true});
  // The component is present but its value is false, so no "disabled" may appear in the line.
  world.insert(button, tsr_design::tokens::Disabled{false});
  // The bar separates the tooltip's text from its shortcut, and the dump prints both with the bar
  // between them.
  world.insert(button, tsr_design::tooltip::Tooltip::parse("Zoom in|Ctrl+="));
  world.insert(button, tsr_design::form::Bound{"zoom"});
  world.insert(button, ui::Interaction{ui::Interaction::State::Pressed});
  world.insert(button, ui::BackgroundColor{ui::Color::srgb_u8(0x1E, 0x1E, 0x21)});
  world.insert(button, ui::TextColor{ui::Color::white()});
  const Entity label = child(world, button, 12, 12, 30, 20);
  world.insert(label, ui::Text{"Two"});
  world.insert(label, ui::TextColor{ui::Color::srgba(1, 0, 0, 0.5f)});
  // The spans are attached in reading order; together with the label's own text they give "Two" +
  // " col" + "umns".
  for (const char* part : {" col", "umns"})
    world.set_parent(world.spawn(ui::TextSpan{part}), label);
  ui::TextLayoutInfo info;
  // The text was laid out 31.5 wide in a box 30 wide, which is what sets text-overflow.
  info.size = {31.5f, 20};
  world.insert(label, info);

  const auto nodes = walk(world);
  ASSERT_EQ(nodes.size(), 3u) << "the spans have no lines of their own";
  EXPECT_EQ(tessarine::dump::ui_line(world, nodes[0]), "Panel [0,0 400x300]\n")
      << "alpha 0.01 is no background";
  EXPECT_EQ(tessarine::dump::ui_line(world, nodes[1]),
            "  Marker [10,10 80x24] key=zoom tip=\"Zoom in|Ctrl+=\" bg=#1E1E21 selected pressed\n")
      << "no colour without a label; tokens, key and tip are no components";
  EXPECT_EQ(tessarine::dump::ui_line(world, nodes[2]),
            "    Text [12,12 30x20] \"Two columns\" color=#FF0000@0.50 text-overflow\n");
}

TEST(UiWalk, EditableFieldsReportTheirFontSizes) {
  struct Case {
    const char* name;
    std::optional<ui::Val> asked;
    float run_size;  // physical px, at scale 2
    const char* piece;
  };
  // At scale 2 the run sizes are halved: 26 gives 13.0 and 28 gives 14.0, which misses the 13
  // asked for. With a root size of 20, 0.5 rem is 10. The target is 1600 physical or 800 logical
  // px wide, so 1 vw is 8. Without a TextFont there is nothing to compare, and the line leaves the
  // font out.
  const Case cases[] = {
      {"as asked", ui::Val::px(13), 26, " font=13.0"},
      {"laid out larger", ui::Val::px(13), 28, " font=14.0 (asked 13.0) font-mismatch"},
      {"rem units", ui::Val::rem(0.5f), 20, " font=10.0"},
      {"viewport units", ui::Val::vw(1), 16, " font=8.0"},
      {"no font of its own", std::nullopt, 26, ""},
  };
  for (const auto& c : cases) {
    World world;
    world.insert_resource(ui::RootFontSize{20});
    const Entity e = node(world, 0, 0, 200, 24, 2);
    ui::EditableText field;
    field.text = "value";
    world.insert(e, field);
    // The composed text differs from the field's own on purpose: the line must show "value", what
    // the field holds.
    world.insert(e, ui::Text{"value, composed"});
    world.insert(e, ui::ComputedUiRenderTargetInfo{{1600, 1200}, 2});
    if (c.asked) {
      ui::TextFont font;
      font.size = *c.asked;
      world.insert(e, font);
    }
    ui::TextLayoutInfo info;
    info.runs.emplace_back();
    info.runs.back().size = c.run_size;
    world.insert(e, info);
    const auto nodes = walk(world);
    EXPECT_EQ(tessarine::dump::ui_line(world, nodes.at(0)),
              std::string("Text [0,0 200x24] \"value\"") + c.piece + "\n")
        << c.name;
  }
}

TEST(UiWalk, AMaskedFieldIsDumpedAsItIsDrawn) {
  World world;
  const Entity e = node(world, 0, 0, 200, 24, 1);
  ui::EditableText field;
  field.text = "sk-secret";
  field.masked = true;
  world.insert(e, field);
  // The drawn text comes from shown_text(), the way the field appears on screen, so the entity
  // holds both the real text and its masked form.
  world.insert(e, ui::Text{ui::shown_text(field)});
  world.insert(e, ui::ComputedUiRenderTargetInfo{{200, 24}, 1});
  const std::string line = tessarine::dump::ui_line(world, walk(world).at(0));
  EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  // The field's text has nine characters, and masking shows one bullet for each.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "\u2022";
  EXPECT_NE(line.find("\"" + nine + "\""), std::string::npos) << line;
}

TEST(UiWalk, ARootInAWindowOfItsOwnIsMeasuredAgainstIt) {
  World world;
  primary_window(world, 800, 600);
  window::Window settings;
  settings.title = "Settings";
  settings.resolution.set_physical(300, 200);
  const Entity win = world.spawn(settings);
  // The link from a root to its window runs through a camera: the root names the camera, and the
  // camera's render target names the window.
  const Entity camera =
      world.spawn(window::Camera{window::RenderTarget::window(window::WindowRef::of(win))});
  const Entity root = node(world, 0, 0, 300, 200);
  world.insert(root, ui::UiTargetCamera{camera});
  // At x = 500 it lies outside the settings window, 300 wide, but would be inside the primary one,
  // 800 wide. The flag therefore proves which window was used.
  const Entity far = child(world, root, 500, 10, 10, 10);
  const Entity other = node(world, 500, 10, 10, 10);

  const auto nodes = walk(world);
  EXPECT_EQ(of(nodes, root).window, win);
  EXPECT_EQ(of(nodes, far).window, win) << "the whole subtree is in the root's window";
  EXPECT_EQ(flags(of(nodes, far)), "offscreen");
  EXPECT_EQ(of(nodes, other).window, std::nullopt);
  EXPECT_EQ(flags(of(nodes, other)), "") << "the primary window's rectangle is the default";
  EXPECT_EQ(tessarine::dump::ui_line(world, of(nodes, root)),
            "Node [0,0 300x200] window=\"Settings\" 300x200 @1x\n");
  // The records were made before this and still hold the window's entity. The line looks the
  // window up when it is written, so a stale record loses its window part and nothing else.
  world.despawn(win);
  EXPECT_EQ(tessarine::dump::ui_line(world, of(nodes, root)), "Node [0,0 300x200]\n")
      << "a window that is gone is left out";
}

TEST(UiWalk, TheSectionHasItsHeading) {
  World world;
  node(world, 0, 0, 10, 10);
  // The section starts with an empty line, which sets it off from whatever the report wrote
  // before.
  EXPECT_EQ(tessarine::dump::ui_section(world, walk(world)),
            "\n## ui (rect = x,y wxh in logical px)\nNode [0,0 10x10]\n");
}

// The finder over hand-made records.
UiNode record(std::optional<std::string> label, std::optional<std::string> tip = {},
              std::optional<std::string> key = {}, std::vector<std::string_view> flags = {},
              float size = 10) {
  // The record gets a rectangle because the finder skips nodes that are not visible, and a node
  // smaller than 1 × 1 counts as such. An absent label or tooltip differs from an empty one, which
  // the "tip:" selector relies on.
  UiNode n;
  n.label = std::move(label);
  n.tooltip = std::move(tip);
  n.key = std::move(key);
  n.flags = std::move(flags);
  n.rect = {{0, 0}, {size, size}};
  return n;
}

TEST(UiFinder, SelectorsAndTheirStages) {
  // The numbers beside the records are their indexes, which the cases below refer to, so a new
  // record belongs at the end.
  const std::vector<UiNode> nodes{
      record("  Play  "),                                // 0
      record("Display", "Display options|Ctrl+D"),       // 1
      record("play"),                                    // 2
      record("Hidden play", {}, {}, {"hidden"}),         // 3
      record({}, "Zoom in|Ctrl+=", "zoom"),              // 4
      record({}, "", {}, {"clipped", "hovered"}),        // 5
      record("Tiny", {}, "tiny", {}, 0.5f),              // 6
      record("Slide ÉTÉ"),                               // 7
      record({}, {}, " zoom"),                           // 8
      record("Offscreen", "Off", "off", {"offscreen"}),  // 9
  };
  struct Case {
    const char* selector;
    std::vector<std::size_t> want;
  };
  const Case cases[] = {
      {"Play", {0}},                    // trimmed label, stage 1 only
      {"play", {2}},                    // an exact label wins over the case-blind one
      {"PLAY", {0, 1, 2}},              // stage 3: lower-cased containment, visible only
      {"Display options|Ctrl+D", {1}},  // the whole tooltip, stage 2
      {"Display options", {}},          // a tooltip is never searched by part
      {"key:zoom", {4}},
      {"key: zoom", {8}},  // the space belongs to the key
      {"Key:zoom", {}},    // prefixes are case-sensitive: a plain selector
      {"tip:Zoom in|Ctrl+=", {4}},
      {"tip:", {5}},  // an empty tooltip, not every node
      {"flag:clipped", {5}},
      {"flag:hovered", {5}},
      {"flag:hidden", {}},  // never visible
      {"flag:offscreen", {}},
      {"key:tiny", {}},  // smaller than 1 × 1
      {"key:off", {}},
      {"slide été", {7}},  // full Unicode lower-casing
      {"Nope", {}},
  };
  // A later stage runs just when the earlier ones found nothing: "play" stops at record 2, while
  // "PLAY" equals no label and falls through to containment, where "Display" matches too.
  for (const auto& c : cases) {
    const auto found = find(nodes, c.selector);
    std::vector<std::size_t> got;
    // The finder returns pointers into the vector it was given, so subtracting the vector's start
    // gives the index. The vector must outlive the result.
    for (const UiNode* n : found) got.push_back(static_cast<std::size_t>(n - nodes.data()));
    EXPECT_EQ(got, c.want) << '"' << c.selector << '"';
  }
  // A selector starting with a space misses stage 1 (labels are trimmed, the
  // selector is not) and finds every label containing it, whatever the case.
  const auto spaced = find(nodes, " play");
  // Record 0 matches because containment looks at the untrimmed label, "  Play  ". "Hidden play"
  // contains the selector as well but is hidden, and "Display" has no space in it.
  std::vector<std::size_t> got;
  for (const UiNode* n : spaced) got.push_back(static_cast<std::size_t>(n - nodes.data()));
  EXPECT_EQ(got, (std::vector<std::size_t>{0}));
}

TEST(UiFinder, TwoMatchesComeInListOrder) {
  const std::vector<UiNode> nodes{record("Two columns"), record("Other"), record("two columns!")};
  // Neither label equals the selector, so both are found by containment and neither is preferred.
  const auto found = find(nodes, "columns");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], &nodes[0]) << "the first match is the first in dump order";
  EXPECT_EQ(found[1], &nodes[2]);
}

TEST(UiFinder, WindowNames) {
  World world;
  // The document entity stays null, because looking a window up by number or title doesn't need
  // its document.
  auto spawn_window = [&](const char* title, std::optional<std::uint32_t> number) {
    window::Window w;
    w.title = title;
    const Entity e = world.spawn(w);
    if (number) world.insert(e, tessarine::windows::DocumentWindow{Entity{}, *number});
    return e;
  };
  const Entity one = spawn_window("Tessarine", 1);
  const Entity two = spawn_window("Deck Été", 2);
  // This number is 2 to the power of 32, one more than 32 bits can hold. The titles from here on
  // start with "#" to show which selectors are read as numbers and which fall back to titles.
  const Entity titled = spawn_window("#4294967296", std::nullopt);
  const Entity seven = spawn_window("#7", std::nullopt);
  const Entity letters = spawn_window("#abc", std::nullopt);
  const Entity minus = spawn_window("#-1", std::nullopt);
  const Entity hash = spawn_window("#", std::nullopt);
  struct Case {
    const char* name;
    std::optional<Entity> want;
  };
  // A sign or a leading zero still makes a number, so "#+2" and "#02" both mean window 2. Text
  // that doesn't parse as one is compared with the titles: "#abc" has a window, "#+" has none.
  // Titles are not trimmed, so the trailing space in the last row prevents a match.
  const Case cases[] = {
      {"#1", one},
      {"#+2", two},
      {"#02", two},
      {"#3", std::nullopt},
      {"#7", std::nullopt},     // a number is never looked up as a title
      {"#4294967296", titled},  // beyond 32 bits: a title
      {"#abc", letters},
      {"#-1", minus},
      {"#", hash},
      {"#+", std::nullopt},
      {"tessarine", one},
      {"TESSARINE", one},
      {"deck Été", two},
      {"deck éTé", std::nullopt},  // only ASCII letters ignore case
      {"Tessarine ", std::nullopt},
  };
  (void)seven;
  for (const auto& c : cases)
    EXPECT_EQ(tessarine::dump::window_named(world, c.name), c.want) << c.name;
}

}  // namespace

namespace {

TEST(DocumentWindows, TheStartUpWindowBecomesWindowOne) {
  World world;
  // Must do nothing in an empty world, and the next call must do nothing while there is a window
  // but no active document.
  tessarine::windows::adopt_startup_window(world);  // nothing to adopt: no window, no document
  const Entity win = primary_window(world, 1280, 800);
  tessarine::windows::adopt_startup_window(world);
  EXPECT_FALSE(world.has<tessarine::windows::DocumentWindow>(win)) << "no active document yet";

  // An empty document is enough, because adoption needs an active document and not its content.
  const Entity doc = world.spawn(tsr_document_session::document::EditorDocument{});
  ASSERT_TRUE(tsr_document_session::document::activate_document(world, doc));
  tessarine::windows::adopt_startup_window(world);
  ASSERT_TRUE(world.has<tessarine::windows::DocumentWindow>(win));
  EXPECT_EQ(*world.get<tessarine::windows::DocumentWindow>(win),
            (tessarine::windows::DocumentWindow{doc, 1}));
  // Calling it again must leave the window as it is: it keeps number 1 and is not numbered anew.
  tessarine::windows::adopt_startup_window(world);
  EXPECT_EQ(world.get<tessarine::windows::DocumentWindow>(win)->number, 1u) << "adopted once";
  EXPECT_EQ(tessarine::dump::window_named(world, "#1"), win);
}

}  // namespace
