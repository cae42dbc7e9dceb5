// The Theme tab's gallery and the sheet's live slide preview as world
// tests: cards, search, the chosen card, sample pictures, the hover
// picture, and the preview picture's size, content and render target.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "laid_out_node.hpp"
#include "project_world.hpp"
#include "render3d/asset_server.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/navigator/filter.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tessarine/theme_previews.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/themes/theme.hpp"

namespace {

using project_test::Kind;
using project_test::ProjectWorld;
using project_test::Tab;
namespace project = tessarine::project;
namespace slides = deck_runtime::slides;
using tsr_app_commands::command::Command;
using tsr_design::form::spec::FormEdit;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The sheet's world with a laid-out preview slot and an asset server over
// an empty folder (every picture is missing).
struct GalleryWorld : ProjectWorld {
  // The folder name carries the process id, so test processes running side by side keep apart.
  // Worlds within one process share the path, and the destructor deletes it, so two GalleryWorlds
  // must not be alive at once; the loops below let one die before the next is made.
  GalleryWorld() {
    root = std::filesystem::temp_directory_path() / ("tsr-gallery-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    world().insert_resource(render3d::AssetServer(root));
    // The sizes expected below come from this slot: min(900 − 50, (600 − 94) × 16 / 9) = min(850,
    // 899.6) = 850 wide, and 850 × 9 / 16 = 478.1, rounded to 478 high.
    lay_out_slot({900, 600});
    // The hover picture needs a pointer inside the window, so the world starts with one there.
    set_cursor(std::pair{400.0F, 300.0F});
  }
  ~GalleryWorld() { std::filesystem::remove_all(root); }

  // Writes the layout by hand. Calling it again stands for a resized window, and the change takes
  // effect with the next step or frame.
  void lay_out_slot(ui::Vec2 size) { ui_test::lay_out(world(), single<project::PreviewSlot>(), size, size / 2); }
  void set_cursor(std::optional<std::pair<float, float>> at) {
    world().get_mut<window::Window>(primary)->get().cursor_position = at;
  }
  // The current slide converted, then one frame.
  void frame() {
    // The conversion comes first, so the step sees an engine slide that matches the studio's
    // current slide. A test that wants a stale engine slide calls step() alone.
    tessarine::engine::convert_current(world());
    step();
  }
  std::vector<ecs::Entity> cards() { return marked<project::ThemeCard>(); }
  // The empty id finds the Default card. An id without a card gives the null entity, not a
  // failure.
  ecs::Entity card(std::string_view id) {
    for (const ecs::Entity e : cards())
      if (world().get<project::ThemeCard>(e)->id == id) return e;
    return ecs::Entity::null();
  }
  ecs::Entity search() { return single<project::ThemeSearch>(); }
  // Replaces the field's text directly instead of sending keys, then runs a step so that the
  // filter, the placeholder and the scroll position can follow.
  void type(std::string text) {
    world().get_mut<ui::EditableText>(search())->get().text = std::move(text);
    step();
  }
  std::vector<std::string> shown_cards() {
    std::vector<std::string> out;
    for (const ecs::Entity e : cards())
      if (shown(e)) out.push_back(world().get<project::ThemeCard>(e)->id);
    return out;
  }
  std::vector<std::string> selected_cards() {
    std::vector<std::string> out;
    for (const ecs::Entity e : cards())
      if (world().get<tsr_design::tokens::Selected>(e)->value) out.push_back(world().get<project::ThemeCard>(e)->id);
    return out;
  }
  // The cursor remembers how far it has read, so a call returns the edits sent since the call
  // before. A test can call it once and drop the result to start from a clean slate.
  std::vector<FormEdit> edits() {
    std::vector<FormEdit> out;
    if (const auto* queue = world().messages<FormEdit>()) cursor.read(*queue, [&](const FormEdit& e) { out.push_back(e); });
    return out;
  }
  // Empty while no preview is up. The entity is looked up afresh on each call, as the preview
  // comes and goes with the tab and the sheet.
  std::optional<ecs::Entity> preview_slide() {
    const auto all = marked<project::PreviewSlide>();
    return all.empty() ? std::nullopt : std::optional(all.front());
  }
  // Dereferences without a check, so a preview slide must exist: assert preview_slide() first. The
  // reference points into the component; copy the slide to compare it after a later frame.
  const slides::SlideSurface& surface() { return *world().get<slides::SlideSurface>(*preview_slide()); }
  const project::PreviewContent& content() { return *world().get_resource<project::PreviewContent>(); }
  tessarine::preview::Playback& playback() { return world().resource_mut<tessarine::preview::Playback>()->get(); }
  tessarine::engine::Engine& engine() { return world().resource_mut<tessarine::engine::Engine>()->get(); }

  std::filesystem::path root;
  ecs::MessageCursor<FormEdit> cursor;
};

// The expected ids in display order: the Default card, whose id is empty, and then the themes in
// catalog order. Tests compare whole vectors, so the order counts as well.
std::vector<std::string> every_card() {
  std::vector<std::string> out{""};
  for (const auto& theme : tsr_model::themes::catalog()) out.push_back(theme.id());
  return out;
}

// --- Cards and search

TEST(ThemeGallery, TheDefaultCardThenOneCardPerCatalogTheme) {
  GalleryWorld w;
  ASSERT_FALSE(tsr_model::themes::catalog().empty());
  std::vector<std::string> ids;
  for (const ecs::Entity e : w.cards()) ids.push_back(w.world().get<project::ThemeCard>(e)->id);
  EXPECT_EQ(ids, every_card());
  EXPECT_EQ(w.world().get<project::ThemeCard>(w.card(""))->search, "default standard tessarine styles");
  const auto& clear = *tsr_model::themes::theme("clear");
  // A card's search text is its title, a space and its subtitle, lower-cased. That space is what
  // stops a word of the query from matching across the two.
  EXPECT_EQ(w.world().get<project::ThemeCard>(w.card("clear"))->search,
            tessarine::navigator::filter::lower(clear.title() + " " + clear.description()));
  for (const char* text : {"Default", "Standard Tessarine styles", "Clear", "Search themes"})
    EXPECT_TRUE(w.has_text(text)) << text;
  EXPECT_EQ(w.world().get<ui::EditableText>(w.search())->text, "");
  // Pictures wait for the Theme tab.
  EXPECT_EQ(w.marked<project::Samples>().size(), w.cards().size());
  // A card holds a Samples marker until its pictures are made, and the ThemeSample entities take
  // over from it once the Theme tab has shown.
  EXPECT_TRUE(w.marked<project::ThemeSample>().empty());
}

TEST(ThemeGallery, EveryWordMatchesSomewhereButNotAcrossTheTitlesEnd) {
  const std::string search = "clear a clean, readable sans theme: dark text on white, one blue accent.";
  struct Case {
    const char* query;
    bool want;
  };
  // The query is split at white space, and its words must each occur somewhere in the text, in
  // whatever order. For "ear rea", "ear" is found in "clear" and "rea" in "readable"; "cleara"
  // fails because the text has a space before the "a".
  const Case cases[] = {
      {"blue clean", true},
      {"clean blue", true},
      {"ear rea", true},          // pieces of words
      {"cleara", false},          // the title's end run into the subtitle's start
      {"clear red", false},       // one word missing
      {"", true},                 // blank: every card
      {"   ", true},
      {"\u3000blue\u00a0clear\u2003", true},  // Unicode white space splits too
      {"blue\u3000", true},
  };
  for (const Case& c : cases) EXPECT_EQ(project::matches(search, c.query), c.want) << '"' << c.query << '"';
}

TEST(ThemeSearch, AQueryShowsTheMatchingCardsHidesThePlaceholderAndScrollsUp) {
  GalleryWorld w;
  w.open();
  const ecs::Entity hint = w.single<project::ThemeSearchHint>();
  const ecs::Entity scroll = w.single<project::ColumnScroll>();
  // A hint without a Visibility component counts as Inherited, the same as one that was set back
  // to it.
  const auto visibility = [&] {
    const auto* v = w.world().get<ui::Visibility>(hint);
    return v ? *v : ui::Visibility::Inherited;
  };
  struct Case {
    const char* text;
    std::vector<std::string> cards;
    ui::Visibility hint;
  };
  // The order matters, since a scroll reset is expected at each change of the query. Going from
  // three blanks to an empty field shows the same cards but still resets, so the blanks are not
  // trimmed away before the comparison.
  const std::vector<Case> cases = {
      {"BLUE Accent", {"clear"}, ui::Visibility::Hidden},  // lower-cased
      {"styles standard", {""}, ui::Visibility::Hidden},
      {"defaultstandard", {}, ui::Visibility::Hidden},
      {"   ", every_card(), ui::Visibility::Hidden},  // blanks are a query
      {"", every_card(), ui::Visibility::Inherited},
  };
  for (const Case& c : cases) {
    // The column is moved off the top first; otherwise an offset of 0 afterwards would prove
    // nothing.
    w.world().insert(scroll, ui::ScrollPosition{{0, 120}});
    w.type(c.text);
    EXPECT_EQ(w.shown_cards(), c.cards) << '"' << c.text << '"';
    EXPECT_EQ(visibility(), c.hint) << '"' << c.text << '"';
    EXPECT_EQ(w.world().get<ui::ScrollPosition>(scroll)->offset.y, 0.0F) << '"' << c.text << '"';
  }
  // The same query again, in other case: the column keeps its place.
  w.type("Clear");
  // Set after "Clear" has done its own reset. "CLEAR" lower-cases to the same query, so the 120
  // has to survive it.
  w.world().insert(scroll, ui::ScrollPosition{{0, 120}});
  w.type("CLEAR");
  EXPECT_EQ(w.world().get<ui::ScrollPosition>(scroll)->offset.y, 120.0F);
}

TEST(ThemeSearch, EscapeInTheFocusedFieldEmptiesItAndKeepsTheSheet) {
  GalleryWorld w;
  w.open();
  w.type("blue");
  // Escape has two meanings here: with the field focused it empties the field and drops the focus,
  // and without a focus it closes the sheet. The focus is therefore set by hand before the first
  // press.
  w.world().resource_mut<ui::InputFocus>()->get().set(w.search());
  w.step();
  w.escape();
  EXPECT_EQ(w.world().get<ui::EditableText>(w.search())->text, "");
  EXPECT_FALSE(w.world().get_resource<ui::InputFocus>()->entity.has_value());
  EXPECT_TRUE(w.chrome_seen().project_settings);
  // The text is already empty at this point; one more step lets the cards follow it.
  w.step();
  EXPECT_EQ(w.shown_cards(), every_card());
  // Escape later, with nothing focused, cancels the sheet.
  w.escape();
  EXPECT_FALSE(w.chrome_seen().project_settings);
  // The query survives closing and opening again.
  w.open();
  w.type("blue");
  // With the sheet open, the same command closes it. settle() then runs the slide-up to its end,
  // so the next open() starts from a sheet that is really closed.
  w.send(Command(Kind::ProjectSettings));
  w.settle();
  w.open();
  EXPECT_EQ(w.shown_cards(), std::vector<std::string>{"clear"});
}

TEST(ThemeSearch, AnotherTabOrAClosedSheetTakesTheFocusFromTheField) {
  GalleryWorld w;
  w.open();
  const ecs::Entity bar = w.single<project::ThemeSearchBar>();
  w.world().resource_mut<ui::InputFocus>()->get().set(w.search());
  w.click(w.tab_button(Tab::Overrides));
  w.step();
  EXPECT_FALSE(w.world().get_resource<ui::InputFocus>()->entity.has_value());
  EXPECT_FALSE(w.shown(bar));
  w.click(w.tab_button(Tab::Theme));
  w.step();
  EXPECT_TRUE(w.shown(bar));
  // Another field keeps its focus.
  const ecs::Entity other = w.world().spawn(ui::Node{}, ui::EditableText{});
  w.world().resource_mut<ui::InputFocus>()->get().set(other);
  w.click(w.tab_button(Tab::Stats));
  w.step();
  EXPECT_EQ(w.world().get_resource<ui::InputFocus>()->entity, other);
}

// --- The chosen card and a click

TEST(ThemeSelect, TheCardOfTheDecksThemeNameIsSelected) {
  struct Case {
    const char* name;
    std::optional<PropValue> value;
    std::vector<std::string> selected;
  };
  // An absent name and a value that is not a text both count as the Default card. A text that
  // names no catalog theme selects nothing, because the deck does have a theme but no card stands
  // for it.
  const std::vector<Case> cases = {
      {"no theme.name", std::nullopt, {""}},
      {"a catalog theme", PropValue::text("clear"), {"clear"}},
      {"a theme the catalog lacks", PropValue::text("brise"), {}},
      {"not a text", PropValue::number(3), {""}},
  };
  for (const Case& c : cases) {
    // A fresh world for each case, so no selection flag is left over from the one before.
    GalleryWorld w;
    (void)w.props().set(Target::deck(), "theme.name", std::nullopt);
    if (c.value) (void)w.props().set(Target::deck(), "theme.name", *c.value);
    w.open();
    EXPECT_EQ(w.selected_cards(), c.selected) << c.name;
  }
  // Closed, the flags stay as they were.
  GalleryWorld w;
  (void)w.props().set(Target::deck(), "theme.name", std::nullopt);
  w.open();
  w.send(Command(Kind::ProjectSettings));
  w.settle();
  (void)w.props().set(Target::deck(), "theme.name", PropValue::text("clear"));
  w.step();
  // The deck now says "clear", yet Default stays marked: a closed sheet does not follow the deck's
  // properties.
  EXPECT_EQ(w.selected_cards(), std::vector<std::string>{""});
}

TEST(ThemeSelect, AClickSendsTheDecksThemeNameAlsoForTheSelectedCard) {
  GalleryWorld w;
  (void)w.props().set(Target::deck(), "theme.name", std::nullopt);
  w.open();
  (void)w.edits();
  const auto key = tsr_inspector_ui::bindings::property(tsr_inspector_ui::bindings::Scope::Deck, "theme.name");
  w.click(w.card("clear"));
  auto sent = w.edits();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].key, key);
  EXPECT_EQ(sent[0].value, PropValue::text("clear"));
  EXPECT_TRUE(sent[0].scope.has_value());
  // The selected Default card still sends, with no value: it clears.
  ASSERT_EQ(w.selected_cards(), std::vector<std::string>{""});
  // The click on "clear" only sent an edit and did not change the deck, which is why Default is
  // still the selected card here. Its edit carries the same key but no value, which stands for
  // removing the property.
  w.click(w.card(""));
  sent = w.edits();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].key, key);
  EXPECT_FALSE(sent[0].value.has_value());
  // Only on the open sheet's Theme tab.
  w.click(w.tab_button(Tab::Overrides));
  w.step();
  // The card entity still exists while its tab is hidden, so the click has a target. What is
  // tested is that no edit comes out of it.
  w.click(w.card("clear"));
  EXPECT_TRUE(w.edits().empty()) << "another tab";
  w.send(Command(Kind::ProjectSettings));
  w.settle();
  w.click(w.card("clear"));
  EXPECT_TRUE(w.edits().empty()) << "the sheet closed";
}

// --- Pictures

TEST(ThemeSamples, EachCardLoadsSamplesZeroAndTwoOnceTheThemeTabShows) {
  GalleryWorld w;
  // Chosen before opening, so that the sheet comes up on Overrides and the Theme tab has not yet
  // been shown in this world.
  w.chrome().project_tab = Tab::Overrides;
  w.open();
  EXPECT_TRUE(w.marked<project::ThemeSample>().empty()) << "not before the Theme tab shows";
  w.click(w.tab_button(Tab::Theme));
  w.step();
  w.step();
  EXPECT_TRUE(w.marked<project::Samples>().empty());
  for (const ecs::Entity card : w.cards()) {
    const std::string id = w.world().get<project::ThemeCard>(card)->id;
    // The pictures' box has to stay the card's first child for this lookup to hold.
    const ecs::Entity box = w.world().children(card).front();
    std::vector<project::ThemeSample> samples;
    for (const ecs::Entity e : w.world().children(box)) {
      samples.push_back(*w.world().get<project::ThemeSample>(e));
      EXPECT_EQ(w.node(e).width, ui::Val::px(78)) << id;
      // 78 × 9 / 16 = 43.875: the small pictures keep an exact 16:9 shape without rounding, unlike
      // the large one.
      EXPECT_EQ(w.node(e).height, ui::Val::px(43.875F)) << id;
    }
    EXPECT_EQ(samples, (std::vector<project::ThemeSample>{{id, 0}, {id, 2}})) << id;
    EXPECT_EQ(w.world().children(box).size(), 2U) << id;
  }
  // Another visit loads nothing more.
  w.send(Command(Kind::ProjectSettings));
  w.settle();
  w.open();
  // A second load would double this count. The first visit used up the Samples markers, so nothing
  // is left to trigger one.
  EXPECT_EQ(w.marked<project::ThemeSample>().size(), 2 * w.cards().size());
  // Every file is missing here: each picture stays empty. (The scripted
  // run shows pictures the program wrote.)
  for (const ecs::Entity e : w.marked<project::ThemeSample>())
    EXPECT_FALSE(w.world().get<ui::ImageNode>(e)->texture.impl);
}

TEST(ThemeSamples, TheFilesReadAreThoseTheThemePreviewsNameSmallAndLarge) {
  GalleryWorld w;
  // Two files of those a card may read, each holding its own name; the
  // loader notes what it decoded.
  auto read = std::make_shared<std::vector<std::string>>();
  // The loader may run on another thread, hence the mutex. Both objects are shared pointers
  // because the loader keeps its own copies: the world is declared first and so destroyed last,
  // after these locals are gone.
  auto lock = std::make_shared<std::mutex>();
  auto* server = w.world().get_resource<render3d::AssetServer>();
  // Stands in for the real decoder. A file's bytes are its own name, so recording the bytes tells
  // which file was read, and the returned single pixel lets the load succeed.
  server->register_image_loader({"png", "webp"}, [read, lock](std::span<const std::uint8_t> bytes,
                                                              const render3d::ImageLoaderSettings&)
                                    -> std::expected<render3d::Image, std::string> {
    const std::lock_guard<std::mutex> hold(*lock);
    read->emplace_back(bytes.begin(), bytes.end());
    return render3d::Image::from_rgba8(1, 1, {0, 0, 0, 255}, true);
  });
  // One small picture and one large one, of different cards. The names of the two show up again in
  // the expected lists below.
  for (const auto& name : {tessarine::theme_previews::image_path("clear", 2, false),
                           tessarine::theme_previews::image_path("", 0, true)}) {
    std::filesystem::create_directories((w.root / name).parent_path());
    std::ofstream(w.root / name) << name;
  }
  // Waits until no load is in flight, for at most 500 × 2 ms, about a second, so a stuck load
  // fails the comparison instead of hanging the suite. The last poll takes in what finished after
  // the loop's own polls, and the list is copied under the lock.
  const auto files = [&] {
    for (int i = 0; i < 500 && w.world().get_resource<render3d::AssetServer>()->in_flight() > 0; ++i) {
      render3d::poll_loads(w.world());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    render3d::poll_loads(w.world());
    const std::lock_guard<std::mutex> hold(*lock);
    return *read;
  };
  w.open();
  // Default's large picture is on disk too, but opening the tab must not read it; that waits for
  // the hover.
  EXPECT_EQ(files(), std::vector<std::string>{"themes/previews/clear-2.png"});
  // Default's first sample, hovered: its large picture.
  const ecs::Entity first = w.marked<project::ThemeSample>().front();
  ASSERT_EQ(*w.world().get<project::ThemeSample>(first), (project::ThemeSample{"", 0}));
  w.world().insert(first, ui::Hovered{true});
  w.step();
  EXPECT_EQ(files(), (std::vector<std::string>{"themes/previews/clear-2.png", "themes/previews/default-0-large.webp"}));
  // Another sample's large picture is missing and reads nothing.
  w.world().insert(first, ui::Hovered{false});
  // Index 1 is Default's sample 2, which has no large file here. The list therefore keeps its two
  // entries, and the earlier ones are not read a second time either.
  w.world().insert(w.marked<project::ThemeSample>()[1], ui::Hovered{true});
  w.step();
  EXPECT_EQ(files().size(), 2U);
}

TEST(ThemeHover, AHoveredSampleShowsItsLargePictureOverTheSlide) {
  GalleryWorld w;
  w.open();
  const ecs::Entity picture = w.single<project::PreviewSample>();
  const auto sample = [&](std::string_view theme, std::uint32_t n) {
    for (const ecs::Entity e : w.marked<project::ThemeSample>())
      if (w.world().get<project::ThemeSample>(e)->theme == theme && w.world().get<project::ThemeSample>(e)->index == n)
        return e;
    return ecs::Entity::null();
  };
  const ecs::Entity hovered = sample("clear", 2);
  ASSERT_FALSE(hovered.is_null());
  w.world().insert(hovered, ui::Hovered{true});
  struct Size {
    ui::Vec2 slot;
    float width, height;
  };
  // round(max(min(w − 50, (h − 94) × 16 / 9), 80)) wide, 16:9.
  const Size sizes[] = {{{900, 600}, 850, 478}, {{1400, 500}, 722, 406}, {{100, 100}, 80, 45}};
  // Worked through: 900 x 600 is bound by the width, 850. 1400 x 500 is bound by the height, 406 ×
  // 16 / 9 = 721.8, so 722 x 406. 100 x 100 gives about 10.7, and the lower limit of 80 takes
  // over.
  for (const Size& s : sizes) {
    w.lay_out_slot(s.slot);
    w.step();
    const auto& shown = w.world().get<project::PreviewSample>(picture)->shown;
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, (std::pair<std::string, std::uint32_t>{"clear", 2}));
    EXPECT_TRUE(w.shown(picture));
    EXPECT_EQ(w.node(picture).width, ui::Val::px(s.width)) << s.slot.x << " x " << s.slot.y;
    EXPECT_EQ(w.node(picture).height, ui::Val::px(s.height)) << s.slot.x << " x " << s.slot.y;
  }
  // A fixed grid cell plus a z-index of 1 lays the picture over what shares that cell instead of
  // giving it a place of its own, so showing it does not move the rest.
  EXPECT_EQ(w.node(picture).grid_row.start, ui::GridLine::line(1));
  EXPECT_EQ(w.node(picture).grid_column.start, ui::GridLine::line(1));
  EXPECT_EQ(w.world().get<ui::ZIndex>(picture)->value, 1);

  // Plain function pointers, so the lambdas capture nothing and get the world as an argument. undo
  // must restore what hide changed, as the cases run one after another in the same world.
  struct Case {
    const char* name;
    void (*hide)(GalleryWorld&);
    void (*undo)(GalleryWorld&);
  };
  // In the pointer cases the sample's Hovered flag stays true, since it was set by hand. The
  // picture must go because of the pointer's position alone, not because the flag was cleared.
  const Case cases[] = {
      {"the pointer right of the window", [](GalleryWorld& g) { g.set_cursor(std::pair{1600.0F, 300.0F}); },
       [](GalleryWorld& g) { g.set_cursor(std::pair{400.0F, 300.0F}); }},
      {"the pointer above the window", [](GalleryWorld& g) { g.set_cursor(std::pair{400.0F, -1.0F}); },
       [](GalleryWorld& g) { g.set_cursor(std::pair{400.0F, 300.0F}); }},
      {"no pointer", [](GalleryWorld& g) { g.set_cursor(std::nullopt); },
       [](GalleryWorld& g) { g.set_cursor(std::pair{400.0F, 300.0F}); }},
      {"another tab",
       [](GalleryWorld& g) {
         g.click(g.tab_button(Tab::Overrides));
         g.step();
       },
       [](GalleryWorld& g) {
         g.click(g.tab_button(Tab::Theme));
         g.step();
       }},
      {"the sheet closed",
       [](GalleryWorld& g) {
         g.send(Command(Kind::ProjectSettings));
         g.settle();
       },
       [](GalleryWorld& g) { g.open(); }},
      {"no sample hovered", [](GalleryWorld& g) { g.world().insert(g.marked<project::ThemeSample>()[3], ui::Hovered{false}); },
       [](GalleryWorld& g) { g.world().insert(g.marked<project::ThemeSample>()[3], ui::Hovered{true}); }},
  };
  // The lambdas cannot capture `hovered` and use index 3 instead: Default's two samples come
  // first, then samples 0 and 2 of the next card. This stops the test if the catalog's order no
  // longer puts "clear" there.
  ASSERT_EQ(w.marked<project::ThemeSample>()[3], hovered);
  for (const Case& c : cases) {
    c.hide(w);
    w.step();
    EXPECT_FALSE(w.world().get<project::PreviewSample>(picture)->shown.has_value()) << c.name;
    EXPECT_FALSE(w.shown(picture)) << c.name;
    c.undo(w);
    w.step();
    EXPECT_TRUE(w.shown(picture)) << c.name << ": back";
  }
}

// --- The live preview

TEST(ProjectPreviewSize, FitsTheSlotAndOnOverridesKeepsTheThemeTabsRoom) {
  struct Case {
    const char* name;
    float slot_w, slot_h;
    Tab tab;
    std::optional<float> column;
    project::PreviewSize want;
  };
  // Without a laid-out column the window's total width is unknown, so the last case falls back to
  // the plain fit: 680 − 50 = 630 wide and 354 high, with no 70 % step. In the short slot, (100 −
  // 94) × 16 / 9 is about 10.7, so the limit of 80 decides.
  const Case cases[] = {
      {"a wide slot", 900, 600, Tab::Theme, std::nullopt, {850, 478}},
      {"a very short slot", 900, 50, Tab::Theme, std::nullopt, {80, 45}},
      {"a very narrow slot", 60, 600, Tab::Theme, std::nullopt, {80, 45}},
      // 1200 px: a Theme column of 400 would leave 750; 70 % of it is 525.
      {"Overrides at 1200 px", 680, 600, Tab::Overrides, 520.0F, {525, 295}},
      // 700 px: Theme column 301, 349 left, 70 %: 244.
      {"Overrides at 700 px", 391, 600, Tab::Overrides, 309.0F, {244, 137}},
      {"Overrides in a short slot", 680, 100, Tab::Overrides, 520.0F, {80, 45}},
      {"Overrides without a laid-out column", 680, 600, Tab::Overrides, std::nullopt, {630, 354}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(project::preview_size(c.slot_w, c.slot_h, c.tab, c.column), c.want) << c.name;
  // Never wider than 70 % of the Theme tab's picture in the same window, never
  // under 80 px.
  for (float total = 500; total <= 2400; total += 37)
    for (float height = 60; height <= 1000; height += 55) {
      const float column = std::min(std::max(total * 0.559F, 270.0F), 520.0F);
      const float theme_column = std::min(std::max(total * 0.43F, 270.0F), 400.0F);
      const auto overrides = project::preview_size(total - column, height, Tab::Overrides, column);
      const auto theme = project::preview_size(total - theme_column, height, Tab::Theme, std::nullopt);
      // The lower limit can win over the 70 % rule: a Theme picture 100 wide would allow 70, but
      // the Overrides picture is still 80. The bound takes the larger of the two for that reason.
      EXPECT_LE(overrides.width, std::max(std::round(theme.width * 0.7F), 80.0F)) << total << " x " << height;
      EXPECT_GE(overrides.width, 80.0F) << total << " x " << height;
    }
}

TEST(ProjectPreview, TheCurrentSlideShowsInTheFrameOnThemeAndOverridesOnly) {
  GalleryWorld w;
  w.frame();
  EXPECT_FALSE(w.preview_slide()) << "closed";
  w.open();
  w.frame();
  ASSERT_TRUE(w.preview_slide());
  const ecs::Entity e = *w.preview_slide();
  EXPECT_EQ(w.world().parent(e), w.single<project::PreviewFrame>());
  EXPECT_EQ(w.surface().slide.id, project::preview_slide_id());
  // The sheet's picture and the engine's own preview need different slide ids, so that the two can
  // be told apart.
  EXPECT_NE(project::preview_slide_id(), tessarine::engine::preview_slide_id());
  EXPECT_EQ(w.node(e).width, ui::Val::px(850));
  EXPECT_EQ(w.node(e).height, ui::Val::px(478));
  // The scale is picture pixels per slide unit, with the slide 1920 wide: 850 / 1920 is about
  // 0.443 at a scale factor of 1.
  EXPECT_NEAR(w.surface().scale, 850.0F / 1920, 1e-5F);
  const auto* pick = w.world().get<ui::Pickable>(e);
  ASSERT_NE(pick, nullptr);
  // The picture neither takes the hover nor blocks what lies beneath it, so the pointer passes
  // through.
  EXPECT_FALSE(pick->should_block_lower || pick->is_hoverable);
  // The next slide in the same picture.
  w.studio_mut()->current = 1;
  w.frame();
  // The entity is reused and just its content changes; a new entity for each slide would fail
  // here.
  EXPECT_EQ(w.preview_slide(), e);
  EXPECT_EQ(w.content().current->id, w.engine().current_slide->first.id);
  w.click(w.tab_button(Tab::Overrides));
  w.frame();
  EXPECT_TRUE(w.preview_slide());
  w.click(w.tab_button(Tab::Presets));
  w.frame();
  EXPECT_FALSE(w.preview_slide());
  w.click(w.tab_button(Tab::Theme));
  w.frame();
  ASSERT_TRUE(w.preview_slide());
  // It keeps showing while the sheet slides up, and goes at the end.
  w.send(Command(Kind::ProjectSettings));
  // A single frame after the command the sheet is still sliding, so the preview has to be there.
  // It is gone after settle().
  w.frame();
  EXPECT_TRUE(w.preview_slide()) << "closing";
  w.settle();
  EXPECT_FALSE(w.preview_slide());
}

TEST(ProjectPreview, AnEngineSlideOfAnotherSlideShowsNothing) {
  GalleryWorld w;
  w.open();
  w.frame();
  ASSERT_TRUE(w.preview_slide());
  // The session moved on; the engine still holds the old slide.
  w.studio_mut()->current = 1;
  // step() and not frame(): without the conversion the engine still holds slide 0 while the studio
  // is at 1, and a mismatch must show nothing rather than the wrong slide.
  w.step();
  EXPECT_FALSE(w.preview_slide());
  EXPECT_TRUE(w.world().get_resource<project::PreviewContent>() != nullptr);
}

TEST(ProjectPreview, FinalEffectsUnlessASpatialThemeShowsItsScene) {
  GalleryWorld w;
  ASSERT_TRUE(tsr_model::effects::add(w.props(), tsr_model::props::Owner::deck(), "vignette"));
  // The property store was written directly, so the studio has to be told before its render
  // properties are read.
  w.studio_mut()->props_edited();
  w.open();
  w.frame();
  const std::size_t finals = w.engine().final_effects(w.studio_mut()->render_props()).size();
  ASSERT_EQ(finals, 1U);
  // Counted anew for each case, because a change of arrangement converts the slide again and its
  // own effects may differ.
  const auto own = [&] { return w.engine().current_slide->first.effects.size(); };
  struct Case {
    const char* name;
    bool spatial, scene;
    bool finals;
  };
  // The final effects are left out in just one combination, a spatial deck with the 3D scene on.
  // In the other three the flat picture is what is seen, so it carries them.
  const Case cases[] = {
      {"a flat deck, 3D on", false, true, true},
      {"a spatial deck, 3D on", true, true, false},
      {"a spatial deck, 3D off", true, false, true},
      {"a flat deck, 3D off", false, false, true},
  };
  for (const Case& c : cases) {
    if (c.spatial)
      (void)w.props().set(Target::deck(), "theme.arrangement", PropValue::text("helix"));
    else
      (void)w.props().set(Target::deck(), "theme.arrangement", std::nullopt);
    w.studio_mut()->props_edited();
    ASSERT_EQ(tsr_deck::spatial::arrangement(w.props()).is_spatial(), c.spatial) << c.name;
    // The command toggles, so it is sent only when the switch differs from what the case wants;
    // sending it regardless would flip a correct state.
    if (w.chrome_seen().project_3d != c.scene) w.send(Command(Kind::ToggleProject3d));
    w.frame();
    EXPECT_EQ(w.surface().slide.effects.size(), own() + (c.finals ? finals : 0)) << c.name;
  }
}

TEST(ProjectPreview, AMoveDuringATransitionPlaysFromTheSlideShownBefore) {
  GalleryWorld w;
  w.open();
  w.frame();
  const auto first = w.engine().current_slide->first;
  EXPECT_FALSE(w.content().previous);
  // A move with no transition under way keeps nothing.
  w.studio_mut()->current = 1;
  w.frame();
  EXPECT_FALSE(w.content().previous);
  const auto second = w.engine().current_slide->first;
  // A move while a transition plays: from the slide shown before.
  w.playback().transition = std::pair{deck_model::Transition::default_(), 0.3F};
  w.studio_mut()->current = 2;
  w.frame();
  ASSERT_TRUE(w.content().previous);
  // The slide before is the second one, from which the move started, and not the first one the
  // sheet showed.
  EXPECT_EQ(w.content().previous->id, second.id);
  EXPECT_EQ(w.content().current->id, w.engine().current_slide->first.id);
  EXPECT_NE(w.content().current->id, first.id);
  // Once it ends, the slide before is dropped.
  w.playback().transition.reset();
  w.frame();
  EXPECT_FALSE(w.content().previous);
}

TEST(ProjectPreview, AnotherDocumentResetsTheKeptSlides) {
  GalleryWorld w;
  w.open();
  w.frame();
  const auto session = w.content().session;
  ASSERT_TRUE(session);
  // With a transition under way a change of slide would normally keep the old one, so an empty
  // `previous` at the end can be put down to the change of document.
  w.playback().transition = std::pair{deck_model::Transition::default_(), 0.3F};
  auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
  // The properties are built from the editor's blocks above, before the editor is moved into its
  // entity. From here on it has to be read through the entity, as the rederive call does.
  const ecs::Entity other = w.world().spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
  w.world().insert(other, std::move(studio));
  w.world().get_mut<tessarine::state::Studio>(other)->get().rederive(
      w.world().get<tsr_document_session::document::EditorDocument>(other)->editor);
  ASSERT_TRUE(tsr_document_session::document::activate_document(w.world(), other));
  w.frame();
  EXPECT_NE(w.content().session, session);
  EXPECT_EQ(w.content().session, (*w.world().get<tessarine::state::Studio>(other))->id);
  EXPECT_FALSE(w.content().previous) << "no transition from a slide of the other document";
}

TEST(ProjectPreview, ANewScaleFactorMakesANewRenderTarget) {
  GalleryWorld w;
  w.open();
  w.frame();
  const auto image = w.surface().image;
  w.frame();
  EXPECT_EQ(w.surface().image, image) << "the same density keeps its target";
  w.world().get_mut<window::Window>(w.primary)->get().resolution.set_scale_factor_override(2);
  w.frame();
  EXPECT_NE(w.surface().image, image);
  // The target follows the window's density while the layout size stays: 850 × 2 / 1920 is about
  // 0.885.
  EXPECT_NEAR(w.surface().scale, 850.0F * 2 / 1920, 1e-5F);
  // The density is held at 4.
  w.lay_out_slot({8000, 4000});
  w.frame();
  EXPECT_EQ(w.surface().scale, 4.0F);
}

TEST(ProjectPreview, ASlotUnder20PxKeepsTheLastPicture) {
  GalleryWorld w;
  w.open();
  w.frame();
  // A copy, not a reference, since the surface's slide is replaced further down.
  const auto kept = w.surface().slide;
  w.lay_out_slot({19, 600});
  // The current slide changes along with the slot, so a picture that was wrongly redrawn would
  // differ from the kept one.
  w.studio_mut()->current = 1;
  w.frame();
  ASSERT_TRUE(w.preview_slide());
  EXPECT_EQ(w.surface().slide, kept);
  EXPECT_EQ(w.node(*w.preview_slide()).width, ui::Val::px(850));
  // 20 px is the first width that counts again. 20 − 50 is negative, so the picture comes out at
  // the lower limit of 80 and now shows the new slide.
  w.lay_out_slot({20, 600});
  w.frame();
  EXPECT_NE(w.surface().slide, kept);
  EXPECT_EQ(w.node(*w.preview_slide()).width, ui::Val::px(80));
}

TEST(ProjectPreview, TheSheets3DSceneTakesTheSheetsPictureAndLeavesTheViewMapping) {
  GalleryWorld w;
  w.world().insert_resource(tessarine::preview3d::State{});
  w.world().insert_resource(tessarine::preview3d::View3d{});
  (void)w.props().set(Target::deck(), "theme.arrangement", PropValue::text("helix"));
  w.studio_mut()->props_edited();
  w.open();
  w.frame();
  ASSERT_TRUE(w.preview_slide());
  // The picture gets the size it was given in the slot, centred in 900 x 600. The scene's target
  // size is expected to match it, so a changed slot changes both numbers.
  ui_test::lay_out(w.world(), *w.preview_slide(), {850, 478}, {450, 300});
  tessarine::preview3d::update(w.world());
  const auto* state = w.world().get_resource<tessarine::preview3d::State>();
  // Whether the theme is ready depends on the world the test runs in; without it there is no scene
  // target to check, so the test is skipped rather than failed.
  if (!w.engine().theme_ready()) GTEST_SKIP() << "the theme is not loaded in this world";
  EXPECT_EQ(state->target_node, w.preview_slide());
  EXPECT_FALSE(w.world().get_resource<tessarine::preview3d::View3d>()->shown) << "the stage's mapping stays";
  EXPECT_EQ(state->target_size, (std::pair<std::uint32_t, std::uint32_t>{850, 478}));
  // The 3D switch off: the flat picture alone.
  w.send(Command(Kind::ToggleProject3d));
  tessarine::preview3d::update(w.world());
  // With the switch off the scene has to let go of the sheet's picture, even though the deck is
  // still spatial and the sheet still open.
  EXPECT_FALSE(w.world().get_resource<tessarine::preview3d::State>()->target_node);
}

}  // namespace
