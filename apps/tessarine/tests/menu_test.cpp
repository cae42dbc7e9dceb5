// The menu model, its entry builders, the in-window menu, the shortcut
// list and the toolbar, as tables and world tests without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/arrange.hpp"
#include "tessarine/capture.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/layout/toolbar.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tessarine/windows/tabs.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_model/framing.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"
#include "window/requests.hpp"

namespace {

using tessarine::menu::Entry;
using tessarine::menu::Item;
using tessarine::menu::Menu;
using tessarine::menu::MenuBar;
using tessarine::menu::MenuState;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using tsr_design::popover::MenuItem;

// Builds the bar straight from a hand-filled state, so the model tests need no world and no frame.
// The result is a value: items and submenus looked up in it point into it, and the caller has to
// keep it alive while using them.
MenuBar bar_of(const MenuState& s) { return MenuBar{tessarine::menu::menu_bar(s)}; }

// Gives a reference into the given bar, so a temporary bar must not be passed when the result is
// kept. A title that matches nothing yields a shared empty menu, which has no entries; taking
// front() or back() of those entries is then not allowed.
const Menu& menu_named(const MenuBar& bar, std::string_view title) {
  static const Menu none;
  for (const auto& m : bar.menus)
    if (m.title == title) return m;
  return none;
}

// Keeps the order in which the bar lists its items, so a comparison with a fixed list checks the
// menu order as well as which items are enabled.
std::vector<std::string> enabled_paths(const MenuBar& bar) {
  std::vector<std::string> out;
  for (const auto& [path, item] : bar.items())
    if (item.enabled) out.push_back(path);
  return out;
}

// Searches one level and does not descend into nested submenus. Items and separators give a null
// menu() and are passed over. The pointer leads into the given entries and dies with them; null
// means no submenu has that title.
const Menu* submenu(const std::vector<Entry>& entries, std::string_view title) {
  for (const auto& e : entries)
    if (const auto* m = e.menu(); m && m->title == title) return m;
  return nullptr;
}

// Compares the complete list of enabled paths instead of probing single items, so a command that
// newly stays enabled during a presentation fails here just as one that stops being enabled does.
TEST(MenuModel, WhilePresentingOnlyTheSessionCommandsAreEnabled) {
  MenuState s;
  s.presenting = true;
  const auto bar = bar_of(s);
  const std::vector<std::string> want{"File > Close",
                                      "File > Quit",
                                      "View > Appearance > Light",
                                      "View > Appearance > Dark",
                                      "View > Appearance > System Setting",
                                      "View > Enter Full Screen",
                                      "Play > Stop Presentation",
                                      "Play > Limit Frame Rate > Off",
                                      "Play > Limit Frame Rate > 24 fps",
                                      "Play > Limit Frame Rate > 25 fps",
                                      "Play > Limit Frame Rate > 30 fps",
                                      "Play > Limit Frame Rate > 60 fps"};
  EXPECT_EQ(enabled_paths(bar), want);
}

// In the light table, commands on elements are off and commands on slides stay on. Delete depends
// on the number of slides: with one slide it is disabled, with two it is enabled, so the last
// slide can't be deleted from the menu.
TEST(MenuModel, TheLightTableLeavesSlideArrangingOn) {
  struct Case {
    std::size_t slides;
    bool delete_enabled;
  };
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    MenuState s;
    s.light_table = true;
    // The model takes the number of slides from the length of this list, one skip flag per slide.
    // It is the one input that differs between the two cases, so it alone decides whether Delete
    // is enabled.
    s.skipped.assign(c.slides, false);
    // A text element and a selection of two are set, so a disabled Bold or Group below comes from
    // the light table and not from having nothing to act on.
    s.element = tessarine::menu::ElementState{};
    s.element->is_text = true;
    s.selected_count = 2;
    const auto bar = bar_of(s);
    const auto at = [&](std::string_view path) { return bar.find(path); };
    const std::string name = std::to_string(c.slides) + " slides";
    ASSERT_TRUE(at("Element > Bold")) << name;
    EXPECT_FALSE(at("Element > Bold")->enabled) << name;
    EXPECT_FALSE(at("Arrange > Group")->enabled) << name;
    EXPECT_TRUE(at("Slide > New Slide")->enabled) << name;
    EXPECT_TRUE(at("Edit > Duplicate")->enabled) << name;
    EXPECT_EQ(at("Edit > Delete")->enabled, c.delete_enabled) << name;
  }
}

TEST(MenuModel, OpenRecentHoldsTheRecentsAndClearMenu) {
  MenuState s;
  MenuBar bar;
  // Rebuilds the outer bar from the current state and returns a pointer into it. The bar has to
  // live outside the lambda or the pointer would dangle on return. Each call replaces the bar, so
  // a pointer from an earlier call must not be used after the next one.
  auto recent = [&] {
    bar = bar_of(s);
    return submenu(menu_named(bar, "File").entries, "Open Recent");
  };
  const Menu* none = recent();
  ASSERT_TRUE(none);
  // With no recents the submenu still exists, holding a disabled Clear Menu and no separator.
  ASSERT_EQ(none->entries.size(), 1u);
  EXPECT_EQ(none->entries[0].item()->title, "Clear Menu");
  EXPECT_FALSE(none->entries[0].item()->enabled);
  s.recents = {"Talk", "Notes"};
  const Menu* two = recent();
  // Two recents, a separator and Clear Menu make four entries. The command carries the zero-based
  // position in the list, so the second entry, "Notes", sends OpenRecent(1).
  ASSERT_EQ(two->entries.size(), 4u);
  EXPECT_EQ(two->entries[1].item()->command, Command::OpenRecent(1));
  EXPECT_TRUE(two->entries[1].item()->enabled);
  EXPECT_TRUE(two->entries[2].is_separator());
  EXPECT_TRUE(two->entries[3].item()->enabled);
}

TEST(MenuModel, OpenSharedListsTheCatalogueTheOfflineCopiesThenRefresh) {
  MenuState s;
  MenuBar bar;
  // Works like the lambda for the recents: the bar outside is rebuilt and the pointer leads into
  // it, so each result has to be checked before the next call.
  auto shared = [&] {
    bar = bar_of(s);
    return submenu(menu_named(bar, "File").entries, "Open Shared\u2026");
  };
  const Menu* none = shared();
  ASSERT_TRUE(none);
  // With neither shared documents nor offline copies, Refresh stands alone without a separator
  // above it.
  ASSERT_EQ(none->entries.size(), 1u);
  EXPECT_EQ(none->entries[0].item()->command, Command(Kind::RefreshShared));
  const std::string a = "11111111-1111-4111-8111-111111111111";
  const std::string copy = "22222222-2222-4222-8222-222222222222";
  s.shared_documents = {{a, "Roadmap"}};
  const Menu* listed = shared();
  // One document, the separator and Refresh make three entries. The state holds the id as text,
  // while the command carries the parsed Uuid, so an entry's command can be compared only after
  // parsing the same text.
  ASSERT_EQ(listed->entries.size(), 3u);
  EXPECT_EQ(listed->entries[0].item()->title, "Roadmap");
  EXPECT_EQ(listed->entries[0].item()->command, Command::OpenShared(*common::Uuid::parse(a)));
  EXPECT_TRUE(listed->entries[1].is_separator());
  s.offline_copies = {{copy, "Roadmap \u00b7 22222222"}};
  const Menu* both = shared();
  // The offline copies add one entry however many there are, since they sit in a submenu of their
  // own between the documents and the separator: document, submenu, separator, Refresh.
  ASSERT_EQ(both->entries.size(), 4u);
  const Menu* copies = submenu(both->entries, "Recovered Offline Copies");
  ASSERT_TRUE(copies);
  ASSERT_EQ(copies->entries.size(), 1u);
  EXPECT_EQ(copies->entries[0].item()->title, "Roadmap \u00b7 22222222");
  EXPECT_EQ(copies->entries[0].item()->command, Command::OpenOfflineCopy(*common::Uuid::parse(copy)));
  EXPECT_TRUE(both->entries[2].is_separator());
  EXPECT_EQ(both->entries[3].item()->command, Command(Kind::RefreshShared));
  // Without documents the copies' submenu moves to the top, and the separator stays because there
  // is still something above Refresh.
  s.shared_documents.clear();
  EXPECT_EQ(shared()->entries.size(), 3u) << "the copies alone, the line and Refresh";
}

// Fixes the order of the top-level menus and the places of Quit and Settings, which end the File
// and Edit menus. A command appended after either of them fails here.
TEST(MenuModel, TheInWindowMenusEndWithQuitAndSettings) {
  const auto bar = bar_of(MenuState{});
  std::vector<std::string> titles;
  for (const auto& m : bar.menus) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Insert", "Slide", "Element",
                                              "Arrange", "Play", "Help"}));
  EXPECT_EQ(menu_named(bar, "File").entries.back().item()->title, "Quit");
  EXPECT_EQ(menu_named(bar, "Edit").entries.back().item()->title, "Settings\u2026");
  // Passing false asks for the spelling of the shortcut with Ctrl; the other calls in these tests
  // that take such a flag expect the same spelling.
  EXPECT_EQ(bar.find("File > Save")->shortcut->label(false), "Ctrl+S");
}

// A path is matched without regard to case, to the spaces around ">" and to the ending dots:
// "file>save as" finds "Save As…", and "zoom in..." finds an item whatever form its ellipsis
// takes. A path that stops at a submenu, such as "View > Appearance", finds nothing, because find
// returns items.
TEST(MenuModel, FindMatchesPathsLoosely) {
  const auto bar = bar_of(MenuState{});
  struct Case {
    const char* path;
    std::optional<Kind> kind;
  };
  const Case cases[] = {{"VIEW > zoom in...", Kind::ZoomIn},
                        {"file>save as", Kind::SaveAs},
                        {"View > Command Palette", Kind::OpenPalette},
                        {"View > Appearance", std::nullopt},
                        {"View > Nothing", std::nullopt}};
  for (const auto& c : cases) {
    const auto found = bar.find(c.path);
    // Reduces the result to an optional kind so that a found command and a miss can be compared
    // with one EXPECT_EQ.
    EXPECT_EQ(found ? std::optional<Kind>(found->command.kind()) : std::nullopt, c.kind) << c.path;
  }
}

// Covers the step from menu entries to popup rows. Separators that would stand first, last or next
// to another are removed, and a submenu in which nothing can be chosen is shown disabled.
TEST(MenuModel, PopupItemsDropLoneSeparatorsAndDisableEmptySubmenus) {
  MenuState s;
  Item item = s.item("One", Kind::Save);
  // Six entries become three rows. The leading separator goes, "One" stays, the two separators in
  // the middle become one, "Sub" loses both of its separators and is left empty and disabled, and
  // the trailing separator goes.
  const std::vector<Entry> entries{
      Entry::separator(),
      Entry::from(item),
      Entry::separator(),
      Entry::separator(),
      Entry::submenu(Menu("Sub", {Entry::separator(), Entry::separator()})),
      Entry::separator()};
  const auto items = tessarine::menu::popup_items(entries, false);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].label, "One");
  EXPECT_EQ(items[0].shortcut, "Ctrl+S");
  EXPECT_TRUE(items[1].is_separator());
  EXPECT_EQ(items[2].label, "Sub");
  EXPECT_TRUE(items[2].disabled);
  EXPECT_TRUE(items[2].children.empty());

  // The same item switched off. Submenu A holds nothing but this one and is disabled; B also holds
  // an enabled item, and one is enough to keep the whole submenu open to the user.
  Item off = s.item("Off", Kind::Save).when(false);
  const auto one_on = tessarine::menu::popup_items(
      {Entry::submenu(Menu("A", {Entry::from(off)})),
       Entry::submenu(Menu("B", {Entry::from(off), Entry::from(item)}))},
      false);
  EXPECT_TRUE(one_on[0].disabled);
  EXPECT_FALSE(one_on[1].disabled);
}

// Checks the insert lists against the toolbar's own tables, then the check mark in the block style
// list. The second argument of insert_entries decides whether the list starts with "Slide" or
// directly with "Heading".
TEST(MenuModel, InsertListsAndBlockStyleChecks) {
  MenuState s;
  const auto entries = tessarine::menu::insert_entries(s, false);
  EXPECT_EQ(entries.front().item()->title, "Heading");
  const auto* shape = submenu(entries, "Shape");
  const auto* chart = submenu(entries, "Chart");
  ASSERT_TRUE(shape && chart);
  EXPECT_EQ(shape->entries.size(), 19u);
  EXPECT_EQ(chart->entries.size(), 7u);
  EXPECT_EQ(shape->entries[1].item()->title, "Rounded Rectangle");
  EXPECT_EQ(shape->entries.back().item()->title, "Arrow Right");
  EXPECT_EQ(tessarine::menu::insert_entries(s, true).front().item()->title, "Slide");
  // The menu bar and the toolbar offer the same shapes and charts in the same order.
  const auto titles = [](const auto& menu) {
    // Reads item() of each entry without a null check, so it suits menus made up of items alone. A
    // separator or a nested submenu added to Shape or Chart would break this helper.
    std::vector<std::string> out;
    for (const auto& e : menu->entries) out.push_back(e.item()->title);
    return out;
  };
  // The toolbar's tables pair an insert kind with its label. Comparing the labels as ordered lists
  // makes a shape added in one place, or put elsewhere in the order, fail until both agree.
  const auto labels = [](const auto& pairs) {
    std::vector<std::string> out;
    for (const auto& [kind, label] : pairs) out.push_back(label);
    return out;
  };
  EXPECT_EQ(titles(shape), labels(tessarine::layout::toolbar::shape_inserts()));
  EXPECT_EQ(titles(chart), labels(tessarine::layout::toolbar::chart_inserts()));

  s.element = tessarine::menu::ElementState{};
  s.element->is_text = true;
  // The state names the current block style by its command. The entry that sends the same command
  // gets the check, so H2 marks "Heading 2" and no other entry.
  s.element->block_command = Command(Kind::H2);
  const auto element = tessarine::menu::element_entries(s);
  const auto* styles = submenu(element, "Block Style");
  ASSERT_TRUE(styles);
  std::vector<std::string> checked;
  // The check is optional: an item that can't be checked has no value, and is counted here as
  // unchecked.
  for (const auto& e : styles->entries)
    if (e.item()->checked.value_or(false)) checked.push_back(e.item()->title);
  EXPECT_EQ(checked, std::vector<std::string>{"Heading 2"});
}

TEST(MenuModel, StackingAndSlideEntries) {
  MenuState s;
  s.element = tessarine::menu::ElementState{};
  s.slide_element_count = 2;
  std::vector<std::string> stacking;
  // Picks the entries by command kind instead of by position, so other arrange entries may come
  // and go. Separators and submenus have a null item() and are skipped.
  for (const auto& e : tessarine::menu::arrange_entries(s))
    if (const auto* i = e.item(); i && i->command.kind() == Kind::Order)
      stacking.push_back(i->title);
  EXPECT_EQ(stacking, (std::vector<std::string>{"Bring to Front", "Bring Forward", "Send Backward",
                                                "Send to Back"}));

  // Three slides with the middle one skipped. Slide numbers are zero-based here.
  s.skipped = {false, true, false};
  struct Case {
    std::uint64_t slide;
    bool up, down, remove, skip_checked;
  };
  // The first slide can't move up and the last can't move down. Slide 1 lies between them, can do
  // both, and shows the skip check because its flag is true. Slide 3 is past the end of the three:
  // the entries are still built, but all of the tested ones are disabled and the skip check is
  // off.
  for (const Case c : {Case{0, false, true, true, false}, Case{1, true, true, true, true},
                       Case{2, true, false, true, false}, Case{3, false, false, false, false}}) {
    const auto entries = tessarine::menu::slide_entries(s, c.slide);
    const std::string name = "slide " + std::to_string(c.slide);
    // These entries are read by fixed position: 2 is the removal, 4 the skip check, 6 and 7 the
    // moves up and down. Inserting an entry or separator earlier in slide_entries shifts them, and
    // these numbers have to follow.
    EXPECT_EQ(entries[2].item()->enabled, c.remove) << name;
    EXPECT_EQ(entries[4].item()->checked, std::optional<bool>(c.skip_checked)) << name;
    EXPECT_EQ(entries[6].item()->enabled, c.up) << name;
    EXPECT_EQ(entries[7].item()->enabled, c.down) << name;
  }
}

// The shortcut list gives each item with the path of its menu apart from its title. A nested menu
// is joined with "›", as in "Element › Block Style", unlike the ">" used in paths for find.
TEST(MenuModel, ShortcutLabelsListEveryItemWithAShortcut) {
  const auto labels = bar_of(MenuState{}).shortcut_labels(false);
  const auto has = [&](std::string_view path, std::string_view title, std::string_view label) {
    return std::any_of(labels.begin(), labels.end(), [&](const auto& l) {
      return l.path == path && l.title == title && l.label == label;
    });
  };
  EXPECT_TRUE(has("File", "Save", "Ctrl+S"));
  EXPECT_TRUE(has("Element \u203A Block Style", "Heading 1", "Ctrl+Alt+Shift+1"));
  EXPECT_FALSE(has("File", "Import Markdown\u2026", ""));
}

// --- In the world.

struct MenuWorld : shell_test::ShellApp {
  // Returns the menus asked for since the previous call. The cursor is kept in the struct and
  // moves on with each read, so a test first calls this once and drops the result to leave out
  // what start-up or earlier steps may have sent.
  std::vector<tsr_design::popover::OpenMenu> menus() {
    std::vector<tsr_design::popover::OpenMenu> out;
    menu_cursor.read(*world().messages<tsr_design::popover::OpenMenu>(),
                     [&](const tsr_design::popover::OpenMenu& m) { out.push_back(m); });
    return out;
  }
  // The read position has to last as long as the world; a cursor made anew in each call would
  // deliver earlier messages again.
  ecs::MessageCursor<tsr_design::popover::OpenMenu> menu_cursor;
};

// The bar is a resource with a change tick. The test makes one change that no menu entry reflects
// and one that an entry does, and looks at the tick to tell whether the resource was written.
TEST(MenuWorld, TheModelIsReplacedOnlyWhenItChanges) {
  MenuWorld w;
  w.step();
  const auto* bar = w.world().get_resource<MenuBar>();
  ASSERT_TRUE(bar);
  ASSERT_TRUE(bar->find("View > Status Bar"));
  EXPECT_EQ(bar->find("View > Status Bar")->checked, std::optional<bool>(false));
  // Reads the tick from the world on each call, so the comparisons below see its current value and
  // not a copy from before the step.
  const auto ticks = [&] { return w.world().resource_ticks(ecs::type_id<MenuBar>())->changed; };
  const auto before = ticks();
  w.studio().session().set_status("Something", false);  // no entry shows the status
  w.step();
  EXPECT_EQ(ticks(), before);
  // View > Status Bar takes its check from this flag, so the newly built model differs from the
  // old one and replaces it. The bar is then fetched again from the world instead of being read
  // through the earlier pointer.
  w.chrome().status_bar = true;
  w.step();
  EXPECT_NE(ticks(), before);
  EXPECT_EQ(w.world().get_resource<MenuBar>()->find("View > Status Bar")->checked,
            std::optional<bool>(true));
}

// The main menu is anchored at the Menu button, so the button must have a size before a command
// can open it. Several commands in the same frame open one menu.
TEST(MenuWorld, MainMenuOpensOnceAtALaidOutMenuButton) {
  MenuWorld w;
  const auto button = w.single<tessarine::menu::MenuButton>();
  ASSERT_FALSE(button.is_null());
  (void)w.menus();
  w.world().write_message(Command(Kind::MainMenu));
  w.step();
  EXPECT_TRUE(w.menus().empty()) << "a button without a size opens nothing";
  // Gives the button a size by hand, as the test has no window to lay it out.
  w.lay_out(button, 36, 30);
  // Both commands are written before the step, so they are read in the same frame; the expected
  // count of one shows that they are merged.
  w.world().write_message(Command(Kind::MainMenu));
  w.world().write_message(Command(Kind::MainMenu));
  w.step();
  const auto opened = w.menus();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].anchor, button);
  ASSERT_FALSE(opened[0].items.empty());
  // The popup holds the whole menu bar: each top-level menu becomes a submenu row, from "File"
  // first to "Help" last.
  EXPECT_EQ(opened[0].items[0].label, "File");
  EXPECT_EQ(opened[0].items.back().label, "Help");
}

// Goes through the key press instead of the command. The button is laid out first, because opening
// by key is bound by the same need for a sized button.
TEST(MenuWorld, F10OpensTheInWindowMenu) {
  MenuWorld w;
  w.lay_out(w.single<tessarine::menu::MenuButton>(), 36, 30);
  (void)w.menus();
  window::KeyboardInput key;
  key.key_code = window::KeyCode::F10;
  w.world().write_message(key);
  w.step();
  const auto opened = w.menus();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].items.front().label, "File");
}

// A picture and a heading on the first slide; `current` becomes the
// session's current element.
struct FramingWorld : MenuWorld {
  // Element ids shared by the fixture and the tests, so a case can name the element it selects
  // without searching the slide.
  static constexpr std::uint64_t picture = 900, heading = 901;
  // Adds both elements to the first slide of the deck the shell starts with. Neither is selected
  // until current() is called.
  FramingWorld() {
    auto& slide = studio()->deck.slides[0];
    tsr_model::deck::Element p;
    p.id = picture;
    p.kind = tsr_model::deck::ElementKind::Image;
    slide.elements.push_back(p);
    tsr_model::deck::Element h;
    h.id = heading;
    h.kind = tsr_model::deck::ElementKind::headline(1);
    slide.elements.push_back(h);
  }
  // Selects on the first slide, where both elements are, and runs one frame so that the rest of
  // the program sees the new selection. Passing nullopt clears the selection.
  void current(std::optional<std::uint64_t> id) {
    studio()->current = 0;
    studio()->element = id;
    step();
  }
};

TEST(MenuWorld, CropAndMaskItemsFollowTheCurrentElement) {
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  using F = tessarine::menu::Framing;
  struct Case {
    const char* name;
    std::optional<std::uint64_t> element;
    bool cropped, crop_session, masked;
    F want;
    bool reset_enabled;
  };
  constexpr auto P = FramingWorld::picture;
  constexpr auto H = FramingWorld::heading;
  // The expected framing is written by position: may be framed, being cropped, has a crop, has a
  // mask. A cropped picture gives {true, false, true, false}. Reset Crop is enabled by a crop or
  // by a running crop session. A masked heading can't be framed, yet its mask can still be
  // removed.
  const Case cases[] = {
      {"no element", std::nullopt, true, true, true, {}, false},
      {"a plain picture", P, false, false, false, {true, false, false, false}, false},
      {"a cropped picture", P, true, false, false, {true, false, true, false}, true},
      {"a picture being cropped", P, false, true, false, {true, true, false, false}, true},
      {"a masked picture", P, false, false, true, {true, false, false, true}, false},
      {"a heading", H, false, false, true, {false, false, false, true}, false},
      {"a heading while the picture crops", H, false, true, false, {}, false},
  };
  for (const auto& c : cases) {
    FramingWorld w;
    auto& props = w.studio()->props;
    // The crop is written to the picture whichever element the case selects. In the "no element"
    // row the picture is therefore cropped, and the expected empty framing shows that a crop on an
    // unselected element does not count.
    if (c.cropped) (void)tsr_model::framing::write_crop(props, P, {0.1f, 0, 0, 0});
    if (c.masked && c.element)
      props.set(Target::element(*c.element), "mask", PropValue::text("circle"));
    w.current(c.element);
    // Read at once: without a drawn picture the stage would end the session.
    if (c.crop_session) {
      // The crop session belongs to the picture in every case that has one. With the heading
      // selected, the session is for another element, so Crop is neither enabled nor checked.
      tessarine::stage::crop::CropMode mode;
      mode.element = P;
      w.stage().crop = mode;
    }
    // Reads the state directly from the world instead of taking the MenuBar resource, which is
    // rebuilt in a step; no step may run here, as the crop session would be lost.
    const auto state = tessarine::menu::read_state(w.world());
    ASSERT_TRUE(state) << c.name;
    EXPECT_EQ(state->framing, c.want) << c.name;
    const auto bar = bar_of(*state);
    const auto crop = bar.find("Element > Crop");
    ASSERT_TRUE(crop) << c.name;
    EXPECT_EQ(crop->enabled, c.want.can_frame) << c.name;
    EXPECT_EQ(crop->checked, std::optional<bool>(c.want.cropping)) << c.name;
    EXPECT_EQ(bar.find("Element > Reset Crop")->enabled, c.reset_enabled) << c.name;
    EXPECT_EQ(bar.find("Element > Remove Mask")->enabled, c.want.has_mask) << c.name;
  }
}

// An export waiting for its destination counts as running.
tessarine::export_::DocumentExport busy_export() {
  tessarine::export_::DocumentExport slot;
  // Filling hand_over is what makes the slot count as running; the other fields keep their
  // defaults.
  slot.hand_over = tessarine::export_::HandOver{"", tessarine::platform::Dialog(nullptr)};
  return slot;
}

// Takes the state of an untouched world, then changes each source and reads again. No step runs in
// between, so the second state reflects exactly what was put in the world and not what a system
// made of it.
TEST(MenuWorld, StateFieldsComeFromTheirSources) {
  MenuWorld w;
  auto& world = w.world();
  const auto before = *tessarine::menu::read_state(world);
  EXPECT_FALSE(before.export_busy);
  EXPECT_FALSE(before.style_copied);
  EXPECT_FALSE(before.has_guides);
  EXPECT_FALSE(before.vim);
  EXPECT_FALSE(before.build_controls);
  EXPECT_FALSE(before.animated_background) << "no engine and a flat deck";
  EXPECT_EQ(before.tabs, (std::pair<std::uint64_t, std::uint64_t>{1, 0}));

  // The export is attached to the entity of the window's document. That link matters at the end of
  // the test, when another entity gets an export too.
  world.insert(w.document, busy_export());
  world.insert_resource(
      tessarine::arrange::StyleClipboard{std::nullopt, tsr_model::arrange::Style{}});
  const float guide[] = {120};
  (void)tsr_model::arrange::set_guides(w.studio()->props, tsr_model::arrange::Axis::Horizontal,
                                       guide);
  const auto view = world.spawn(tsr_editor_ui::EditorVim{});
  // Vim mode is kept by the adapter of an editor view, not by a global setting. The state finds it
  // through the ActiveEditor resource, so the view has to be both enabled and named as the active
  // one.
  world.get_mut<tsr_editor_ui::EditorVim>(view)->get().adapter.set_enabled(w.editor(), true);
  world.insert_resource(tessarine::editor::host::ActiveEditor{view});
  w.studio()->presenter = tsr_document_session::Presenter::On;
  // Two switches of the playback feed separate fields: builds_enabled gives build_controls, and
  // spatial_view gives preview_3d. Neither makes has_build_controls or animated_background true,
  // as those depend on what the deck contains.
  auto playback = tessarine::preview::Playback::fresh();
  playback.builds_enabled = true;
  playback.spatial_view = true;
  world.insert_resource(std::move(playback));
  // A second window joins the primary one in a tab group. The tabs pair goes from {1, 0} for the
  // lone window to {2, 2}.
  const auto other = world.spawn(tessarine::windows::DocumentWindow{});
  world.insert(w.primary, tessarine::windows::DocumentWindow{w.document, 1});
  tessarine::windows::tabs::NativeTabs tabs;
  tabs.groups.push_back({{w.primary, other}, w.primary});
  world.insert_resource(std::move(tabs));

  const auto s = *tessarine::menu::read_state(world);
  EXPECT_TRUE(s.export_busy);
  EXPECT_TRUE(s.style_copied);
  EXPECT_TRUE(s.has_guides);
  EXPECT_TRUE(s.vim);
  EXPECT_TRUE(s.presenter);
  EXPECT_TRUE(s.preview_3d);
  EXPECT_TRUE(s.build_controls);
  EXPECT_FALSE(s.has_build_controls) << "the slide has no build steps";
  EXPECT_FALSE(s.animated_background) << "3D alone animates nothing on a flat deck";
  EXPECT_EQ(s.tabs, (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
  const auto bar = bar_of(s);
  EXPECT_FALSE(bar.find("File > Print")->enabled) << "printing waits for the export";

  // A second document's export leaves the answer open: not busy.
  world.spawn(busy_export());
  EXPECT_FALSE(tessarine::menu::read_state(world)->export_busy);
}

// A right-click is first kept as a pending request and opened a frame later. When a window switch
// comes to rest between the two, the request must be dropped, or a menu would open for the window
// that was left.
TEST(ContextMenus, AWindowSwitchComingToRestDropsTheRequestNotYetOpened) {
  MenuWorld w;
  w.world().write_message(
      tsr_design::context::ContextClick{w.single<tessarine::menu::MenuButton>(), {30, 26}});
  w.step();
  ASSERT_TRUE(w.world().get_resource<tessarine::menu::context::Pending>()->pending());
  // Calls the hooks directly, so the test needs no real window switch. They have to run after the
  // step that records the request and before the step that would open it.
  tessarine::windows::state::run_rest_hooks(w.world());
  EXPECT_FALSE(w.world().get_resource<tessarine::menu::context::Pending>()->pending());
  ecs::MessageCursor<tsr_design::popover::OpenMenuAt> cursor;
  // One step would be enough to open a pending menu; the second leaves room for a late one before
  // the count is taken.
  w.step();
  w.step();
  std::size_t opened = 0;
  cursor.read(*w.world().messages<tsr_design::popover::OpenMenuAt>(),
              [&](const tsr_design::popover::OpenMenuAt&) { ++opened; });
  EXPECT_EQ(opened, 0u);
}

TEST(ContextMenus, EntriesByKind) {
  using tessarine::menu::context::Context;
  using CKind = tessarine::menu::context::Kind;
  MenuState s;
  // Runs the entries through popup_items, so the lists below are what the user would see, after
  // lone separators are gone. A separator appears here by its label, "-".
  const auto titles = [&](Context c) {
    std::vector<std::string> out;
    for (const auto& item :
         tessarine::menu::popup_items(tessarine::menu::context::entries_for(s, c), false))
      out.push_back(item.label);
    return out;
  };
  struct Case {
    Context context;
    std::vector<std::string> want;
  };
  // For EditorText the second value chooses between two lists: with 3 the entries act on the
  // element, with 2 they are the same four as in a text field. The state has no selection here,
  // and the lists are complete all the same, since disabled entries keep their place.
  const Case cases[] = {
      {{CKind::Toolbar}, {"Navigator", "Inspector", "Speaker Notes", "-", "Command Palette\u2026"}},
      {{CKind::TextField}, {"Cut", "Copy", "Paste", "Select All"}},
      {{CKind::NavigatorList}, {"New Slide", "-", "Hide Skipped Slides"}},
      {{CKind::EditorText, 3}, {"Cut", "Copy", "-", "Duplicate Element", "Delete Element"}},
      {{CKind::EditorText, 2}, {"Cut", "Copy", "Paste", "Select All"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(titles(c.context), c.want) << static_cast<int>(c.context.kind);

  // A picture without crop or mask: no empty picture group; no block style.
  s.element = tessarine::menu::ElementState{};
  const auto element = titles({CKind::Element});
  EXPECT_EQ(std::count(element.begin(), element.end(), "Crop"), 0);
  EXPECT_EQ(std::count(element.begin(), element.end(), "Block Style"), 0);
  s.element->is_text = true;
  const auto text = titles({CKind::Element});
  EXPECT_EQ(std::count(text.begin(), text.end(), "Block Style"), 1);
}

// A capture element gets one more entry, below a separator at the end of its menu, and its wording
// depends on the source. An element with no capture source keeps "Delete Element" as its last
// entry.
TEST(ContextMenus, ACaptureSourceOffersItsPickerAfterTheElementItems) {
  using tessarine::menu::CaptureSource;
  using CKind = tessarine::menu::context::Kind;
  struct Case {
    CaptureSource source;
    const char* last;
  };
  const Case cases[] = {{CaptureSource::Window, "Choose Window\u2026"},
                        {CaptureSource::Screen, "Choose Display\u2026"},
                        {CaptureSource::None, "Delete Element"}};
  for (const Case& c : cases) {
    MenuState s;
    s.element = tessarine::menu::ElementState{};
    s.element->capture = c.source;
    const auto items =
        tessarine::menu::popup_items(tessarine::menu::context::entries_for(s, {CKind::EditorText, 3}), false);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().label, c.last);
    // Without a capture source there is no picker, so the checks on the separator and on the
    // action have nothing to look at.
    if (c.source == CaptureSource::None) continue;
    EXPECT_TRUE(items[items.size() - 2].is_separator()) << c.last;
    ASSERT_TRUE(items.back().action);
    // An action can hold commands of different types, and get returns null when the type asked for
    // is not the one held. Both sources send the same Refresh; they differ in the label alone.
    const auto* sent = items.back().action->get<tessarine::capture::CaptureAction>();
    ASSERT_NE(sent, nullptr) << c.last;
    EXPECT_EQ(*sent, tessarine::capture::CaptureAction::Refresh);
    EXPECT_EQ(items.back().disabled, !s.available(tessarine::menu::Command(tessarine::menu::Command::Kind::Duplicate)))
        << "as available as Duplicate";
  }
  // Without a selected element the item is there but disabled.
  tessarine::menu::MenuState none;
  // Starting from an empty list leaves exactly what with_capture adds: the separator at 0 and the
  // picker at 1.
  const auto plain = tessarine::menu::context::with_capture(none, {}, CaptureSource::Screen);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_FALSE(plain[1].item()->enabled);
}

TEST(ContextMenus, AToolbarRightClickOpensOneFrameLater) {
  MenuWorld w;
  ecs::MessageCursor<tsr_design::popover::OpenMenuAt> cursor;
  // The cursor lives outside the lambda, so each call returns just the menus opened since the last
  // one. The final check relies on this, as the menu from the first click would otherwise be found
  // again.
  const auto opened = [&] {
    std::vector<tsr_design::popover::OpenMenuAt> out;
    cursor.read(*w.world().messages<tsr_design::popover::OpenMenuAt>(),
                [&](const tsr_design::popover::OpenMenuAt& m) { out.push_back(m); });
    return out;
  };
  w.world().write_message(
      tsr_design::context::ContextClick{w.single<tessarine::menu::MenuButton>(), {30, 26}});
  w.step();
  EXPECT_TRUE(opened().empty()) << "the menu waits one frame";
  w.step();
  const auto menus = opened();
  ASSERT_EQ(menus.size(), 1u);
  // The menu opens at the point of the click, carried over unchanged from the frame in which the
  // click was recorded.
  EXPECT_EQ(menus[0].position, (std::array<float, 2>{30, 26}));
  EXPECT_EQ(menus[0].items.back().label, "Command Palette\u2026");

  // From here a presentation is running. Two steps follow the click because of the one-frame wait;
  // after a single step the result would be empty even if the menu were going to open.
  w.world().insert_resource(tessarine::engine::Presenting{});
  w.world().write_message(
      tsr_design::context::ContextClick{w.single<tessarine::layout::Toolbar>(), {300, 26}});
  w.step();
  w.step();
  EXPECT_TRUE(opened().empty()) << "no context menu while presenting";
}

// The list is anchored at the title button, which this test does not lay out: unlike the main
// menu, it opens without a sized anchor. Each row's title is the shortcut, two spaces and the
// command, and the detail is the menu it is found in.
TEST(MenuWorld, KeyboardShortcutsListAtTheTitle) {
  MenuWorld w;
  ecs::MessageCursor<tsr_design::popover::OpenList> cursor;
  w.world().write_message(Command(Kind::ShortcutsHelp));
  w.step();
  std::vector<tsr_design::popover::OpenList> lists;
  cursor.read(*w.world().messages<tsr_design::popover::OpenList>(),
              [&](const tsr_design::popover::OpenList& l) { lists.push_back(l); });
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].title, "Keyboard Shortcuts");
  EXPECT_EQ(lists[0].anchor, w.single<tessarine::layout::TitleButton>());
  const auto save = std::find_if(lists[0].rows.begin(), lists[0].rows.end(),
                                 [](const auto& r) { return r.title == "Ctrl+S  Save"; });
  ASSERT_NE(save, lists[0].rows.end());
  EXPECT_EQ(save->detail, "File");
  // The menu's "Save As…" is listed without its ellipsis.
  const auto save_as = std::find_if(lists[0].rows.begin(), lists[0].rows.end(), [](const auto& r) {
    return r.title == "Ctrl+Shift+S  Save As";
  });
  EXPECT_NE(save_as, lists[0].rows.end());
}

// Checks that the Menu button is the first child of the toolbar's leading part, then the tooltips.
// The tooltips are gathered from the whole world, so the test finds out that a control exists but
// not where it stands.
TEST(Toolbar, ControlsAndTooltips) {
  MenuWorld w;
  const auto lead = w.single<tessarine::layout::toolbar::ToolbarLeading>();
  ASSERT_FALSE(lead.is_null());
  const auto* children = w.world().get<ecs::Children>(lead);
  ASSERT_TRUE(children && !children->entities.empty());
  EXPECT_TRUE(w.world().get<tessarine::menu::MenuButton>(children->entities.front()));
  std::vector<std::string> tips;
  for (auto [e, tip] : w.world().query<ecs::Entity, const tsr_design::tooltip::Tooltip>()) {
    (void)e;
    // Joins label and shortcut with "|". A wanted text without "|", such as "Menu", therefore also
    // demands that the tooltip has no shortcut.
    tips.push_back(tip.shortcut.empty() ? tip.label : tip.label + "|" + tip.shortcut);
  }
  for (const char* want :
       {"Menu", "Toggle Slides|Ctrl+Alt+1", "Insert a slide or a block", "Project Settings|Ctrl+3",
        "Light Table|Ctrl+4", "Play from current slide|Ctrl+P", "Play options",
        "Toggle Inspectors|Ctrl+Alt+0"}) {
    EXPECT_NE(std::find(tips.begin(), tips.end(), want), tips.end()) << want;
  }
}

// One press on the toolbar's empty part asks to move the window; a second soon after asks to
// maximise it, or to restore it when it was maximised before. Presses on a button or with the
// secondary button ask for nothing, and they do not count as the first half of a double press.
TEST(Toolbar, PressesOnItsBackgroundMoveAndMaximiseTheWindow) {
  MenuWorld w;
  using Request = tessarine::layout::toolbar::WindowRequest;
  ecs::MessageCursor<Request> cursor;
  const auto requests = [&] {
    std::vector<Request::Kind> out;
    cursor.read(*w.world().messages<Request>(), [&](const Request& r) { out.push_back(r.kind); });
    return out;
  };
  const auto bar = w.single<tessarine::layout::Toolbar>();
  const auto button = w.single<tessarine::menu::MenuButton>();
  // Sends the press to the entity itself, with no hit testing, and runs a frame so the request can
  // be read.
  const auto press = [&](ecs::Entity on, ui::PointerButton b = ui::PointerButton::Primary) {
    ui::Pointer<ui::Press> p;
    p.hit = on;
    p.event.button = b;
    (void)w.world().trigger_targets(p, on);
    w.step();
  };
  press(button);
  EXPECT_TRUE(requests().empty()) << "a press on a button";
  press(bar, ui::PointerButton::Secondary);
  EXPECT_TRUE(requests().empty()) << "a secondary press";
  press(bar);
  EXPECT_EQ(requests(), std::vector<Request::Kind>{Request::Kind::Move});
  press(bar);
  EXPECT_EQ(requests(), std::vector<Request::Kind>{Request::Kind::Maximize});
  // Lets enough time pass that the next press starts anew. Without it, the press would come right
  // after the double press above instead of counting as a single one.
  w.step(std::chrono::seconds(1));
  press(bar);
  EXPECT_EQ(requests(), std::vector<Request::Kind>{Request::Kind::Move});
  press(bar);
  EXPECT_EQ(requests(), std::vector<Request::Kind>{Request::Kind::Restore});
}

// Follows the requests one stage further, from the toolbar's own message to the one the window
// layer reads. Move becomes DragMove there, and the window named in the request is carried along.
TEST(Toolbar, ItsAsksReachTheWindowLayerForTheWindowTheyName) {
  MenuWorld w;
  using Asked = window::WindowRequest;
  ecs::MessageCursor<Asked> cursor;
  const auto asked = [&] {
    std::vector<Asked> out;
    cursor.read(*w.world().messages<Asked>(), [&](const Asked& r) { out.push_back(r); });
    return out;
  };
  const auto bar = w.single<tessarine::layout::Toolbar>();
  const auto press = [&] {
    ui::Pointer<ui::Press> p;
    p.hit = bar;
    p.event.button = ui::PointerButton::Primary;
    (void)w.world().trigger_targets(p, bar);
    w.step();
  };
  const struct {
    const char* name;
    Asked::Kind kind;
  } presses[] = {
      {"a press moves", Asked::Kind::DragMove},
      {"a double press maximises", Asked::Kind::Maximize},
      {"the next press moves", Asked::Kind::DragMove},
      {"the next double press restores", Asked::Kind::Restore},
  };
  for (std::size_t i = 0; i < std::size(presses); ++i) {
    // The pause comes before the third press only. The first and second have to stay close
    // together to form a double press, and so do the third and fourth.
    if (i == 2) w.step(std::chrono::seconds(1));
    press();
    EXPECT_EQ(asked(), (std::vector<Asked>{{presses[i].kind, w.primary}})) << presses[i].name;
  }

  // Each ask goes to the window it names, in order; an entity that is no
  // window, or one gone, gets none.
  using Request = tessarine::layout::toolbar::WindowRequest;
  // Three targets: a second window, an entity without a Window, and a window that is despawned
  // before the requests are sent, so that its id no longer refers to anything alive.
  const ecs::Entity second = w.world().spawn(window::Window{});
  const ecs::Entity plain = w.world().spawn();
  const ecs::Entity gone = w.world().spawn(window::Window{});
  w.world().despawn(gone);
  // Five requests go in and three come out. Those for the plain and the despawned entity are
  // dropped without holding up the ones after them, and the rest keep their order.
  for (const Request r : {Request{Request::Kind::Restore, second}, Request{Request::Kind::Maximize, plain},
                          Request{Request::Kind::Maximize, gone}, Request{Request::Kind::Maximize, second},
                          Request{Request::Kind::Move, w.primary}})
    w.world().write_message(r);
  w.step();
  EXPECT_EQ(asked(), (std::vector<Asked>{{Asked::Kind::Restore, second},
                                         {Asked::Kind::Maximize, second},
                                         {Asked::Kind::DragMove, w.primary}}));
}

// The toolbar's Insert list starts with "Slide" and a separator, then goes on with the blocks. It
// opens without the button having been laid out, unlike the main menu.
TEST(Toolbar, InsertOpensItsListAtTheInsertButton) {
  MenuWorld w;
  (void)w.menus();
  w.world().write_message(Command(Kind::InsertMenu));
  w.step();
  const auto opened = w.menus();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].anchor, w.single<tessarine::layout::InsertButton>());
  ASSERT_GE(opened[0].items.size(), 3u);
  EXPECT_EQ(opened[0].items[0].label, "Slide");
  EXPECT_TRUE(opened[0].items[1].is_separator());
  EXPECT_EQ(opened[0].items[2].label, "Heading");
}

// A popup row as one text: "—" for a separator, "label|shortcut", then
// " (off)" when disabled and " [x]" when checked, and "/n" for a submenu of
// n entries.
std::vector<std::string> rows(const std::vector<MenuItem>& items) {
  // The parts are added in a fixed order: shortcut, number of children, "(off)", "[x]". A submenu
  // with five entries reads "Limit Frame Rate/5", and a disabled item "Show in Folder (off)". An
  // empty submenu can't be told from a plain item, as the count is written only when there are
  // children.
  std::vector<std::string> out;
  for (const auto& i : items) {
    if (i.is_separator()) {
      out.push_back("\u2014");
      continue;
    }
    std::string r = i.shortcut.empty() ? i.label : i.label + "|" + i.shortcut;
    if (!i.children.empty()) r += "/" + std::to_string(i.children.size());
    if (i.disabled) r += " (off)";
    if (i.checked) r += " [x]";
    out.push_back(std::move(r));
  }
  return out;
}

TEST(ToolbarMenus, TheFileMenuByFileAndManagedDocuments) {
  struct Case {
    const char* name;
    bool has_file, managed;
    std::vector<std::string> rows;
  };
  // A document without a file keeps "Show in Folder" but disabled, so its rows stay in the same
  // places. Managed documents drop that row altogether and offer "Duplicate" in place of "Save
  // As…" under the same shortcut, which makes eleven rows instead of twelve.
  const Case cases[] = {
      {"a saved document",
       true,
       false,
       {"New|Ctrl+N", "Open\u2026|Ctrl+O", "Import Markdown\u2026", "\u2014", "Save|Ctrl+S",
        "Save As\u2026|Ctrl+Shift+S", "Show in Folder", "Export Tessarine Copy\u2026",
        "Export\u2026|Ctrl+E", "\u2014", "Project Settings\u2026|Ctrl+3", "Settings\u2026|Ctrl+,"}},
      {"a document without a file",
       false,
       false,
       {"New|Ctrl+N", "Open\u2026|Ctrl+O", "Import Markdown\u2026", "\u2014", "Save|Ctrl+S",
        "Save As\u2026|Ctrl+Shift+S", "Show in Folder (off)", "Export Tessarine Copy\u2026",
        "Export\u2026|Ctrl+E", "\u2014", "Project Settings\u2026|Ctrl+3", "Settings\u2026|Ctrl+,"}},
      {"managed documents",
       false,
       true,
       {"New|Ctrl+N", "Open\u2026|Ctrl+O", "Import Markdown\u2026", "\u2014", "Save|Ctrl+S",
        "Duplicate|Ctrl+Shift+S", "Export Tessarine Copy\u2026", "Export\u2026|Ctrl+E", "\u2014",
        "Project Settings\u2026|Ctrl+3", "Settings\u2026|Ctrl+,"}},
  };
  for (const auto& c : cases) {
    const auto items = tessarine::layout::toolbar::file_menu(c.has_file, false, c.managed);
    EXPECT_EQ(rows(items), c.rows) << c.name;
  }
  const auto items = tessarine::layout::toolbar::file_menu(false, false, false);
  // Pairs a row's position with the command it must send. Positions 3 and 9 are missing because
  // they are the separators.
  const std::pair<std::size_t, Kind> commands[] = {
      {0, Kind::NewDocument}, {1, Kind::Load},        {2, Kind::ImportMarkdown},
      {4, Kind::Save},        {5, Kind::SaveAs},      {6, Kind::RevealInFinder},
      {7, Kind::ExportCopy},  {8, Kind::ExportSheet}, {10, Kind::ProjectSettings},
      {11, Kind::Settings}};
  // Stops the test if a row was added or removed, since the positions in the table would then be
  // wrong or past the end.
  ASSERT_EQ(items.size(), 12u);
  for (const auto& [at, kind] : commands) {
    EXPECT_TRUE(items[at].action == tsr_design::action::Action::from(Command(kind)))
        << items[at].label;
  }
}

// Builds the menu twice, from a default state and with three settings changed, and expects the
// rows to differ in their checks alone.
TEST(ToolbarMenus, ThePlayMenuFollowsTheChecksAndEndsWithTheFrameRate) {
  MenuState s;
  const std::vector<std::string> plain = {"Play from Current Slide|Ctrl+P",
                                          "Play from Beginning|Ctrl+Alt+P",
                                          "Present Fullscreen\u2026",
                                          "\u2014",
                                          "Preview Slide Builds",
                                          "Preview Transition",
                                          "\u2014",
                                          "Show Webcam Overlay",
                                          "Presenter Window",
                                          "Limit Frame Rate/5"};
  EXPECT_EQ(rows(tessarine::layout::toolbar::play_menu(s)), plain);
  s.webcam_overlay = true;
  s.presenter = true;
  s.frame_rate = tsr_app_commands::presentation::FrameRateLimit::Fps30;
  const auto items = tessarine::layout::toolbar::play_menu(s);
  // Starts from the unchecked rows and marks two of them: 7 is the webcam overlay and 8 the
  // presenter window. The frame rate leaves no mark on its own row; its check is on "30 fps"
  // inside the submenu.
  auto checked = plain;
  checked[7] += " [x]";
  checked[8] += " [x]";
  EXPECT_EQ(rows(items), checked);
  EXPECT_EQ(rows(items.back().children),
            (std::vector<std::string>{"Off", "24 fps", "25 fps", "30 fps [x]", "60 fps"}));
  EXPECT_TRUE(items[0].action == tsr_design::action::Action::from(Command(Kind::PlayCurrent)));
  EXPECT_TRUE(items[8].action == tsr_design::action::Action::from(Command(Kind::TogglePresenter)));
}

TEST(ToolbarMenus, TheInsertMenuWithItsListsAndMediaNotes) {
  // For the media rows the shortcut field holds a note on the platforms instead of a key, which is
  // why rows() prints it after the "|".
  const auto items = tessarine::layout::toolbar::insert_menu(false);
  EXPECT_EQ(rows(items),
            (std::vector<std::string>{
                "Slide|Ctrl+Shift+N", "\u2014", "Heading", "Paragraph", "Bulleted list", "Quote",
                "Code", "Table", "Image", "Shape/19", "Chart/7", "\u2014",
                "Video|macOS \u00b7 Windows \u00b7 Linux \u00b7 web",
                "Webcam|macOS \u00b7 iPadOS \u00b7 Windows \u00b7 Linux \u00b7 web",
                "Window|macOS \u00b7 Linux", "Screen|macOS \u00b7 Linux \u00b7 web",
                "Web page|macOS, opt-in build", "3D Object|macOS \u00b7 Windows \u00b7 Linux"}));
  using IK = tsr_app_commands::command::InsertKind;
  EXPECT_TRUE(items[0].action == tsr_design::action::Action::from(Command(Kind::InsertSlide)));
  // Positions count the separators too: 4 is "Bulleted list" and 17 the last row, "3D Object".
  EXPECT_TRUE(items[4].action == tsr_design::action::Action::from(Command::Insert(IK::List)));
  EXPECT_TRUE(items[17].action == tsr_design::action::Action::from(Command::Insert(IK::Model)));
  // The submenus are the toolbar's lists, in their order, with no notes.
  const std::pair<std::size_t, std::vector<tessarine::layout::toolbar::InsertPair>> lists[] = {
      {9, tessarine::layout::toolbar::shape_inserts()},
      {10, tessarine::layout::toolbar::chart_inserts()}};
  for (const auto& [at, pairs] : lists) {
    const auto& children = items[at].children;
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(children.size(), pairs.size()) << items[at].label;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(children[i].label, pairs[i].second) << items[at].label << " " << i;
      EXPECT_TRUE(children[i].shortcut.empty()) << children[i].label;
      // Compares the action as well as the label, so a row that shows one shape but inserts
      // another is caught.
      EXPECT_TRUE(children[i].action ==
                  tsr_design::action::Action::from(Command::Insert(pairs[i].first)))
          << children[i].label;
    }
  }
  EXPECT_EQ(items[9].children[1].label, "Rounded Rectangle");
  EXPECT_EQ(items[10].children[1].label, "Horizontal Bar");
}

// Clicks the title twice, first for a document with no file and then for one with a path, and
// compares the menus that open.
TEST(Toolbar, TheTitleOpensTheFileMenu) {
  MenuWorld w;
  const auto title = w.single<tessarine::layout::TitleButton>();
  (void)w.menus();
  (void)w.world().trigger_targets(ui::Pointer<ui::Click>{}, title);
  w.step();
  const auto opened = w.menus();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].anchor, title);
  EXPECT_FALSE(opened[0].align_left);
  const auto has = [&](std::string_view label) {
    return std::any_of(opened[0].items.begin(), opened[0].items.end(),
                       [&](const MenuItem& i) { return i.label == label; });
  };
  EXPECT_TRUE(has("Save As\u2026"));
  const auto folder = std::find_if(opened[0].items.begin(), opened[0].items.end(),
                                   [](const MenuItem& i) { return i.label == "Show in Folder"; });
  ASSERT_NE(folder, opened[0].items.end());
  EXPECT_TRUE(folder->disabled) << "a document without a file";

  // Setting the path is enough for the document to count as having a file; the test creates
  // nothing on disk.
  w.studio().session().path = std::filesystem::path("/tmp/deck.tessarine");
  (void)w.world().trigger_targets(ui::Pointer<ui::Click>{}, title);
  w.step();
  const auto again = w.menus();
  ASSERT_EQ(again.size(), 1u);
  // Compares whole items, with their actions, shortcuts and disabled flags, against a menu built
  // directly by file_menu. Here it is enough to show that the click passes on the session's state,
  // as the rows themselves are checked elsewhere.
  EXPECT_EQ(again[0].items, tessarine::layout::toolbar::file_menu(true, false))
      << "a document with a file shows its folder";
}

}  // namespace
