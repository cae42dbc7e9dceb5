// The media editor as world tests, without a window: its draft range, the
// view's fitting and zoom, and a world with one slide holding a video and a
// picture, the editor's plugin, a manual clock and the preview node given
// the size the layout would give it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "ecs/ecs.hpp"
#include "laid_out_node.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/media_editor.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "ui_base.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace doc = tsr_document_session::document;
namespace me = tessarine::media_editor;
namespace spec = tsr_design::form::spec;
using std::chrono::milliseconds;
using tsr_app_commands::command::Command;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Used in two ways: handed straight to Draft::edit, or written as a message for the editor's next
// frame to pick up.
spec::FormEdit number_edit(const char* field, double v) {
  spec::FormEdit e;
  e.key = spec::FieldId(field);
  e.value = PropValue::number(v);
  return e;
}

TEST(MediaEditorDraft, EditsKeepTheRangeInsideTheVideo) {
  struct Case {
    me::Draft before;
    const char* field;
    double value;
    me::Draft after;
  };
  // The video lasts 10 s and a range is at least 0.01 s long. A start of 9.995 is brought down to
  // 9.99; an end of 0.001 with the start at 2 is brought up to 2.01. An end within 0.01 s of the
  // duration, such as 9.995 or the first case's 10.0, becomes empty, which stands for the end of
  // the video.
  const Case cases[] = {
      {{0, 10.0}, me::kStartField, 9.995, {9.99, std::nullopt}},
      {{2, std::nullopt}, me::kEndField, 0.001, {2, 2.01}},
      {{0, std::nullopt}, me::kStartField, -1, {0, std::nullopt}},
      {{1, 5.0}, me::kEndField, 9.995, {1, std::nullopt}},
      {{1, 5.0}, me::kEndField, 7.5, {1, 7.5}},
      {{1, 5.0}, me::kStartField, 0, {0, 5.0}},
  };
  for (const Case& c : cases) {
    me::Draft d = c.before;
    d.edit(number_edit(c.field, c.value), 10.0);
    EXPECT_NEAR(d.start, c.after.start, 1e-9) << c.field << " " << c.value;
    EXPECT_EQ(d.end.has_value(), c.after.end.has_value()) << c.field << " " << c.value;
    // EXPECT does not stop the test, so the values are compared only when both exist; a mismatch
    // in presence has already been reported above.
    if (d.end && c.after.end) {
      EXPECT_NEAR(*d.end, *c.after.end, 1e-9) << c.field << " " << c.value;
    }
  }
}

TEST(MediaEditorDraft, UnknownDurationResetsNonNumbersAndOtherFieldsChangeNothing) {
  const me::Draft start{1, 5.0};
  me::Draft d = start;
  // Without a duration there is no upper limit to hold the value to, so the edit is dropped rather
  // than stored unchecked.
  d.edit(number_edit(me::kEndField, 3), std::nullopt);
  EXPECT_EQ(d, start) << "before the duration is known";
  // An edit that carries a key but no value is a reset.
  spec::FormEdit reset;
  reset.key = spec::FieldId(me::kEndField);
  d.edit(reset, 10.0);
  EXPECT_EQ(d, start) << "a reset";
  // Copied from the reset to keep the End field's key, so the value's type is the only reason left
  // for the edit to be refused.
  spec::FormEdit word = reset;
  word.value = PropValue::text("soon");
  d.edit(word, 10.0);
  EXPECT_EQ(d, start) << "a non-number";
  d.edit(number_edit("media-editor.other", 3), 10.0);
  EXPECT_EQ(d, start) << "another field";
}

TEST(MediaEditorView, FittingShowsTheMediaAtMostAtItsOwnSizeAndLimitsThePan) {
  struct Case {
    me::Vec2f size;
    float zoom;
    me::Vec2f shown, limit;
  };
  // 4000 × 3000 is scaled by 0.24 to 960 × 720, which leaves a margin in the 1000 × 800 area. At
  // zoom 2 it is 1920 × 1440, and the pan may go half the overhang each way: (1920 − 1000) / 2 =
  // 460 and (1440 − 800) / 2 = 320. The small picture is not enlarged, and media that fits cannot
  // be panned.
  const Case cases[] = {
      {{4000, 3000}, 1, {960, 720}, {0, 0}},
      {{4000, 3000}, 2, {1920, 1440}, {460, 320}},
      {{200, 100}, 1, {200, 100}, {0, 0}},
  };
  for (const Case& c : cases) {
    // Starts far outside on both axes, with opposite signs. fit() writes the limited pan back
    // through this argument, so one call checks the upper limit on x and the lower one on y.
    me::Vec2f pan{5000, -5000};
    const auto f = me::fit({1000, 800}, c.size, c.zoom, pan);
    EXPECT_NEAR(f.size.x, c.shown.x, 0.01) << c.size.x << " at " << c.zoom;
    EXPECT_NEAR(f.size.y, c.shown.y, 0.01) << c.size.x << " at " << c.zoom;
    EXPECT_NEAR(pan.x, c.limit.x, 0.01);
    EXPECT_NEAR(pan.y, -c.limit.y, 0.01);
  }
}

TEST(MediaEditorView, WheelAndPinchZoomWithinTheirLimits) {
  struct Case {
    float zoom, wheel, pinch, after;
  };
  // The wheel multiplies the zoom by exp(0.004 × pixels), so 300 gives exp(1.2), about 3.32. From
  // 8 that would be 26.6 and stops at 16; the last case stops at 0.25. A pinch multiplies by 1
  // plus its amount, held between 0.5 and 2: 1.5 would give 2.5 and is cut to 2, and −0.8 would
  // give 0.2 and is raised to 0.5.
  const Case cases[] = {
      {1, 300, 0, std::exp(1.2F)},  // ten wheel lines
      {8, 300, 0, 16},
      {1, 0, 1.5F, 2},
      {1, 0, -0.8F, 0.5F},
      {0.3F, -3000, 0, 0.25F},
  };
  for (const Case& c : cases) {
    me::Open open;
    open.zoom = c.zoom;
    me::zoom_about(open, c.wheel, c.pinch, {});
    EXPECT_NEAR(open.zoom, c.after, 1e-4) << c.zoom << " wheel " << c.wheel << " pinch " << c.pinch;
  }
  me::Open open;
  open.pan = {40, -30};
  // The fixed point equals the pan, so its distance from the media's centre is zero and scaling
  // that distance moves nothing.
  me::zoom_about(open, 300, 0, {40, -30});
  EXPECT_NEAR(open.pan.x, 40, 1e-3) << "zooming on the media's centre keeps the pan";
  EXPECT_NEAR(open.pan.y, -30, 1e-3);
}

// One app with one open document. Tests write messages or change state, then call step(), which
// runs a single update; nothing is handled until then. Several messages written before one step()
// share a frame, which the tests on the order of keys and actions rely on.
class MediaWorld {
 public:
  MediaWorld() {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    ui_base::add_ui(app);
    primary = ui_base::spawn_primary(app, 1280);
    app.world().insert_resource(tessarine::engine::Engine{});
    app.world().init_resource<render3d::Assets<render3d::Image>>();
    app.world().insert_resource(tessarine::layout::Chrome{});
    app.world().init_resource<ui::InputFocus>();
    app.add_message<tessarine::stage::PinchGesture>();
    // No test here makes clip.mp4 or still.png, so the video's duration does not become known by
    // itself; open_video() puts it in by hand.
    auto imported =
        tsr_model::import::tessarine_markdown("# Clip\n\n[Video](clip.mp4)\n\n![](still.png)\n");
    auto made = tessarine::state::Studio::create(imported.props).value();
    document = app.world().spawn(doc::EditorDocument{std::move(imported.editor)});
    app.world().insert(document, std::move(made));
    // The import's text went to the document and its properties to the studio. The slides are
    // derived from the text here, which must come before the loop below looks for the elements.
    studio_mut().rederive(app.world().get<doc::EditorDocument>(document)->editor);
    (void)doc::activate_document(app.world(), document);
    for (const auto& element : studio()->deck.slides[0].elements) {
      if (element.kind.tag == tsr_model::deck::ElementKind::Media) video = element.id;
      if (element.kind.tag == tsr_model::deck::ElementKind::Image) picture = element.id;
    }
    app.add_plugins(me::MediaEditorPlugin{});
    step();
  }

  void step(milliseconds d = milliseconds(16)) {
    // Stands in for the layout: the preview gets 1000 × 800 around (540, 460), so it covers x 40
    // to 1040 and y 60 to 860. This runs before the update, so a preview spawned by one step has
    // its size only from the next step on.
    for (const ecs::Entity e : marked<me::Preview>())
      if (const auto* c = world().get<ui::ComputedNode>(e); c == nullptr || c->size.x != 1000)
        ui_test::lay_out(world(), e, {1000, 800}, {540, 460});
    // The app's clock and the frame's time step move by the same amount, so deadlines and frame
    // times agree and no real time has to pass.
    clock->advance(d);
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app.update();
  }
  // Clears the multiple selection as well, leaving this element as the only one selected. It does
  // not run a frame.
  void select(std::uint64_t id) {
    auto& s = studio_mut().session();
    s.element = id;
    s.picked.clear();
  }
  void edit_media() {
    world().write_message(Command(Command::Kind::EditMedia));
    step();
  }
  void act(me::EditAction::Kind kind) {
    world().write_message(me::EditAction{kind});
    step();
  }
  // Unlike edit_media() and act(), this does not step, so a test can put other messages into the
  // same frame as the key.
  void escape() {
    window::KeyboardInput k;
    k.key_code = window::KeyCode::Escape;
    k.logical_key = window::Key::named("Escape");
    k.window = primary;
    world().write_message(k);
  }
  ecs::World& world() { return app.world(); }
  tessarine::state::Studio& studio_mut() {
    return world().get_mut<tessarine::state::Studio>(document)->get();
  }
  const tessarine::state::Studio& studio() {
    return *world().get<tessarine::state::Studio>(document);
  }
  const me::MediaEditor& editor() { return *world().get_resource<me::MediaEditor>(); }
  // Needs an open editor, since the optional is dereferenced without a check. It is the way for
  // tests to set what a loaded file would supply, such as the duration and the media's size.
  me::Open& open_mut() { return *world().resource_mut<me::MediaEditor>()->get().open; }
  bool held() {
    return world().get_resource<tsr_design::popover::PopoverState>()->held("media-editor");
  }

  // Collects the entities first, so the caller can change the world while going through them, as
  // step() does when it lays out the preview.
  template <class M>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world().template query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
    return out;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (auto [e, t] : world().query<ecs::Entity, const ui::Text>()) {
      (void)e;
      out.push_back(t.text);
    }
    return out;
  }
  // Compares whole texts, so "Play" is not found in "Play Range" and "Video" not in "Edit Video".
  bool shows(const std::string& text) {
    for (const auto& t : texts())
      if (t == text) return true;
    return false;
  }
  // Looks at the video element only. Empty means that the property is absent or is not a number.
  std::optional<double> prop(const char* key) {
    const auto v = studio()->props.get(Target::element(video), key);
    return v ? v->as_f64() : std::nullopt;
  }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  ecs::Entity primary;
  ecs::Entity document;
  // Stay 0 if the import yields no such element; the first opening test asserts that both were
  // found.
  std::uint64_t video = 0, picture = 0;
};

TEST(MediaEditorOpening, EditMediaOpensOnTheSelectedVideoOrPicture) {
  MediaWorld w;
  ASSERT_NE(w.video, 0U);
  ASSERT_NE(w.picture, 0U);
  w.select(w.video);
  w.edit_media();
  ASSERT_TRUE(w.editor().open);
  EXPECT_EQ(w.editor().open->element, w.video);
  EXPECT_TRUE(w.editor().open->video);
  EXPECT_TRUE(w.editor().open->playing);
  EXPECT_EQ(w.editor().open->source, "clip.mp4");
  EXPECT_TRUE(w.held());
  EXPECT_TRUE(w.shows("Edit Video"));
  EXPECT_TRUE(w.shows("Play Range"));
  EXPECT_TRUE(w.shows("Loading duration\u2026"));
  EXPECT_TRUE(w.shows("Stop"));
  EXPECT_FALSE(w.editor().loose_video()) << "a document video is not loose";
  // The video opened playing, so the first toggle stops it. The button names what it would do
  // next, hence "Play".
  w.act(me::EditAction::TogglePlayback);
  EXPECT_TRUE(w.shows("Play"));
  const auto* playback =
      w.world().get<deck_runtime::slides::SourcePlaybackOf>(w.marked<me::Preview>().at(0));
  EXPECT_EQ(playback->value, deck_runtime::slides::SourcePlayback::Posters)
      << "a stopped video shows its poster";
  w.act(me::EditAction::Cancel);
  EXPECT_FALSE(w.editor().open);
  EXPECT_FALSE(w.held());
  EXPECT_TRUE(w.marked<me::Dialog>().empty());

  w.select(w.picture);
  w.edit_media();
  ASSERT_TRUE(w.editor().open);
  EXPECT_FALSE(w.editor().open->video);
  EXPECT_TRUE(w.shows("Image"));
  EXPECT_TRUE(w.shows("Close"));
  EXPECT_FALSE(w.shows("Play Range"));
}

TEST(MediaEditorOpening, SelectionsPopoversAndCoveringSheetsKeepItClosed) {
  struct Case {
    const char* what;
    void (*arrange)(MediaWorld&);
  };
  const Case cases[] = {
      {"two selected",
       [](MediaWorld& w) {
         w.studio_mut().session().picked = {w.video, w.picture};
       }},
      {"an entered group",
       [](MediaWorld& w) {
         const std::uint64_t group = tsr_model::groups::kGroupBit | 1;
         (void)tsr_model::groups::set_parent(w.studio_mut()->props, w.video, group);
         w.studio_mut().session().entered_group = group;
       }},
      {"an open popover",
       [](MediaWorld& w) {
         w.world().resource_mut<tsr_design::popover::PopoverState>()->get().hold("menu", true);
       }},
      {"a covering sheet",
       [](MediaWorld& w) {
         w.world().resource_mut<tessarine::layout::Chrome>()->get().export_sheet = true;
       }},
  };
  // Each case gets a fresh world, and its arrangement is made after the selection and before the
  // command. The video is thus a valid target until the arrangement gets in the way.
  for (const Case& c : cases) {
    MediaWorld w;
    w.select(w.video);
    c.arrange(w);
    w.edit_media();
    EXPECT_FALSE(w.editor().open) << c.what;
  }
  MediaWorld w;
  w.select(w.video);
  // The selection is the same in both calls; only the second argument makes the difference.
  EXPECT_EQ(me::selected(w.studio(), false), w.video);
  EXPECT_FALSE(me::selected(w.studio(), true)) << "an on-stage crop";
}

// Four bytes a pixel, so the count must be width × height: 200 for 20 × 10, and 12 for 4 × 3.
std::shared_ptr<const std::vector<std::uint8_t>> pixels(std::size_t n) {
  return std::make_shared<const std::vector<std::uint8_t>>(n * 4, 200);
}

TEST(MediaEditorOpening, LooseVideoGoesIntoAPrivateFileThatGoesWithTheEditor) {
  MediaWorld w;
  me::ShowMedia shown;
  shown.content =
      me::ShowMedia::Video{std::make_shared<const std::vector<std::uint8_t>>(64, 7), std::nullopt};
  w.world().write_message(shown);
  w.step();
  ASSERT_TRUE(w.editor().open);
  const auto path = w.editor().loose_video();
  ASSERT_TRUE(path);
  EXPECT_NE(path->find("/tessarine-preview-"), std::string::npos) << *path;
  EXPECT_TRUE(path->ends_with(".mp4"));
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. 0600 lets only the owner read and
  // write the file, and 0700 below does the same for its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  EXPECT_EQ(st.st_size, 64);
  struct stat folder {};
  ASSERT_EQ(::stat(std::filesystem::path(*path).parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700U);
  EXPECT_TRUE(w.shows("Video"));
  EXPECT_TRUE(w.shows("Close"));

  // Another one while open is lost.
  w.world().write_message(shown);
  w.step();
  // The same path shows that the second message neither replaced the open video nor moved it to a
  // new file.
  EXPECT_EQ(w.editor().loose_video(), path);
  // The path was copied out earlier because the editor no longer has it once closed, and the check
  // below needs it.
  w.act(me::EditAction::Cancel);
  EXPECT_FALSE(w.editor().open);
  EXPECT_FALSE(std::filesystem::exists(*path)) << "closing deletes the file";

  me::ShowMedia still;
  still.content = me::RgbaPicture{20, 10, pixels(200)};
  w.world().write_message(still);
  w.step();
  w.step();
  ASSERT_TRUE(w.editor().open);
  ASSERT_TRUE(w.editor().open->picture);
  EXPECT_EQ(w.editor().open->media_size, (std::pair<std::uint32_t, std::uint32_t>{20, 10}));
  EXPECT_TRUE(w.editor().open->source.empty());
  // A picture is shown from its pixels in memory, so there is no source path and no file to
  // delete.
  EXPECT_FALSE(w.editor().open->temp_file);
  EXPECT_TRUE(w.shows("Image"));
  w.act(me::EditAction::Cancel);
  EXPECT_FALSE(w.editor().open);
}

TEST(MediaEditorOpening, AFailedWriteShowsThePosterOrNothing) {
  const char* was = std::getenv("TMPDIR");
  // Copied into a string, as the pointer from getenv may no longer be valid after setenv. Below,
  // was is only tested for null, to tell an unset variable from an empty one.
  const std::string kept = was ? was : "";
  ::setenv("TMPDIR", "/dev/null/none", 1);
  // /dev/null is not a directory, so no folder can be made under it and writing the video has to
  // fail.
  MediaWorld w;
  me::ShowMedia bare;
  bare.content =
      me::ShowMedia::Video{std::make_shared<const std::vector<std::uint8_t>>(8, 1), std::nullopt};
  w.world().write_message(bare);
  w.step();
  EXPECT_FALSE(w.editor().open) << "no poster: nothing opens";
  me::ShowMedia posted;
  posted.content = me::ShowMedia::Video{std::make_shared<const std::vector<std::uint8_t>>(8, 1),
                                        me::RgbaPicture{4, 3, pixels(12)}};
  w.world().write_message(posted);
  w.step();
  // Put back before the assertions: a failing ASSERT leaves the test at once and would otherwise
  // leave the bad folder to the tests that follow.
  if (was) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_TRUE(w.editor().open);
  EXPECT_FALSE(w.editor().open->video) << "the poster opens as a picture";
  EXPECT_TRUE(w.editor().open->picture);
  EXPECT_FALSE(w.editor().loose_video());
}

// An editor open on the video with its duration known (10 s).
MediaWorld& open_video(MediaWorld& w) {
  w.select(w.video);
  w.edit_media();
  // Takes the place of the value a real file would give. The step after it lets the editor show
  // its range fields and gives the preview its size, which the zoom and drag tests need.
  w.open_mut().duration = 10.0;
  w.step();
  return w;
}

TEST(MediaEditorApply, WritesBothPropertiesAsOneUndoStep) {
  MediaWorld w;
  open_video(w);
  EXPECT_TRUE(w.shows("Begin"));
  EXPECT_TRUE(w.shows("End"));
  // Both edits arrive in one frame and must both reach the draft. The form then shows them as
  // short texts, "1.5" and "6", without trailing zeros.
  w.world().write_message(number_edit(me::kStartField, 1.5));
  w.world().write_message(number_edit(me::kEndField, 6));
  w.step();
  const auto* values = w.world().get<spec::InstanceValues>(w.marked<me::Dialog>().at(0));
  EXPECT_EQ(values->values.get(me::kEndField).text(), "6");
  EXPECT_EQ(values->values.get(me::kStartField).text(), "1.5");
  w.act(me::EditAction::Apply);
  EXPECT_FALSE(w.editor().open);
  EXPECT_EQ(w.prop("video.range.start"), 1.5);
  EXPECT_EQ(w.prop("video.range.end"), 6.0);
  (void)w.studio_mut()->props.undo();
  // Had Apply written the two properties as separate steps, one of them would still be set here.
  EXPECT_FALSE(w.prop("video.range.start")) << "one undo takes both back";
  EXPECT_FALSE(w.prop("video.range.end"));
}

TEST(MediaEditorApply, ToTheEndAndStartZeroRemoveThePropertiesAndNoChangeWritesNothing) {
  MediaWorld w;
  (void)w.studio_mut()->props.set(Target::element(w.video), "video.range.start",
                                  PropValue::number(2));
  (void)w.studio_mut()->props.set(Target::element(w.video), "video.range.end",
                                  PropValue::number(5));
  // The draft now starts from the stored 2 to 5, so applying it untouched must not add a revision
  // or an undo step.
  open_video(w);
  const auto revision = w.studio()->props.revision();
  const bool could_undo = w.studio()->props.can_undo();
  w.act(me::EditAction::Apply);
  EXPECT_EQ(w.studio()->props.revision(), revision) << "an unchanged Apply writes nothing";
  EXPECT_EQ(w.studio()->props.can_undo(), could_undo);

  open_video(w);
  // With 10 s known, 9.995 counts as the end of the video and 0 as its beginning. Neither needs
  // storing, so Apply has to remove the properties set above instead of writing new numbers.
  w.world().write_message(number_edit(me::kEndField, 9.995));
  w.world().write_message(number_edit(me::kStartField, 0));
  w.step();
  w.act(me::EditAction::Apply);
  EXPECT_FALSE(w.prop("video.range.start"));
  EXPECT_FALSE(w.prop("video.range.end"));
}

TEST(MediaEditorDebounce, ThreeQuickEndChangesReachThePreviewOnce) {
  MediaWorld w;
  open_video(w);
  ASSERT_FALSE(w.editor().open->apply_at);
  // The changes come 33 ms apart, and each one puts the deadline off again, so none of the three
  // ends has reached the preview when the loop is over.
  for (double end : {4.0, 5.0, 6.0}) {
    w.world().write_message(number_edit(me::kEndField, end));
    w.step(milliseconds(33));
    EXPECT_FALSE(w.editor().open->applied.end) << "not yet at " << end;
  }
  const auto due = w.editor().open->apply_at;
  ASSERT_TRUE(due);
  const auto* deadlines = w.world().get_resource<tsr_ui_schedule::Deadlines>();
  // The frame loop is woken for it, not kept running.
  EXPECT_EQ(deadlines->requested ? deadlines->requested : deadlines->armed, due);
  // 100 ms after the last change is still short of the 180 ms wait, and the next step makes it 200
  // ms. Only then is the end applied, with the last value, 6, and the deadline cleared.
  w.step(milliseconds(100));
  EXPECT_FALSE(w.editor().open->applied.end) << "still within 180 ms of the last change";
  w.step(milliseconds(100));
  ASSERT_TRUE(w.editor().open->applied.end);
  EXPECT_EQ(*w.editor().open->applied.end, 6.0);
  EXPECT_FALSE(w.editor().open->apply_at);
  // The preview is itself a slide, whose first layer holds the media; the id the editor keeps must
  // still point to it after the new range was applied.
  const auto& layer = w.editor().open->slide.layers.at(0);
  EXPECT_EQ(layer.name, "Media");
  EXPECT_EQ(layer.id, w.editor().open->layer);
}

TEST(MediaEditorKeys, EscapeWaitsForTheFieldAndApplyWinsOverIt) {
  MediaWorld w;
  open_video(w);
  // A slider's number field.
  std::optional<ecs::Entity> field;
  // Keeps the last field found; which one it is makes no difference to the test.
  for (auto [e, text] : w.world().query<ecs::Entity, const ui::EditableText>()) {
    (void)text;
    field = e;
  }
  ASSERT_TRUE(field);
  w.world().resource_mut<ui::InputFocus>()->get().set(*field);
  // The editor also goes by whether a field had the keys in the frame before, so this step lets it
  // see the focus before Escape is sent.
  w.step();
  w.escape();
  w.step();
  EXPECT_TRUE(w.editor().open) << "a focused field takes Escape";
  w.world().resource_mut<ui::InputFocus>()->get().set(*field);
  w.step();
  // The focus is gone before Escape is handled, as when the field itself gave it up on that key.
  // Without the look back at the last frame, one press would leave the field and close the editor
  // too.
  w.world().resource_mut<ui::InputFocus>()->get().clear();
  w.escape();
  w.step();
  EXPECT_TRUE(w.editor().open) << "the field still had the keys in the frame before";
  // One frame without any focus clears that memory, so the next Escape closes the editor.
  w.step();
  w.escape();
  w.step();
  EXPECT_FALSE(w.editor().open);

  open_video(w);
  // A popover stands open while the editor's frame runs (the design
  // system drops one without a panel, so it is put back every frame).
  auto popover = std::make_shared<bool>(true);
  // Runs before the editor's handler in the same frame, so the handler finds the popover open. The
  // shared flag lets the test stop this system, which stays in the app for the rest of the test.
  w.app.add_systems(
      ecs::Update, ecs::system("test::popover",
                               [popover](ecs::World& world) {
                                 auto& state =
                                     world.resource_mut<tsr_design::popover::PopoverState>()->get();
                                 if (*popover) state.open = tsr_design::popover::Open{};
                               })
                       .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels))
                       .before("tessarine::media_editor::handle"));
  w.step();
  w.escape();
  w.step();
  EXPECT_TRUE(w.editor().open) << "an open popover takes Escape";
  *popover = false;
  // Taken away by hand before the frame runs, so only the memory of the last frame can keep Escape
  // from closing the editor.
  w.world().resource_mut<tsr_design::popover::PopoverState>()->get().open.reset();
  w.escape();
  w.step();
  EXPECT_TRUE(w.editor().open) << "the popover was open in the frame before";
  w.step();
  w.escape();
  w.step();
  EXPECT_FALSE(w.editor().open) << "later it closes";

  open_video(w);
  w.world().write_message(number_edit(me::kEndField, 3));
  w.step();
  w.escape();
  // Written after Escape, yet it must win: if Escape were handled first, the editor would close
  // and the new end would be lost.
  w.world().write_message(me::EditAction{me::EditAction::Apply});
  w.step();
  EXPECT_FALSE(w.editor().open);
  EXPECT_EQ(w.prop("video.range.end"), 3.0) << "Escape and Apply in one frame apply";
}

TEST(MediaEditorView, ZoomButtonsStopAtTheirLimits) {
  MediaWorld w;
  open_video(w);
  // A step is a factor of 1.25: 12 becomes 15, and then 18.75 is held at 16. Zooming out, 0.3 /
  // 1.25 = 0.24 is held at 0.25.
  w.open_mut().zoom = 12;
  w.act(me::EditAction::ZoomIn);
  EXPECT_FLOAT_EQ(w.editor().open->zoom, 15);
  w.act(me::EditAction::ZoomIn);
  EXPECT_FLOAT_EQ(w.editor().open->zoom, 16);
  w.open_mut().zoom = 0.3F;
  w.act(me::EditAction::ZoomOut);
  EXPECT_FLOAT_EQ(w.editor().open->zoom, 0.25F);
  w.act(me::EditAction::Fit);
  EXPECT_FLOAT_EQ(w.editor().open->zoom, 1);
}

TEST(MediaEditorView, SpaceDragPansOnlyWithBothAndEndsOnRelease) {
  MediaWorld w;
  open_video(w);
  // Leaves room to pan: 1600 × 900 fits at 960 × 540 and is 7680 × 4320 at zoom 8, so the limits
  // are 3340 and 1760. The drag of 40 and −20 below is therefore not cut short.
  w.open_mut().zoom = 8;
  w.open_mut().media_size = std::pair<std::uint32_t, std::uint32_t>{1600, 900};
  w.step();
  // Only places the pointer; the editor notices it in the next step.
  const auto move_to = [&](float x, float y) {
    w.world().get_mut<window::Window>(w.primary)->get().cursor_position = std::pair{x, y};
  };
  const auto button = [&](window::ButtonState state) {
    window::MouseButtonInput b;
    b.state = state;
    b.window = w.primary;
    w.world().write_message(b);
  };
  move_to(500, 400);
  // A click without Space.
  button(window::ButtonState::Pressed);
  w.step();
  EXPECT_FALSE(w.editor().open->dragging);
  button(window::ButtonState::Released);
  w.step();
  // Space without a click.
  w.world().resource_mut<window::KeyCodeInput>()->get().press(window::KeyCode::Space);
  w.step();
  EXPECT_FALSE(w.editor().open->dragging);
  // Both: the pan follows the pointer.
  button(window::ButtonState::Pressed);
  w.step();
  ASSERT_TRUE(w.editor().open->dragging);
  // A copy, because the step below changes the pan. The check is on the difference, so the pan
  // need not start at zero.
  const me::Vec2f before = w.editor().open->pan;
  move_to(540, 380);
  w.step();
  EXPECT_NEAR(w.editor().open->pan.x - before.x, 40, 0.01);
  EXPECT_NEAR(w.editor().open->pan.y - before.y, -20, 0.01);
  // Space is never released in this test, so letting go of the button is the only thing that can
  // end the drag.
  button(window::ButtonState::Released);
  w.step();
  EXPECT_FALSE(w.editor().open->dragging) << "releasing the button ends it, Space still held";
}

}  // namespace

namespace {

TEST(MediaEditorView, AnInjectedPinchOverThePreviewZoomsAndOneOutsideDoesNot) {
  MediaWorld w;
  open_video(w);
  auto& window = w.world().get_mut<window::Window>(w.primary)->get();
  window.cursor_position = std::pair{1200.0F, 100.0F};  // beside the preview (x 40..1040)
  w.world().write_message(tessarine::stage::PinchGesture{1.5F});
  w.step();
  EXPECT_FLOAT_EQ(w.editor().open->zoom, 1) << "outside the preview";
  // The window is looked up again instead of using the reference from above, since a whole update
  // has run in between. The new position is the preview's centre.
  w.world().get_mut<window::Window>(w.primary)->get().cursor_position = std::pair{540.0F, 460.0F};
  w.world().write_message(tessarine::stage::PinchGesture{1.5F});
  // The pinch would multiply by 1 + 1.5 = 2.5 and is held at 2.
  w.step();
  EXPECT_FLOAT_EQ(w.editor().open->zoom, 2) << "one frame's pinch is limited to twice";
  window::MouseWheel wheel;
  wheel.y = 10;  // lines
  wheel.window = w.primary;
  w.world().write_message(wheel);
  w.step();
  // Ten lines count as 300 pixels, and 300 × 0.004 = 1.2. The factor applies to the zoom of 2 left
  // by the pinch, giving about 6.64, well under the limit of 16.
  EXPECT_NEAR(w.editor().open->zoom, 2 * std::exp(1.2F), 1e-3);
}

TEST(MediaEditorClosing, TheElementLeavingOrItsMediaChangingClosesWithoutWriting) {
  struct Case {
    const char* what;
    void (*change)(MediaWorld&);
  };
  const Case cases[] = {
      {"another document session",
       [](MediaWorld& w) { (void)w.studio_mut().start_document(tsr_model::props::Props{}); }},
      {"the slide's video replaced by another",
       [](MediaWorld& w) {
         auto& editor = w.world().get_mut<doc::EditorDocument>(w.document)->get().editor;
         // The same slide with only the video's file changed. A video is still there after the
         // change, so finding one is not enough to keep the editor open.
         auto imported = tsr_model::import::tessarine_markdown(
             "# Clip\n\n[Video](other.mp4)\n\n![](still.png)\n");
         editor = std::move(imported.editor);
         // Replacing the text does not change the slides by itself; they have to be derived again
         // for the editor to see the other video.
         w.studio_mut().rederive(editor);
       }},
  };
  for (const Case& c : cases) {
    MediaWorld w;
    open_video(w);
    ASSERT_TRUE(w.editor().open) << c.what;
    c.change(w);
    w.step();
    EXPECT_FALSE(w.editor().open) << c.what;
    // The dialog's entities must be gone as well, not just the editor's state.
    EXPECT_TRUE(w.marked<me::Dialog>().empty()) << c.what;
  }
}

}  // namespace
