/*
 * Checks edits to whole slides and to selected elements. An Editor holds the blocks as one flat
 * list in which a separator starts each slide, and a Props store holds properties keyed by block
 * id. Duplicating changes both, first giving the copied blocks new ids and then carrying
 * properties, groups and references over to them. Text and properties have separate undo
 * histories, so an edit reports a serial for the text step and, where it has one, a property step.
 * A refused edit must leave both sides as they were.
 */
#include "tsr_model/deck_edits.hpp"

#include <gtest/gtest.h>

#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_model::deck {
namespace {

using props::Collection;
using props::Owner;
using props::Props;
using props::PropValue;
using props::Target;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using Ids = std::vector<std::uint64_t>;

Block para(std::uint64_t id, std::string text = "text") {
  return Block(id, BlockKind::Paragraph, std::move(text));
}
// A separator is an ordinary paragraph whose text is "---". Its id also serves as the key for the
// slide's properties.
Block sep(std::uint64_t id) { return para(id, "---"); }

// Lists separators as well as content, so one comparison shows both the order and the slide
// borders.
Ids ids_of(const Editor& editor) {
  Ids out;
  for (const auto& b : editor.blocks()) out.push_back(b.id);
  return out;
}

// Four slides: [leading separator: 2] [3: 4 5] [6: 7] [8: empty].
Editor four_slides() {
  // Seven blocks go in but eight come out: the first block is no separator, so the editor puts one
  // in front. Its id is not chosen here, which is why the tests read it back as s0.
  return Editor::create({para(2), sep(3), para(4), para(5), sep(6), para(7), sep(8)});
}

TEST(DeckEdits, MoveSlide) {
  Editor editor = four_slides();
  const std::uint64_t s0 = editor.blocks()[0].id;
  ASSERT_EQ(ids_of(editor), (Ids{s0, 2, 3, 4, 5, 6, 7, 8}));
  // Indexes count slides, not blocks. Slide 2 is the separator 6 with block 7, and the two travel
  // together to the front.
  auto edit = move_slide(editor, 2, 0);
  ASSERT_TRUE(edit);
  EXPECT_EQ(ids_of(editor), (Ids{6, 7, s0, 2, 3, 4, 5, 8}));
  EXPECT_EQ(edit->slide, 0u);
  EXPECT_EQ(edit->cursor, 1u);  // the moved slide's first content block
  // Properties hang on block ids, which a move does not change, so there is no property step to
  // undo.
  EXPECT_EQ(edit->props, std::nullopt);
  EXPECT_EQ(edit->text, editor.last_edit_serial());
  // One text step.
  ASSERT_TRUE(editor.undo());
  EXPECT_EQ(ids_of(editor), (Ids{s0, 2, 3, 4, 5, 6, 7, 8}));

  // An empty slide puts the cursor on its separator.
  auto empty = move_slide(editor, 3, 1);
  ASSERT_TRUE(empty);
  EXPECT_EQ(ids_of(editor), (Ids{s0, 2, 8, 3, 4, 5, 6, 7}));
  // The cursor is a block index, not an id: block 8 now stands at index 2.
  EXPECT_EQ(empty->cursor, 2u);

  // Refused are a move to the same place, a target past the last slide and a source that does not
  // exist. With four slides the valid indexes are 0 to 3.
  for (auto [from, to] : {std::pair<std::size_t, std::size_t>{1, 1}, {1, 4}, {4, 0}}) {
    const auto before = ids_of(editor);
    EXPECT_FALSE(move_slide(editor, from, to)) << from << " to " << to;
    EXPECT_EQ(ids_of(editor), before);
  }
}

TEST(DeckEdits, DeleteSlide) {
  Editor one = Editor::create({para(2)});
  // A deck keeps at least one slide, so the only one cannot be deleted. Its separator and its
  // paragraph both stay.
  EXPECT_FALSE(delete_slide(one, 0));
  EXPECT_EQ(ids_of(one).size(), 2u);

  Editor editor = four_slides();
  const std::uint64_t s0 = editor.blocks()[0].id;
  auto edit = delete_slide(editor, 3);
  ASSERT_TRUE(edit);
  EXPECT_EQ(ids_of(editor), (Ids{s0, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(edit->slide, 2u);  // the new last slide
  // Index 6 is block 7, the first content block of the slide that is now last.
  EXPECT_EQ(edit->cursor, 6u);
  EXPECT_FALSE(delete_slide(editor, 3));

  auto middle = delete_slide(editor, 1);
  ASSERT_TRUE(middle);
  EXPECT_EQ(ids_of(editor), (Ids{s0, 2, 6, 7}));
  // The following slide moves up into the freed index, so the number stays 1 while the cursor
  // lands on block 7 at index 3.
  EXPECT_EQ(middle->slide, 1u);
  EXPECT_EQ(middle->cursor, 3u);
}

TEST(DeckEdits, DeleteTheFirstSlide) {
  Editor editor = four_slides();
  auto edit = delete_slide(editor, 0);
  ASSERT_TRUE(edit);
  // The added separator goes with its slide, and separator 3 takes over as the leading one. No new
  // separator is needed.
  EXPECT_EQ(ids_of(editor), (Ids{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(edit->slide, 0u);
  EXPECT_EQ(edit->cursor, 1u);
}

TEST(DeckEdits, DuplicateSlideCopiesPropertiesGroupsAndScripts) {
  Editor editor = four_slides();
  Props store;
  // A group has no block in the editor. It exists only in the store, as an id built on kGroupBit
  // that its members name as parent.
  const std::uint64_t g = groups::kGroupBit + 9;
  store.set(Target::slide(3), "background", PropValue::text("red"));
  store.set(Target::element(4), "x", PropValue::number(10));
  store.set(Target::element(g), "layer-name", PropValue::text("pair"));
  groups::set_parent(store, 4, g);
  groups::set_parent(store, 5, g);
  // A comment belongs to the conversation on its own slide. It is stored here to show that
  // duplication leaves it behind.
  ASSERT_TRUE(store.insert_item(Owner::slide(3), Collection::Comments, 0,
                                {{"anchor", PropValue::text("slide")}}));
  auto to_element = store.insert_item(Owner::slide(3), Collection::Scripts, 0,
                                      {{"trigger.target", PropValue::number(5)}});
  auto to_group = store.insert_item(Owner::slide(3), Collection::Scripts, 1,
                                    {{"trigger.target", PropValue::text(std::to_string(g))}});
  ASSERT_TRUE(to_element && to_group);

  auto edit = duplicate_slide(editor, store, 1);
  ASSERT_TRUE(edit);
  const auto& blocks = editor.blocks();
  ASSERT_EQ(blocks.size(), 11u);
  // The source slide fills indexes 2 to 4, so its copy follows at 5 to 7: separator, then the
  // copies of 4 and 5.
  const std::uint64_t key = blocks[5].id;
  const std::uint64_t c4 = blocks[6].id;
  const std::uint64_t c5 = blocks[7].id;
  EXPECT_EQ(blocks[6].text, "text");
  // New ids must lie above the ids 2 to 8 given by hand, or the copies would pick up properties of
  // existing blocks.
  for (auto id : {key, c4, c5}) EXPECT_TRUE(id != 0 && id > 8) << id;
  EXPECT_EQ(edit->slide, 2u);
  EXPECT_EQ(edit->cursor, 6u);
  EXPECT_EQ(edit->text, editor.last_edit_serial());
  EXPECT_TRUE(edit->props);

  EXPECT_EQ(store.get(Target::slide(key), "background"), PropValue::text("red"));
  EXPECT_TRUE(store.items(Owner::slide(key), Collection::Comments).empty());
  EXPECT_EQ(store.get(Target::element(c4), "x"), PropValue::number(10));
  // A new group holds the two copies.
  const auto copy_group = groups::group_of(store, c4);
  ASSERT_TRUE(copy_group);
  EXPECT_NE(*copy_group, g);
  EXPECT_EQ(groups::group_of(store, c5), copy_group);
  EXPECT_EQ(groups::label(store, *copy_group), "pair");
  // Trigger targets follow: an element copy as a number, a group copy as text.
  const Target s1 = Target::item_of(Owner::slide(key), Collection::Scripts, *to_element);
  const Target s2 = Target::item_of(Owner::slide(key), Collection::Scripts, *to_group);
  EXPECT_EQ(store.get(s1, "trigger.target"), PropValue::number(static_cast<double>(c5)));
  EXPECT_EQ(store.get(s2, "trigger.target"), PropValue::text(std::to_string(*copy_group)));
  // The source is untouched.
  EXPECT_EQ(store.get(Target::item_of(Owner::slide(3), Collection::Scripts, *to_element),
                      "trigger.target"),
            PropValue::number(5));

  // One property step undoes every copied property.
  store.undo();
  // Only the store is undone here. The copied blocks are still in the editor, but their properties
  // are gone.
  EXPECT_EQ(store.get(Target::slide(key), "background"), std::nullopt);
  EXPECT_EQ(groups::group_of(store, c4), std::nullopt);
  EXPECT_FALSE(duplicate_slide(editor, store, 9));
}

TEST(DeckEdits, HalfAnEditIsNeverLeft) {
  Editor editor = four_slides();
  const std::uint64_t s0 = editor.blocks()[0].id;
  Props store;
  groups::set_parent(store, 4, groups::kGroupBit + 1);
  groups::set_parent(store, 5, groups::kGroupBit + 1);
  // Both members of the group are copied below, which calls for a new group id. With the watermark
  // at 2^63 - 1 none can be given out, so the copy has to fail.
  store.set_group_watermark((1ull << 63) - 1);  // no group id left
  const auto revision = store.revision();
  EXPECT_FALSE(duplicate_slide(editor, store, 1));
  EXPECT_EQ(ids_of(editor), (Ids{s0, 2, 3, 4, 5, 6, 7, 8}));
  // A trace left in the redo history would let a user bring the refused edit back, so the editor
  // must have nothing to redo.
  EXPECT_FALSE(editor.can_redo());
  EXPECT_EQ(store.revision(), revision);
  EXPECT_FALSE(duplicate_selection(editor, store, Ids{4, 5}, std::nullopt, 40, 40));
  EXPECT_EQ(ids_of(editor), (Ids{s0, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_FALSE(editor.can_redo());
  // Copying alone passes the error on and writes nothing.
  auto copied = copy_hierarchy(
      store, Ids{4, 5}, std::vector<std::pair<std::uint64_t, std::uint64_t>>{{4, 40}, {5, 50}},
      std::nullopt);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), groups::kGroupLaneExhausted);
  EXPECT_EQ(store.revision(), revision);
}

TEST(DeckEdits, DuplicateSelection) {
  Editor editor = four_slides();
  Props store;
  const std::uint64_t g = groups::kGroupBit + 9;
  groups::set_parent(store, 4, g);
  groups::set_parent(store, 5, g);
  store.set(Target::element(4), "x", PropValue::number(100));
  // A position that is not a number counts as 0, so the copy gets 0 + 40 = 40, while x becomes 100
  // + 40 = 140.
  store.set(Target::element(4), "y", PropValue::text("oops"));

  // One member of a two-member group: the copy stays in the group, offset.
  auto one = duplicate_selection(editor, store, Ids{4}, std::nullopt, 40, 40);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->ids.size(), 1u);
  const std::uint64_t c4 = one->ids[0];
  EXPECT_EQ(editor.blocks()[4].id, c4);  // right after the source
  EXPECT_EQ(store.get(Target::element(c4), "x"), PropValue::number(140));
  EXPECT_EQ(store.get(Target::element(c4), "y"), PropValue::number(40));
  EXPECT_EQ(groups::group_of(store, c4), g);
  EXPECT_EQ(one->nodes, (Ids{c4}));
  EXPECT_EQ(one->text, editor.last_edit_serial());
  // The text and the properties are undone one after the other, since neither undo covers the
  // other. The second half relies on both being back at the start.
  ASSERT_TRUE(editor.undo());
  store.undo();

  // The group's node with both members: a new group, which `nodes` names.
  auto both = duplicate_selection(editor, store, Ids{4, 5, 7}, Ids{g}, 40, 40);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->ids.size(), 2u);  // only the first slide's members
  ASSERT_EQ(both->nodes.size(), 1u);
  const std::uint64_t new_group = both->nodes[0];
  EXPECT_TRUE(groups::is_group(new_group));
  // Copying the whole group makes a separate one. Reusing the old id would merge the copies into
  // the source group, as happens on purpose above when only one member is copied.
  EXPECT_NE(new_group, g);
  EXPECT_EQ(groups::group_of(store, both->ids[0]), new_group);
  EXPECT_EQ(groups::group_of(store, both->ids[1]), new_group);
  EXPECT_EQ(ids_of(editor).size(), 10u);

  EXPECT_FALSE(duplicate_selection(editor, store, Ids{999}, std::nullopt, 40, 40));
}

TEST(DeckEdits, MasksFollowTheirCopies) {
  for (bool with_mask : {true, false}) {
    Editor editor = four_slides();
    Props store;
    // The sign in "+5" is accepted when the id is read, so this names block 5 as the mask of block
    // 4.
    store.set(Target::element(4), "mask.element", PropValue::text("+5"));
    const Ids selected = with_mask ? Ids{4, 5} : Ids{4};
    auto copy = duplicate_selection(editor, store, selected, std::nullopt, 40, 40);
    ASSERT_TRUE(copy);
    // When the mask is copied too, the reference is rewritten to the new id in plain digits.
    // Otherwise the stored text stays exactly as it was, "+5" with its sign, and the copy shares
    // the original mask.
    const std::string expected = with_mask ? std::to_string(copy->ids[1]) : "+5";
    EXPECT_EQ(store.get(Target::element(copy->ids[0]), "mask.element"), PropValue::text(expected));
  }
}

TEST(DeckEdits, DeleteElements) {
  Editor editor = four_slides();
  const std::uint64_t s0 = editor.blocks()[0].id;
  Props store;
  store.set(Target::element(4), "x", PropValue::number(3));
  // No given id exists, so there is nothing to delete and the call fails. An unknown id among
  // known ones, as below, is just ignored.
  EXPECT_FALSE(delete_elements(editor, store, Ids{99}));
  auto done = delete_elements(editor, store, Ids{7, 4, 999});
  ASSERT_TRUE(done);
  EXPECT_EQ(ids_of(editor), (Ids{s0, 2, 3, 5, 6, 8}));
  EXPECT_EQ(done->first, editor.last_edit_serial());
  // Index 3 is where block 4, the first one removed, used to stand. The order of the given ids
  // plays no part.
  EXPECT_EQ(done->second, 3u);
  // The properties stay in the store after deletion, so undoing the text step alone brings the
  // element back with its x.
  EXPECT_EQ(store.get(Target::element(4), "x"), PropValue::number(3));
  ASSERT_TRUE(editor.undo());  // one step brings both back
  EXPECT_EQ(ids_of(editor), (Ids{s0, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(DeckEdits, RemapScriptTargets) {
  Props store;
  const Owner owner = Owner::element(1);
  struct Case {
    std::optional<PropValue> stored;
    std::optional<PropValue> expected;
  };
  // 2^53 + 1 has no exact double, so a target mapped to it must be written as text, while 20 is
  // written as a number.
  const std::uint64_t big = (1ull << 53) + 1;
  // Left alone are an id that is not in the map, a text that is not an id, and an absent value,
  // which must not be created.
  const Case cases[] = {
      {PropValue::number(2), PropValue::number(20)},
      {PropValue::text("+2"), PropValue::number(20)},
      {PropValue::text("3"), PropValue::text(std::to_string(big))},
      {PropValue::text("4"), PropValue::text("4")},    // not copied
      {PropValue::text("-2"), PropValue::text("-2")},  // not an id
      {PropValue::text("+"), PropValue::text("+")},
      {std::nullopt, std::nullopt},
  };
  std::vector<std::uint64_t> items;
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, PropValue>> values;
    if (c.stored) values.emplace_back("trigger.target", *c.stored);
    // Inserting at items.size() appends, which keeps items[i] in step with cases[i] for the check
    // below.
    items.push_back(*store.insert_item(owner, Collection::Scripts, items.size(), values));
  }
  // Works on the owner's scripts in place. The map leads from old ids to new ones, 2 to 20 and 3
  // to big.
  remap_script_targets(store, owner, CopyMap{{2, 20}, {3, big}});
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(store.get(Target::item_of(owner, Collection::Scripts, items[i]), "trigger.target"),
              cases[i].expected)
        << i;
  }
}

}  // namespace
}  // namespace tsr_model::deck
