// Stored pictures read back in the background into the active document's
// picture table: the current slide's first, failures said once, reads of
// a closed document dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "document_test_support.hpp"
#include "ecs/app.hpp"
#include "tessarine/document/pictures_load.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"

namespace tessarine::testing {
namespace {

namespace session = tsr_document_session::document;
namespace storage = document::storage;
using namespace std::chrono_literals;

// The divider ends one slide and begins the next, which is how stored_deck gets its second slide.
tsr_blocks::Block divider(std::uint64_t id) {
  tsr_blocks::Block block;
  block.id = id;
  block.text = "---";
  return block;
}

// Holds one app and one set of reads in flight. A test usually writes a deck with stored_deck,
// opens it as an entity, and then calls load_stored_pictures frame by frame through settle.
class FilesPicturesLoad : public DocumentFilesTest {
 protected:
  // A stored deck: picture "a" on the first slide, "b" and "c" on the
  // second; answers the ids in that order.
  std::vector<std::string> stored_deck(const fs::path& file) {
    auto studio = std::move(*state::Studio::create(tsr_model::props::Props{}));
    std::vector<std::uint8_t> png = tiny_png();
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
      // Distinct bytes: a trailing byte after the PNG's end.
      auto bytes = png;
      // The tests tell the pictures apart by id, and equal bytes could end up sharing one.
      bytes.push_back(static_cast<std::uint8_t>(i));
      ids.push_back(studio.media.insert_bytes("photo" + std::to_string(i) + ".png", std::move(bytes)));
    }
    // Pictures 1 and 2 both follow the divider, so the second slide has exactly as many pictures
    // as may be read at once.
    auto editor = tsr_blocks::Editor::create({heading(1, "One"), picture_block(2, ids[0]), divider(3),
                                                    heading(4, "Two"), picture_block(5, ids[1]),
                                                    picture_block(6, ids[2])});
    // Saving takes two steps: prepare gathers the content from editor and studio, and save writes
    // it to a new file without replacing one.
    auto data = storage::prepare(editor, studio);
    EXPECT_TRUE(data) << data.error();
    auto saved = storage::native::save(file, std::nullopt, 0, *data, storage::native::Replace::No);
    EXPECT_TRUE(saved) << saved.error();
    return ids;
  }

  // Reads the deck into a fresh editor and studio. The loaded data is moved into install and
  // cannot be used again.
  ecs::Entity open(const fs::path& file) {
    auto loaded = storage::native::open(file);
    EXPECT_TRUE(loaded) << loaded.error();
    tsr_blocks::Editor editor = tsr_blocks::Editor::create({});
    auto studio = std::move(*state::Studio::create(tsr_model::props::Props{}));
    (void)std::move(*loaded).install(editor, studio);
    return spawn(std::move(editor), std::move(studio));
  }

  ecs::Entity spawn(tsr_blocks::Editor editor, state::Studio studio) {
    // The slides are derived from the editor, so this has to come before the next line moves the
    // editor away.
    studio.rederive(editor);
    // One entity carries both the document and its studio. It is then made active, because only
    // the active document's pictures are read.
    const ecs::Entity entity = world().spawn(session::EditorDocument{std::move(editor)});
    world().insert(entity, std::move(studio));
    (void)session::activate_document(world(), entity);
    return entity;
  }

  ecs::World& world() { return app_.world(); }
  // Looks the studio up at each call, so no reference has to outlive a spawn or despawn.
  state::Studio& studio(ecs::Entity e) { return world().get_mut<state::Studio>(e)->get(); }

  // Frames until no read is in flight (at most ten seconds).
  void settle() {
    for (int i = 0; i < 2000; ++i) {
      document::load_stored_pictures(world(), reads_);
      // Tested after the call, so an empty list means that the call collected what had finished
      // and found nothing new to start.
      if (reads_.reads.empty()) return;
      std::this_thread::sleep_for(5ms);
    }
    FAIL() << "the reads never finished";
  }

  ecs::App app_;
  document::PictureReads reads_;
};

TEST_F(FilesPicturesLoad, TheCurrentSlideIsReadFirstAndEveryPictureArrives) {
  const auto ids = stored_deck(path("deck.tessarine"));
  const ecs::Entity doc = open(path("deck.tessarine"));
  // Index 1 below needs a second slide to exist.
  ASSERT_GE(studio(doc)->deck.slides.size(), 2u);
  studio(doc)->current = 1;
  // Opening a deck does not load its pictures, so whatever arrives later came from the background
  // reads.
  for (const auto& id : ids) ASSERT_FALSE(studio(doc)->assets.contains(id));

  document::load_stored_pictures(world(), reads_);
  // A set, because the order of the two reads does not matter here, only that neither is the first
  // slide's.
  std::set<std::string> started;
  for (const auto& read : reads_.reads) started.insert(read.id);
  EXPECT_EQ(started, (std::set<std::string>{ids[1], ids[2]})) << "two reads, the current slide's";
  // On the first slide its one picture comes first.
  {
    // Opening the deck again makes that copy active, with its first slide current. It gets its own
    // read list so that the reads already started for doc stay separate.
    const ecs::Entity first = open(path("deck.tessarine"));
    document::PictureReads other;
    document::load_stored_pictures(world(), other);
    ASSERT_FALSE(other.reads.empty());
    EXPECT_EQ(other.reads.front().id, ids[0]);
    // The copy is removed and doc made active again, or settle would not go on loading doc's
    // pictures.
    world().despawn(first);
    (void)session::activate_document(world(), doc);
  }

  settle();
  for (const auto& id : ids) EXPECT_TRUE(studio(doc)->assets.contains(id)) << id;
  EXPECT_TRUE(studio(doc).media.failed_pictures.empty());
  // Nothing left to read: no read starts.
  document::load_stored_pictures(world(), reads_);
  EXPECT_TRUE(reads_.reads.empty());
}

TEST_F(FilesPicturesLoad, AFailedReadIsSaidOnceAndNotRetried) {
  // A picture picked but not yet saved, whose file went away.
  auto unsaved = std::move(*state::Studio::create(tsr_model::props::Props{}));
  // The picture has an id and a source path, but no such file was ever written, so its read must
  // fail.
  const auto id = unsaved.media.insert("gone.png", storage::Source{storage::Source::File{path("gone.png")}});
  const ecs::Entity doc =
      spawn(tsr_blocks::Editor::create({heading(1, "One"), picture_block(2, id)}), std::move(unsaved));

  // Returns even though the picture never arrives: a failed read also leaves the list.
  settle();
  EXPECT_TRUE(studio(doc)->status.starts_with("Could not load picture gone.png: ")) << studio(doc)->status;
  EXPECT_TRUE(studio(doc)->status_error);
  EXPECT_TRUE(studio(doc).media.failed_pictures.contains(id));

  // Overwrites the failure text, so that a second report of it would be noticed.
  studio(doc)->set_status("Later", false);
  document::load_stored_pictures(world(), reads_);
  EXPECT_TRUE(reads_.reads.empty()) << "a failed picture is not read again";
  EXPECT_EQ(studio(doc)->status, "Later");
}

// The document goes away while its reads are running. Their results have nowhere to go, and
// settling must still empty the list.
TEST_F(FilesPicturesLoad, AReadWhoseDocumentClosedIsDropped) {
  stored_deck(path("deck.tessarine"));
  const ecs::Entity doc = open(path("deck.tessarine"));
  document::load_stored_pictures(world(), reads_);
  // Without a read in flight before the despawn, the test would prove nothing.
  ASSERT_FALSE(reads_.reads.empty());
  world().despawn(doc);
  settle();
  EXPECT_TRUE(reads_.reads.empty());
}

}  // namespace
}  // namespace tessarine::testing
