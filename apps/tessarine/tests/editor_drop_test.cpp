// Files dragged onto the window as world tests with injected drag-and-drop
// messages: the form field lookup, documents opened, media blocks inserted
// in the editor and as new slides on the navigator, blocked drops, failed
// pictures and scrolling near the editor's top edge.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <unistd.h>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/editor/drop.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/navigator/list.hpp"
#include "tsr_blocks/embed.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "test_support/paths.hpp"

namespace {

namespace editor = tessarine::editor;
namespace drop = tessarine::editor::drop;
namespace fs = std::filesystem;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using Kind = window::FileDragAndDrop::Kind;

// ---- The form field lookup

class Targets : public shell_test::ShellApp {
 public:
  // Spawns a combo box target with its layout already filled in, so no layout pass is needed. The
  // position is the centre: centre {50, 150} with size {80, 20} covers x 10 to 90 and y 140 to
  // 160.
  ecs::Entity box(const char* key, ui::Vec2 centre, ui::Vec2 size, std::uint32_t stack,
                  std::optional<ui::CalculatedClip> clip = std::nullopt) {
    ui::ComputedNode node;
    node.size = size;
    node.stack_index = stack;
    node.inverse_scale_factor = 1;
    ui::UiGlobalTransform transform;
    transform.affine = ui::Affine2::from_translation(centre);
    tsr_design::form::ComboBoxTarget target;
    target.key = tsr_design::form::field::FieldId(key);
    const ecs::Entity e = world().spawn(target, node, transform);
    if (clip) world().insert(e, *clip);
    return e;
  }
  static ui::CalculatedClip clip_to(ui::Rect r) {
    // The same rectangle is given both as the one clip rectangle, with an identity transform, and
    // as the bounds, so the two agree.
    ui::CalculatedClip c;
    c.rects.push_back(ui::ClipRect{ui::Affine2{}, r});
    c.bounds = r;
    return c;
  }
};

TEST(DropTargets, OnlyTheVisiblePartOfAComboBoxCountsAndTheTopOneWins) {
  Targets t;
  // A box scrolled out of its panel (clip 0..100 high) at y 150.
  const ecs::Entity hidden = t.box("a", {50, 150}, {80, 20}, 5, Targets::clip_to({{0, 0}, {100, 100}}));
  // The point is the box's own centre, so only the clip, which ends at y 100, can exclude it.
  EXPECT_FALSE(drop::form_target(t.world(), {50, 150})) << "outside its clip";
  // The same box with its top edge on the clip's bottom edge: that edge counts.
  t.world().insert(hidden, Targets::clip_to({{0, 0}, {100, 140}}));
  // The box spans y 140 to 160 and the clip now ends at 140, so they share just that line, and the
  // point lies on it.
  const auto edge = drop::form_target(t.world(), {50, 140});
  ASSERT_TRUE(edge) << "on the clip edge";
  EXPECT_EQ(edge->entity, hidden);
  // A clip that hides the node altogether.
  auto gone = Targets::clip_to({{0, 0}, {100, 200}});
  gone.clipped_out = true;
  t.world().insert(hidden, gone);
  // The clip's rectangle would now leave the whole box visible; the clipped_out flag alone must
  // hide it.
  EXPECT_FALSE(drop::form_target(t.world(), {50, 150}));

  // Two overlapping boxes: the higher stack index wins, whichever came first.
  const ecs::Entity high = t.box("b", {300, 300}, {100, 40}, 9);
  const ecs::Entity low = t.box("c", {310, 300}, {100, 40}, 4);
  // The boxes cover x 250 to 350 and x 260 to 360, so 305 lies in both and 355, tried below, only
  // in the second. The one created first has the higher index, so order of creation cannot explain
  // the result.
  const auto top = drop::form_target(t.world(), {305, 300});
  ASSERT_TRUE(top);
  EXPECT_EQ(top->entity, high);
  EXPECT_EQ(top->target.key, tsr_design::form::field::FieldId("b"));
  EXPECT_EQ(drop::form_target(t.world(), {355, 300})->entity, low) << "only the lower one there";
  // A collapsed box is never found.
  t.box("d", {600, 600}, {0, 40}, 20);
  // The point is the box's centre and its stack index is the highest here, but a width of zero
  // leaves no area to hit.
  EXPECT_FALSE(drop::form_target(t.world(), {600, 600}));
}

TEST(DropFiles, KindsFollowTheExtensionInAnyCase) {
  struct Case {
    const char* name;
    drop::FileKind kind;
  };
  // Only the last extension counts, so archive.tar.gz is judged by .gz. A name that is just .png
  // has no extension, as with std::filesystem, where a leading dot begins the file name.
  const Case cases[] = {
      {"A.PNG", drop::FileKind::Picture},     {"b.jpeg", drop::FileKind::Picture},
      {"talk.Tessarine", drop::FileKind::Document}, {"clip.MKV", drop::FileKind::Video},
      {"notes", drop::FileKind::Other},       {"archive.tar.gz", drop::FileKind::Other},
      {".png", drop::FileKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(drop::file_kind(c.name), c.kind) << c.name;
}

// ---- Drops on a window

class Drops : public shell_test::ShellApp {
 public:
  // The plugin and the Files resource are in place before the first step; only after that step is
  // the editor area looked up. The process id in the directory's name keeps test processes running
  // side by side out of each other's files.
  Drops() {
    app.add_plugins(editor::BlockEditorPlugin{});
    world().insert_resource(tessarine::document::Files::make(true, std::nullopt));
    step();
    area = single<tessarine::layout::EditorArea>();
    dir = fs::temp_directory_path() / ("tsr-drop-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~Drops() {
    // The overload with an error code does not throw, so a failed cleanup cannot escape from the
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void use(tsr_blocks::Editor doc) {
    // The new document must have a higher revision than the one it replaces, or the change could
    // pass for an old state. It is raised before the move, while the old editor can still be read.
    doc.raise_revision(editor().revision() + 1);
    editor() = std::move(doc);
    step();
  }
  void place(float x, float y, float w, float h) {
    // Takes the top left corner, whereas lay_out takes the centre, hence the halves.
    lay_out(area, w, h, x + w / 2, y + h / 2);
    step();
  }
  ecs::Entity view() {
    // Returns the first view found, which is enough with a single editor area, or the null entity
    // if there is none.
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<editor::View>>()) return e;
    return ecs::Entity::null();
  }
  editor::View& state(ecs::Entity v) { return world().get_mut<editor::View>(v)->get(); }
  void pointer(float x, float y) {
    (*world().get_mut<window::Window>(primary))->cursor_position = std::pair{x, y};
  }
  void send(Kind kind, const fs::path& path = {}) {
    // Builds the message the window system would send; cancelling carries no path, so the path
    // defaults to empty.
    window::FileDragAndDrop m;
    m.kind = kind;
    m.window = primary;
    m.path = path.string();
    world().write_message(m);
  }
  // Files dropped at the pointer in one frame, as the window system does.
  void drop_here(const std::vector<fs::path>& paths) {
    // All hover messages come before the first drop, and a single step follows, so the code under
    // test sees the whole group in one frame.
    for (const auto& p : paths) send(Kind::HoveredFile, p);
    for (const auto& p : paths) send(Kind::DroppedFile, p);
    step();
  }
  fs::path picture(const std::string& name, const char* source_name = "icon.png") {
    const fs::path source = fs::path(TSR_SOURCE_DIR) / "examples/pictures" / source_name;
    // Copies a real picture so that it decodes; overwriting lets a test ask for the same name
    // twice.
    fs::copy_file(source, dir / name, fs::copy_options::overwrite_existing);
    return dir / name;
  }
  fs::path file(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the path is returned.
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const Block& b : editor().blocks()) out.push_back(b.text);
    return out;
  }
  static bool image(const Block& b) {
    // A block that is nothing but a picture has the replacement character as its whole text and a
    // single embed of that kind.
    return b.text == "\xEF\xBF\xBC" && b.embeds.size() == 1 &&
           b.embeds[0].kind.is<tsr_blocks::EmbedKind::Image>();
  }
  static bool attachment(const Block& b, std::string_view name) {
    // The count and the kind are checked first, since std::get below throws on any other kind.
    if (b.embeds.size() != 1 || !b.embeds[0].kind.is<tsr_blocks::EmbedKind::Attachment>())
      return false;
    return std::get<tsr_blocks::EmbedKind::Attachment>(b.embeds[0].kind.value).name == name;
  }
  std::size_t incoming() { return world().get_resource<tessarine::document::Files>()->incoming.size(); }

  ecs::Entity area;
  fs::path dir;
};

std::vector<Block> slides_doc() {
  // The editor gives the document its leading separator.
  return {Block(2, BlockKind{}, "one"),
          Block(3, BlockKind{}, "---"), Block(4, BlockKind{}, "two"),
          Block(5, BlockKind{}, "---"), Block(6, BlockKind{}, "three")};
}
std::vector<Block> paragraphs(std::size_t n) {
  std::vector<Block> out;
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_back(100 + i, BlockKind{}, "Paragraph " + std::to_string(i));
  return out;
}

TEST(DropFiles, ADocumentAmongPicturesIsOpenedAndNothingIsInserted) {
  Drops t;
  t.use(tsr_blocks::Editor::create(slides_doc()));
  // The editor covers x 200 to 800 and y 100 to 600, so the pointer below is well inside it and
  // the pictures would otherwise have been inserted.
  t.place(200, 100, 600, 500);
  t.pointer(400, 300);
  const auto before = t.texts();
  t.drop_here({t.picture("a.png"), t.file("talk.TESSARINE", "x"), t.picture("b.png")});
  EXPECT_EQ(t.texts(), before);
  const auto& incoming = t.world().get_resource<tessarine::document::Files>()->incoming;
  // One document among the files decides the whole drop: it is queued for opening and the two
  // pictures are ignored.
  ASSERT_EQ(incoming.size(), 1u);
  EXPECT_EQ(incoming.front().name, "talk.TESSARINE");
  EXPECT_FALSE(t.world().get_resource<drop::FileHover>()->hovering);
}

TEST(DropFiles, PresentingOrACoveringSheetTakesTheDropAway) {
  struct Case {
    const char* name;
    bool presenting;
    bool export_sheet;
    bool light_table;
  };
  const Case cases[] = {{"presenting", true, false, false},
                        {"export sheet", false, true, false},
                        {"light table", false, false, true}};
  for (const Case& c : cases) {
    // A fresh app for each row, so that a presentation or sheet from one row does not block the
    // next.
    Drops t;
    t.use(tsr_blocks::Editor::create(slides_doc()));
    t.place(200, 100, 600, 500);
    t.pointer(400, 300);
    if (c.presenting) t.world().insert_resource(tessarine::engine::Presenting{});
    t.chrome().export_sheet = c.export_sheet;
    t.chrome().light_table = c.light_table;
    const auto before = t.texts();
    // A document and a picture are dropped separately, because one would be queued for opening and
    // the other inserted, and a blocked drop must do neither.
    t.drop_here({t.file("talk.tessarine", "x")});
    t.drop_here({t.picture("a.png")});
    EXPECT_EQ(t.texts(), before) << c.name;
    EXPECT_EQ(t.incoming(), 0u) << c.name;
  }
}

TEST(DropFiles, PicturesOnTheNavigatorBecomeNewSlidesInDropOrderUndoneAtOnce) {
  Drops t;
  t.use(tsr_blocks::Editor::create(slides_doc()));
  t.place(400, 100, 600, 500);
  // A navigator column at the left with one thumbnail per slide, 100 px
  // high, 8 px apart.
  const ecs::Entity column = t.single<tessarine::layout::NavColumn>();
  ASSERT_FALSE(column == ecs::Entity::null());
  t.lay_out(column, 200, 700, 100, 450);
  for (std::size_t i = 0; i < 3; ++i) {
    tessarine::navigator::Thumb thumb;
    thumb.index = i;
    const ecs::Entity e = t.world().spawn(thumb);
    // The centres are at y 160, 268 and 376, so the thumbnails begin at 110, 218 and 326. A width
    // of 176 around x 100 gives the edges 12 and 188 expected for the line.
    t.lay_out(e, 176, 100, 100, 160 + 108.0f * static_cast<float>(i));
  }
  // Between the centres of slide 2 (268) and slide 3 (376).
  t.pointer(100, 330);
  // The file does not exist yet: while hovering, the name is enough to show where a picture would
  // go.
  t.send(Kind::HoveredFile, t.dir / "p1.png");
  t.step();
  const auto line = t.world().get_resource<drop::FileHover>()->line;
  ASSERT_TRUE(line) << "the insertion line while hovering";
  EXPECT_FLOAT_EQ(line->min.y, 326 - 8) << "the gap above slide 3's thumbnail";
  EXPECT_FLOAT_EQ(line->min.x, 12);
  EXPECT_FLOAT_EQ(line->max.x, 188);
  EXPECT_FLOAT_EQ(line->height(), 2);
  // The node that draws the line is checked one frame after the resource that holds its position.
  // 318 is the top edge expected above, 326 - 8.
  t.step();
  const auto* node = t.world().get<ui::Node>(t.single<drop::FileDropLine>());
  ASSERT_TRUE(node);
  EXPECT_EQ(node->top, ui::Val::px(318));
  EXPECT_NE(node->display, ui::Display::None);

  t.drop_here({t.picture("p1.png"), t.picture("p2.png", "harbour.png"),
               t.picture("p3.png", "harbour.png")});
  const auto& blocks = t.editor().blocks();
  // Six blocks with the leading separator, plus a separator and a picture block for each of the
  // three files.
  ASSERT_EQ(blocks.size(), 12u);
  const std::vector<std::string> want = {"---", "one", "---", "two", "---", "\xEF\xBF\xBC",
                                         "---", "\xEF\xBF\xBC", "---", "\xEF\xBF\xBC", "---", "three"};
  EXPECT_EQ(t.texts(), want);
  // In drop order: pictures are stored by content, so the first differs
  // from the other two, which are one picture.
  std::vector<std::string> order;
  for (std::size_t i : {5u, 7u, 9u}) {
    ASSERT_TRUE(Drops::image(blocks[i])) << i;
    order.push_back(std::get<tsr_blocks::EmbedKind::Image>(blocks[i].embeds[0].kind.value).path);
  }
  // The second and third files are copies of one picture, so they share a stored path. The first
  // differing from them shows that the order of the drop was kept.
  EXPECT_NE(order[0], order[1]);
  EXPECT_EQ(order[1], order[2]);
  EXPECT_EQ(t.editor().cursor().block, 9u);
  EXPECT_FALSE(t.world().get_resource<drop::FileHover>()->line) << "cleared once dropped";
  // A single undo must remove all three slides, so the whole drop is one step in the history.
  t.editor().undo();
  EXPECT_EQ(t.texts(), (std::vector<std::string>{"---", "one", "---", "two", "---", "three"}));
}

TEST(DropFiles, APictureAboveTheFirstBlockLandsAfterTheLeadingSeparator) {
  Drops t;
  t.use(tsr_blocks::Editor::create(slides_doc()));
  t.place(200, 100, 600, 500);
  // One pixel below the editor's top edge, above the middle of the first row.
  t.pointer(400, 101);
  t.send(Kind::HoveredFile, t.dir / "A.PNG");
  t.step();
  const ecs::Entity v = t.view();
  const auto* mark = t.world().get<drop::ViewDrop>(v);
  ASSERT_TRUE(mark && mark->hovering);
  // Either of the first two gaps is accepted; the fallback of 99 makes a missing target fail.
  EXPECT_LE(mark->target.value_or(99), 1u) << "the gap at the top";
  // The rows show the insertion line while files hover.
  t.step();
  std::optional<ecs::Entity> line;
  for (auto [e, part] : t.world().query<ecs::Entity, const editor::navigation::NavigationNode>())
    if (part.part == editor::navigation::NavigationPart::DropLine) line = e;
  ASSERT_TRUE(line);
  EXPECT_NE(t.world().get<ui::Node>(*line)->display, ui::Display::None);
  t.drop_here({t.picture("A.PNG"), t.file("notes", "plain")});
  const auto& blocks = t.editor().blocks();
  ASSERT_EQ(blocks.size(), 8u) << ::testing::PrintToString(t.texts());
  // The leading separator stays first even when the pointer is above it, since content in front of
  // it would belong to no slide.
  EXPECT_EQ(blocks[0].text, "---");
  EXPECT_TRUE(Drops::image(blocks[1])) << "a capitalised extension is a picture";
  EXPECT_TRUE(Drops::attachment(blocks[2], "notes")) << "no extension: an attachment";
  EXPECT_EQ(blocks[3].text, "one");
  // The cursor ends on the last block inserted, the attachment, and not on the first.
  EXPECT_EQ(t.editor().cursor().block, 2u);
  EXPECT_FALSE(t.world().get<drop::ViewDrop>(v)->hovering);
}

TEST(DropFiles, ACorruptPictureIsReportedAndTheOthersStillLand) {
  Drops t;
  t.use(tsr_blocks::Editor::create(slides_doc()));
  t.place(200, 100, 600, 500);
  // Twenty pixels below the last row, to drop after all blocks. The cap of 560 used next keeps the
  // pointer inside the editor, which ends at y 600.
  const float bottom = 100 + t.state(t.view()).heights.total() + 20;
  t.pointer(400, std::min(bottom, 560.0f));
  t.drop_here({t.picture("good.png"), t.file("broken.png", "not a picture"), t.picture("more.png")});
  const auto& blocks = t.editor().blocks();
  // Six blocks plus the two pictures that decode; the broken one leaves no empty block between
  // them.
  ASSERT_EQ(blocks.size(), 8u);
  EXPECT_TRUE(Drops::image(blocks[6]));
  EXPECT_TRUE(Drops::image(blocks[7]));
  const auto& session = t.studio().session();
  // A stored picture sets no status, so the failure's stays.
  EXPECT_TRUE(session.status.starts_with("Import image failed: ")) << session.status;
  // Longer than the prefix, so a reason follows it.
  EXPECT_GT(session.status.size(), std::string_view("Import image failed: ").size());
  EXPECT_TRUE(session.status_error);
}

TEST(DropFiles, HoveringNearTheTopScrollsUpAt350PxPerSecondNeverAboveTheTop) {
  Drops t;
  t.use(tsr_blocks::Editor::create(paragraphs(300)));
  t.place(200, 100, 600, 400);
  const ecs::Entity v = t.view();
  // With 400 px visible and over 1000 px of rows, a scroll of 400 is within range and is not
  // clamped from below.
  ASSERT_GT(t.state(v).heights.total(), 1000.0f);
  for (const float start : {400.0f, 100.0f}) {
    t.state(v).scroll = start;
    // A pending reveal would scroll to the cursor and disturb the measured distance.
    t.state(v).reveal_pending = false;
    t.pointer(400, 110);  // 10 px below the top
    t.send(Kind::HoveredFile, t.dir / "x.png");
    // Five steps of 100 ms make half a second, 175 px at 350 px per second: 400 ends at 225, and
    // 100 stops at 0. The one hover message above stays in force over all five steps.
    for (int i = 0; i < 5; ++i) t.step(std::chrono::milliseconds(100));
    EXPECT_NEAR(t.state(v).scroll, std::max(start - 175.0f, 0.0f), 0.5f) << start;
    // Without a cancel the hover would continue into the next round and scroll from the wrong
    // time.
    t.send(Kind::HoveredFileCanceled);
    t.step();
  }
  EXPECT_FALSE(t.world().get_resource<drop::FileHover>()->hovering);
  EXPECT_FALSE(t.world().get<drop::ViewDrop>(v)->hovering);
}

}  // namespace

namespace {

TEST(DropFiles, OnTheStageMediaGoesToTheEndOfTheCurrentSlide) {
  Drops t;
  t.use(tsr_blocks::Editor::create(slides_doc()));
  // Puts the editor at x 900 to 1500, clear of the stage laid out below, so the pointer can hit
  // only one of them.
  t.place(900, 100, 600, 500);
  // The studio has to be derived from the replaced document before a slide of it can be made
  // current.
  t.studio().rederive(t.editor());
  t.studio()->current = 1;  // "two"
  const ecs::Entity stage = t.single<tessarine::layout::StageColumn>();
  ASSERT_FALSE(stage == ecs::Entity::null());
  // The stage covers x 200 to 800 and y 100 to 700, and the pointer is at its centre.
  t.lay_out(stage, 600, 600, 500, 400);
  t.pointer(500, 400);
  // Neither file holds what its name promises to a decoder, yet both are inserted: the extension
  // decides between a video and an attachment.
  t.drop_here({t.file("talk.mkv", "not really a video"), t.file("data.csv", "1,2")});
  const auto& blocks = t.editor().blocks();
  ASSERT_EQ(blocks.size(), 8u) << ::testing::PrintToString(t.texts());
  EXPECT_EQ(blocks[3].text, "two");
  ASSERT_EQ(blocks[4].embeds.size(), 1u);
  EXPECT_TRUE(blocks[4].embeds[0].kind.is<tsr_blocks::EmbedKind::Media>()) << "a video";
  EXPECT_TRUE(Drops::attachment(blocks[5], "data.csv"));
  // The separator before "three" now follows the new blocks, so both went to the end of slide two
  // and started no slide of their own.
  EXPECT_EQ(blocks[6].text, "---");
  EXPECT_FALSE(t.world().get_resource<drop::FileHover>()->line) << "no line on the stage";
}

}  // namespace
