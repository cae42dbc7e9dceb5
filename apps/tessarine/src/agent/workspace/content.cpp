// edit_content: structure edits by ids, each checked before anything is
// written and committed once.
#include "tessarine/agent/workspace/content.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

#include "tessarine/actions/edit.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/state.hpp"
#include "tools.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/deck_edits.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"

namespace tessarine::agent::workspace::content {

using nlohmann::json;
namespace deck = tsr_model::deck;
namespace groups = tsr_model::groups;
using Result = std::expected<Answer, std::string>;

namespace {

Answer answer(const json& value) { return Answer{write(value)}; }

// Resolves block_id to the half-open index range of the block and what is nested under it. An
// unreadable id and an unknown block both come back as error text.
std::expected<std::pair<std::size_t, std::size_t>, std::string> subtree(
    const tsr_blocks::Editor& editor, const json& arguments) {
  const auto block = id(arguments, "block_id");
  if (!block) return std::unexpected(block.error());
  const auto index = block_index(editor, *block);
  if (!index) return std::unexpected(index.error());
  return editor.subtree_range(*index);
}

// Reads ids back from the editor, so it must run after the commit: copied blocks go in with id 0.
// With at 4 and count 2 it gives the ids of blocks 4 and 5; indexes past the end are left out.
std::vector<std::uint64_t> ids_at(const tsr_blocks::Editor& editor, std::size_t at,
                                  std::size_t count) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = at; i < at + count && i < editor.blocks().size(); ++i)
    out.push_back(editor.blocks()[i].id);
  return out;
}

std::expected<std::vector<std::uint64_t>, std::string> element_ids(const json& arguments) {
  // A given element_id settles the matter, and element_ids is then not looked at.
  if (!member(arguments, "element_id").is_null()) {
    auto one = id(arguments, "element_id");
    if (!one) return std::unexpected(one.error());
    return std::vector<std::uint64_t>{*one};
  }
  const json& list = member(arguments, "element_ids");
  // One to 128 entries are accepted. Anything else, a value that is not an array included, falls
  // through to the error at the end, and one unreadable entry fails the whole call.
  if (list.is_array() && !list.empty() && list.size() <= 128) {
    std::vector<std::uint64_t> out;
    for (const auto& entry : list) {
      const auto read = parse_id(entry);
      if (!read) return std::unexpected("Invalid element ID");
      out.push_back(*read);
    }
    return out;
  }
  return std::unexpected("Choose one or more element_ids");
}

// Turns the optional neighbour ids into an insertion index from start to end, where end means
// after the slide's last block. For a block at index 3 with children at 4 and 5, before_block_id
// gives 3 and after_block_id gives 6, so content placed after a parent does not split it from its
// children.
std::expected<std::size_t, std::string> boundary(const json& arguments,
                                                 const tsr_blocks::Editor& editor,
                                                 std::size_t start, std::size_t end) {
  const auto before = optional_id(arguments, "before_block_id");
  if (!before) return std::unexpected(before.error());
  const auto after = optional_id(arguments, "after_block_id");
  if (!after) return std::unexpected(after.error());
  if (*before && *after) return std::unexpected("Choose either before_block_id or after_block_id");
  if (!*before && !*after) return end;
  // Exactly one of the two is set here, so the inner fallback to 0 is not reached.
  const auto index = block_index(editor, before->value_or(after->value_or(0)));
  if (!index) return std::unexpected(index.error());
  // end is a valid place to insert but not the index of a block on this slide, hence the strict
  // upper check.
  if (*index < start || *index >= end)
    return std::unexpected("The destination block is on another slide");
  if (*before) return *index;
  return editor.subtree_range(*index).second;
}

// Moves the blocks from start up to, but not including, end so that they land before destination,
// an index counted before the move. Only the stretch between the outer edges is rewritten, in a
// single commit.
std::expected<void, std::string> move_content(tsr_blocks::Editor& editor, std::size_t start,
                                              std::size_t end, std::size_t destination) {
  // A destination equal to start or end would leave the order as it is, and one in between lies
  // inside the moved content. With start 2 and end 4, the destinations 2, 3 and 4 are refused.
  if (!(destination < start || destination > end)) {
    return std::unexpected("The content is already at that position or overlaps the destination");
  }
  const auto& blocks = editor.blocks();
  const std::size_t lo = std::min(start, destination);
  const std::size_t hi = std::max(end, destination);
  std::vector<tsr_blocks::Block> span(blocks.begin() + static_cast<std::ptrdiff_t>(lo),
                                      blocks.begin() + static_cast<std::ptrdiff_t>(hi));
  if (destination < start) {
    // Moving up: with start 3, end 5 and destination 1 the span holds blocks 1 2 3 4, and rotating
    // by 2 gives 3 4 1 2.
    std::ranges::rotate(span, span.begin() + static_cast<std::ptrdiff_t>(start - lo));
  } else {
    // Moving down: with start 2, end 4 and destination 7 the span holds blocks 2 3 4 5 6, and
    // rotating by 2 gives 4 5 6 2 3.
    std::ranges::rotate(span, span.begin() + static_cast<std::ptrdiff_t>(end - lo));
  }
  auto scratch = editor.scratch();
  scratch.replace_blocks(lo, hi, std::move(span));
  (void)editor.commit_scratch(scratch);
  return {};
}

// Finds the asset for an inserted image or video. Success carries its id, or nothing for the other
// kinds. The error is either text for the caller or an Ask, which insertion turns into a request
// for a file.
std::expected<std::optional<std::string>, std::variant<std::string, platform::Ask>> media_asset(
    const json& arguments, state::Studio& studio, const platform::Picked* picked,
    tsr_app_commands::command::InsertKind kind) {
  using Kind = tsr_app_commands::command::InsertKind;
  const bool image = kind.kind == Kind::Image;
  if (!image && kind.kind != Kind::Video) return std::optional<std::string>();
  if (member(arguments, "text").is_string())
    return std::unexpected(std::string("Text applies to a text block"));
  const json& asset = member(arguments, "asset_id");
  // A named asset takes precedence over a picked file and must fit the kind. An image may be known
  // to the document's assets or by its type in the media store; a video goes by its type alone.
  if (asset.is_string()) {
    const auto& name = asset.get_ref<const std::string&>();
    const auto type = studio.media.asset_type(name);
    const bool matches =
        image ? (studio->assets.contains(name) || (type && type->starts_with("image/")))
              : (type && type->starts_with("video/"));
    if (!matches) return std::unexpected(std::string("Choose a matching asset ID from this deck"));
    return std::optional<std::string>(name);
  }
  // An image is read here and stored through the document, while a video goes to the media store
  // as the picked file, without its bytes being read here.
  if (picked) {
    if (image) {
      auto bytes = platform::native::read_picked(*picked);
      if (!bytes) return std::unexpected(bytes.error());
      auto stored = document::store_image(studio, picked->name, *bytes);
      if (!stored) return std::unexpected(stored.error());
      return std::optional<std::string>(stored->id);
    }
    // A name without a dot gives an empty extension, which the list below refuses. Clip.MOV gives
    // MOV and, once lowered, mov.
    std::string extension = picked->name.substr(picked->name.rfind('.') == std::string::npos
                                                    ? picked->name.size()
                                                    : picked->name.rfind('.') + 1);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return std::tolower(c); });
    static constexpr std::string_view kVideos[] = {"mp4", "mov", "m4v", "webm", "mkv"};
    if (std::ranges::find(kVideos, std::string_view(extension)) == std::end(kVideos)) {
      return std::unexpected(std::string("Choose a supported video file"));
    }
    auto inserted = studio.media.insert_file(*picked);
    if (!inserted) return std::unexpected(inserted.error());
    return std::optional<std::string>(*inserted);
  }
  // Reached with neither an asset id nor a picked file, so the user has to be asked for one of the
  // right kind.
  return std::unexpected(platform::Ask(image ? platform::Ask::Image : platform::Ask::Video));
}

// Handles one block together with its subtree. Copies are taken before the editor is changed, and
// new ids are read after it.
Result block_form(const std::string& action, const json& arguments, state::Studio& studio,
                  tsr_blocks::Editor& editor, Clipboard& clipboard) {
  const auto block = id(arguments, "block_id");
  if (!block) return std::unexpected(block.error());
  const auto range = subtree(editor, arguments);
  if (!range) return std::unexpected(range.error());
  const auto [start, end] = *range;
  const auto& blocks = editor.blocks();
  // A view into the editor's own blocks, not a copy, so it must not be used once a commit may have
  // moved them.
  const std::span<const tsr_blocks::Block> run(blocks.data() + start, end - start);
  if (action == "duplicate") {
    auto scratch = editor.scratch();
    // The empty range at end makes this an insertion right behind the original. For a subtree from
    // 2 up to 5, the three copies land at 5, 6 and 7, where their ids are then read.
    scratch.replace_blocks(end, end, copy_blocks(run));
    (void)editor.commit_scratch(scratch);
    return answer({{"block_ids", ids_at(editor, end, end - start)}});
  }
  // Filled before the removal below, since cut needs the blocks while they are still in the
  // editor.
  if (action == "copy" || action == "cut") clipboard.blocks = copy_blocks(run);
  if (action == "delete" || action == "cut") {
    const deck::Deck d = deck::derive(blocks);
    const auto element = d.element(*block);
    // When the subtree is exactly the block range of an element it is removed through
    // delete_elements, which is also given the properties. A subtree that does not match one is
    // taken out as plain blocks.
    if (element && element->second->blocks == deck::BlockRange{start, end}) {
      const std::uint64_t one[] = {*block};
      if (!deck::delete_elements(editor, studio->props, one))
        return std::unexpected("No block to delete");
    } else {
      auto scratch = editor.scratch();
      scratch.replace_blocks(start, end, {});
      (void)editor.commit_scratch(scratch);
    }
  }
  return answer({{"action", action}, {"block_id", *block}});
}

// Works on the elements and groups of one slide. chosen holds the normalized ids that were asked
// for, expanded the slide members they cover. Styles are read from and written to chosen, copying
// and deleting use expanded, and duplicating needs both.
Result element_form(const std::string& action, const json& arguments,
                    tsr_agent::tools::Target target, state::Studio& studio,
                    tsr_blocks::Editor& editor, Clipboard& clipboard) {
  const auto slide = target.slide_in(studio.session(), editor);
  if (!slide) return std::unexpected(slide.error());
  auto& props = studio->props;
  const auto members = slide->group_member_ids(props);
  const groups::Tree tree(props, members);
  const auto ids = element_ids(arguments);
  if (!ids) return std::unexpected(ids.error());
  const auto nodes = tree.nodes(std::nullopt);
  // All ids are checked before anything is done, so a single id that is not on this slide fails
  // the whole call.
  for (const auto one : *ids) {
    if (std::ranges::find(nodes, one) == nodes.end()) {
      return std::unexpected("Choose element or group IDs from this slide");
    }
  }
  const auto chosen = tree.normalize(props, *ids);
  const auto is_chosen = [&](std::uint64_t node) {
    return std::ranges::find(chosen, node) != chosen.end();
  };
  std::vector<std::uint64_t> expanded;
  // A member counts if it is chosen itself or sits below a chosen group: choosing a group that
  // holds A and B gives A and B. The result follows the slide's member order, not the order of the
  // arguments.
  for (const auto m : members) {
    if (is_chosen(m) || std::ranges::any_of(groups::ancestors(props, m), is_chosen))
      expanded.push_back(m);
  }
  if (action == "copy_style") {
    // Counted on the normalized choice, not on the ids as they were given.
    if (chosen.size() != 1) return std::unexpected("Choose one element or group to copy its style");
    clipboard.style = tsr_model::arrange::copy_style(props, chosen.front());
    return answer({{"copied_style_from", std::to_string(chosen.front())}});
  }
  if (action == "paste_style") {
    if (!clipboard.style) return std::unexpected("Copy a style before pasting");
    // A mask.element value names another element by id, which must be a member of this slide and
    // be accepted by valid_matte for each chosen node. The check runs over the whole style before
    // paste_style writes, so a refusal leaves the properties as they were.
    for (const auto& [key, value] : clipboard.style->props) {
      if (key != "mask.element") continue;
      const auto text = value.as_str();
      const auto matte = text ? parse_id(json(std::string(*text))) : std::nullopt;
      if (!matte || text->starts_with('+')) continue;
      const bool usable = std::ranges::find(members, *matte) != members.end() &&
                          std::ranges::all_of(chosen, [&](std::uint64_t node) {
                            return tsr_model::framing::valid_matte(props, node, *matte);
                          });
      if (!usable) return std::unexpected("The copied matte is unavailable for these elements");
    }
    tsr_model::arrange::paste_style(props, *clipboard.style, chosen);
    studio->props_edited();
    return answer({{"styled", chosen.size()}});
  }
  if (action == "duplicate") {
    auto copied = deck::duplicate_selection(editor, props, expanded, chosen, 40.0, 40.0);
    if (!copied) return std::unexpected("No elements to duplicate");
    // The duplication yields a text step and a property step. They are linked so that undo treats
    // them as belonging together.
    studio.link_undo(editor, copied->text, copied->props);
    studio->props_edited();
    json layers = json::array();
    for (const auto node : copied->nodes) layers.push_back(std::to_string(node));
    return answer({{"element_ids", copied->ids}, {"layer_ids", std::move(layers)}});
  }
  if (action == "copy" || action == "cut") {
    // Gathered member by member and then put in place of the clipboard's earlier blocks; a member
    // without blocks is passed over. Only blocks are kept here, not element properties, and a
    // copied style stays as it was.
    std::vector<tsr_blocks::Block> copied;
    for (const auto m : expanded) {
      const auto range = slide->member_blocks(m);
      if (!range) continue;
      const std::span<const tsr_blocks::Block> run(editor.blocks().data() + range->start,
                                                   range->end - range->start);
      for (auto& b : copy_blocks(run)) copied.push_back(std::move(b));
    }
    clipboard.blocks = std::move(copied);
  }
  if (action == "delete" || action == "cut") {
    if (!deck::delete_elements(editor, props, expanded))
      return std::unexpected("No elements to delete");
  }
  return answer({{"action", action}, {"elements", expanded.size()}});
}

// Paste and insert share the lookup of slide and position. Block changes are tried on a scratch
// editor, so an error before the commit leaves the editor's blocks as they were.
Result insertion(const std::string& action, const json& arguments, tsr_agent::tools::Target target,
                 state::Studio& studio, tsr_blocks::Editor& editor, Clipboard& clipboard,
                 const std::map<std::uint64_t, platform::Picked>& picked) {
  using tsr_app_commands::command::Command;
  using tsr_app_commands::command::InsertKind;
  const auto slide = target.slide_in(studio.session(), editor);
  if (!slide) return std::unexpected(slide.error());
  const auto at = boundary(arguments, editor, slide->blocks.start, slide->blocks.end);
  if (!at) return std::unexpected(at.error());
  auto scratch = editor.scratch();
  if (action == "paste") {
    if (clipboard.blocks.empty()) return std::unexpected("Copy or cut content before pasting");
    // The clipboard is copied, not moved, so the same content can be pasted again. Its blocks
    // carry id 0, which is why the answer reads their ids from the editor after the commit.
    scratch.replace_blocks(*at, *at, clipboard.blocks);
    (void)editor.commit_scratch(scratch);
    return answer(
        {{"block_ids", ids_at(editor, *at, clipboard.blocks.size())}, {"slide_id", slide->key}});
  }
  const auto kind_text = required_text(arguments, "kind");
  if (!kind_text) return std::unexpected(kind_text.error());
  // Going through the command decoder makes the accepted names those of the app's insert commands.
  // A text that decodes to any other kind of command ends in the error below.
  const Command command = Command::decode("insert:" + *kind_text);
  const InsertKind* kind =
      command.kind() == Command::Kind::Insert ? command.get<InsertKind>() : nullptr;
  if (!kind) return std::unexpected("Unknown element kind");
  // Insertion uses only the file stored under key 0. Without one, media_asset gets a null pointer
  // and may ask for a file.
  const auto found = picked.find(0);
  auto asset =
      media_asset(arguments, studio, found == picked.end() ? nullptr : &found->second, *kind);
  if (!asset) {
    // Asking for a file is an answer, not a failure. The scratch is dropped here, so no block is
    // added until a call comes with an asset or a file.
    if (const auto* ask = std::get_if<platform::Ask>(&asset.error())) return Answer{*ask};
    return std::unexpected(std::get<std::string>(asset.error()));
  }
  if (!actions::insert_block_at(scratch, *at, *kind, *asset))
    return std::unexpected("This item cannot be inserted");
  const json& text = member(arguments, "text");
  if (text.is_string()) {
    // Takes a copy of the block just inserted at this index, changes it and writes it back to the
    // scratch. The checks come first, so refused text reaches neither the scratch nor the editor.
    auto block = scratch.blocks()[*at];
    if (!block.embeds.empty()) return std::unexpected("Text applies to a text block");
    if (auto valid = validate_text(text.get_ref<const std::string&>()); !valid)
      return std::unexpected(valid.error());
    block.text = text.get<std::string>();
    scratch.replace_block(*at, std::move(block), std::optional<std::size_t>());
  }
  // The revision tells whether the commit changed anything; the step is
  // only there to link the chart's properties to.
  const std::uint64_t revision = editor.revision();
  const auto step = editor.commit_scratch(scratch);
  if (editor.revision() == revision) return std::unexpected("Nothing was inserted");
  // Read from the editor after the commit, when the new block sits at the insertion index. The
  // chart's properties below need this id as their target.
  const std::uint64_t block_id = editor.blocks()[*at].id;
  if (kind->kind == InsertKind::Chart) {
    auto& props = studio->props;
    // A chart kind without a name of its own becomes a bar chart.
    const std::string type = kind->name ? std::string(kind->name_text()) : std::string("bar");
    const auto group = props.grouped([&](tsr_model::props::Props& store) {
      (void)store.set(tsr_model::props::Target::element(block_id), "type",
                      tsr_model::props::PropValue::text(type));
    });
    // Linked only if the commit returned a step; the properties are set either way.
    if (step) studio.link_undo(editor, *step, group);
    studio->props_edited();
  }
  return answer({{"block_ids", {block_id}}, {"slide_id", slide->key}});
}

// Source and destination are both resolved against the target slide, so content moves within a
// slide but not from one to another.
Result moves(const std::string& action, const json& arguments, tsr_agent::tools::Target target,
             state::Studio& studio, tsr_blocks::Editor& editor) {
  const auto slide = target.slide_in(studio.session(), editor);
  if (!slide) return std::unexpected(slide.error());
  std::pair<std::size_t, std::size_t> range;
  if (action == "move_element") {
    const auto element = id(arguments, "element_id");
    if (!element) return std::unexpected(element.error());
    const auto blocks = slide->member_blocks(*element);
    if (!blocks) return std::unexpected("Unknown element on this slide");
    // An element brings its own block range, while a single block brings its subtree, so nested
    // blocks move along with their parent.
    range = {blocks->start, blocks->end};
  } else {
    const auto block = id(arguments, "block_id");
    if (!block) return std::unexpected(block.error());
    const auto index = block_index(editor, *block);
    if (!index) return std::unexpected(index.error());
    // Needed because block_index searches the whole deck, unlike member_blocks, which is asked of
    // this slide.
    if (!slide->blocks.contains(*index)) return std::unexpected("The block is on another slide");
    range = editor.subtree_range(*index);
  }
  const auto destination = boundary(arguments, editor, slide->blocks.start, slide->blocks.end);
  if (!destination) return std::unexpected(destination.error());
  if (auto moved = move_content(editor, range.first, range.second, *destination); !moved) {
    return std::unexpected(moved.error());
  }
  return answer({{"slide_id", slide->key}});
}

// run sends three actions here, so the last branch is move_slide. Each edit reports the slide to
// select afterwards, and the answer is built from the rederived deck.
Result slide_action(const std::string& action, const json& arguments,
                    tsr_agent::tools::Target target, state::Studio& studio,
                    tsr_blocks::Editor& editor) {
  const auto slide = target.slide_in(studio.session(), editor);
  if (!slide) return std::unexpected(slide.error());
  auto& props = studio->props;
  // Noted before the edit to tell whether it really wrote properties. The undo link and the notice
  // of edited properties are needed only then.
  const std::uint64_t props_revision = props.revision();
  std::optional<deck::SlideEdit> edit;
  if (action == "delete_slide") {
    edit = deck::delete_slide(editor, slide->index);
    if (!edit) return std::unexpected("A deck keeps at least one slide");
  } else if (action == "duplicate_slide") {
    edit = deck::duplicate_slide(editor, props, slide->index);
    if (!edit) return std::unexpected("Could not duplicate the slide");
  } else {
    const auto destination = id(arguments, "destination_slide_id");
    if (!destination) return std::unexpected(destination.error());
    // The destination is resolved as a target in the same session, so its id goes through the same
    // lookup as the slide being moved.
    const auto to =
        tsr_agent::tools::Target{target.session, *destination}.slide_in(studio.session(), editor);
    if (!to) return std::unexpected(to.error());
    edit = deck::move_slide(editor, slide->index, to->index);
    if (!edit) return std::unexpected("The slide is already at that position");
  }
  if (edit->props && props.revision() != props_revision) {
    studio.link_undo(editor, edit->text, *edit->props);
    studio->props_edited();
  }
  // Must come before the selection and the lookup of the key: the edit has changed the slides, and
  // both go by the new indexes.
  studio.rederive(editor);
  (void)studio.select_slide(editor, edit->slide);
  const auto& slides = studio->deck.slides;
  // The edit's index counts from zero and the answer's number from one, so index 2 is reported as
  // slide 3. An index past the list gives the id 0.
  const std::uint64_t key = edit->slide < slides.size() ? slides[edit->slide].key : 0;
  return answer({{"number", edit->slide + 1}, {"slide_id", key}});
}

// Kind, indent and inline formatting all act on a scratch editor through its cursor or selection.
// Refusals return before the single commit at the end, so a refused call leaves the editor's
// blocks unchanged.
Result formatting(const std::string& action, const json& arguments, tsr_blocks::Editor& editor) {
  const auto block = id(arguments, "block_id");
  if (!block) return std::unexpected(block.error());
  const auto index = block_index(editor, *block);
  if (!index) return std::unexpected(index.error());
  // Indenting is the one action here that accepts a block with embedded objects.
  if (action != "indent_block" && !editor.blocks()[*index].embeds.empty()) {
    return std::unexpected("Choose a text block without embedded objects");
  }
  auto scratch = editor.scratch();
  (void)scratch.move_cursor(*index, 0, false);
  bool link = false;
  if (action == "format_block") {
    const auto kind = required_text(arguments, "kind");
    if (!kind) return std::unexpected(kind.error());
    std::optional<tsr_blocks::BlockKind> wanted;
    if (*kind == "paragraph") wanted = tsr_blocks::BlockKind::Paragraph;
    if (*kind == "list") wanted = tsr_blocks::BlockKind::ListItem;
    if (*kind == "quote") wanted = tsr_blocks::BlockKind::Quote;
    if (*kind == "code") wanted = tsr_blocks::BlockKind::Code;
    // Recognises heading1 to heading6; for other names it returns nothing, and a kind chosen above
    // stays.
    if (const auto level = format_block(*kind)) wanted = tsr_blocks::BlockKind::heading(*level);
    if (!wanted)
      return std::unexpected("Choose paragraph, heading1 through heading6, list, quote or code");
    actions::set_block_kind(scratch, *wanted);
    // Tested after the change, because it is the combination of the new kind and the existing text
    // that can make a separator. Returning here drops the scratch, and the block keeps its kind.
    if (scratch.blocks()[*index].is_separator()) {
      return std::unexpected("Formatting cannot turn a block into a slide separator");
    }
  } else if (action == "indent_block") {
    const json& delta = member(arguments, "delta");
    // A value such as 1.0 is refused because JSON holds it as a float. Of the whole numbers, one
    // step in either direction is accepted.
    const bool integer = delta.is_number_integer() || delta.is_number_unsigned();
    if (!integer || (delta.get<std::int64_t>() != 1 && delta.get<std::int64_t>() != -1)) {
      return std::unexpected("Set delta to 1 or -1");
    }
    if (!scratch.indent(static_cast<std::int8_t>(delta.get<std::int64_t>()))) {
      return std::unexpected("This block cannot be indented in that direction");
    }
  } else {
    // The range is worked out on the editor, whose text the scratch still matches. The first
    // cursor move below sets the start, and the second extends the selection to the end.
    const auto range = text_range(arguments, editor, *index);
    if (!range) return std::unexpected(range.error());
    (void)scratch.move_cursor(range->first.block, range->first.offset, false);
    (void)scratch.move_cursor(range->second.block, range->second.offset, true);
    const auto kind = required_text(arguments, "kind");
    if (!kind) return std::unexpected(kind.error());
    static constexpr std::pair<std::string_view, tsr_blocks::Style::Tag> kStyles[] = {
        {"bold", tsr_blocks::Style::Bold},
        {"italic", tsr_blocks::Style::Italic},
        {"underline", tsr_blocks::Style::Underline},
        {"strikethrough", tsr_blocks::Style::Strikethrough},
        {"code", tsr_blocks::Style::Code}};
    const auto style =
        std::ranges::find(kStyles, std::string_view(*kind),
                          &std::pair<std::string_view, tsr_blocks::Style::Tag>::first);
    if (style != std::end(kStyles)) {
      scratch.toggle_style(tsr_blocks::Style(style->second));
    } else if (*kind == "link") {
      link = true;
      const json& url = member(arguments, "url");
      // A missing or blank url is passed to set_link as no address at all, not as an empty one.
      const bool given = url.is_string() && !trim(url.get_ref<const std::string&>()).empty();
      scratch.set_link(range->first, range->second,
                       given ? std::optional<std::string>(url.get<std::string>()) : std::nullopt);
    } else {
      return std::unexpected("Choose bold, italic, underline, strikethrough, code or link");
    }
  }
  (void)editor.commit_scratch(scratch);
  // Read after the commit, so the answer shows the block as it is now stored. The answer for a
  // link leaves out the kind.
  const auto& after = editor.blocks()[*index];
  if (link) return answer({{"block_id", after.id}, {"spans", spans_json(after)}});
  return answer({{"block_id", after.id}, {"kind", kind_json(after)}, {"spans", spans_json(after)}});
}

// Merges the names from the document's assets, the stored media and the pending media. The set
// sorts them and drops duplicates, so an asset known in two places is listed once.
Result read_assets(const state::Studio& studio) {
  std::set<std::string> ids;
  for (auto& name : studio->assets.names()) ids.insert(std::move(name));
  for (const auto& [name, info] : studio.media.stored) ids.insert(name);
  for (const auto& [name, input] : studio.media.pending) ids.insert(name);
  json assets = json::array();
  for (const auto& one : ids) {
    const auto type = studio.media.asset_type(one);
    // An asset whose type is not known is still listed, with a null mime_type.
    assets.push_back({{"asset_id", one},
                      {"mime_type", type ? json(*type) : json(nullptr)},
                      {"name", studio.media.name(one)}});
  }
  return answer({{"assets", std::move(assets)}});
}

}  // namespace

// Searches the whole deck from the front. Separators are passed over even if the id matches, so
// callers cannot get a slide boundary as their block.
std::expected<std::size_t, std::string> block_index(const tsr_blocks::Editor& editor,
                                                    std::uint64_t block) {
  const auto& blocks = editor.blocks();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].id == block && !blocks[i].is_separator()) return i;
  }
  return std::unexpected(kUnknownBlock);
}

// Finds text that occurs exactly once in the block and returns its byte range. block must be a
// valid index, as it is used without a check.
std::expected<Range, std::string> exact_range(const tsr_blocks::Editor& editor, std::size_t block,
                                              std::string_view text) {
  // Empty text would match at any position, and the placeholder character stands for an embedded
  // object instead of readable text.
  if (text.empty() || text.find(kObjectReplacement) != std::string_view::npos) {
    return std::unexpected("Choose nonempty text without an embedded object");
  }
  const std::string_view haystack = editor.blocks()[block].text;
  const std::size_t first = haystack.find(text);
  if (first == std::string_view::npos) return std::unexpected("The exact text was not found");
  // Searching on from one byte after the first match also catches overlapping ones: aa in aaa
  // matches at 0 and at 1, so it is refused.
  if (haystack.find(text, first + 1) != std::string_view::npos) {
    return std::unexpected("The match is ambiguous. Include more surrounding text.");
  }
  const tsr_blocks::Position start{block, first};
  const tsr_blocks::Position end{block, first + text.size()};
  // An offset inside a character is moved by clamp_position, so a position that comes back
  // different was not on a boundary.
  if (editor.clamp_position(block, start.offset) != start ||
      editor.clamp_position(block, end.offset) != end) {
    return std::unexpected("The match must start and end at character boundaries");
  }
  return Range{start, end};
}

// A text argument takes precedence over the byte offsets. The offsets are half open: start_byte 2
// and end_byte 5 select bytes 2, 3 and 4.
std::expected<Range, std::string> text_range(const json& arguments,
                                             const tsr_blocks::Editor& editor, std::size_t block) {
  const json& text = member(arguments, "text");
  if (text.is_string()) return exact_range(editor, block, text.get_ref<const std::string&>());
  const auto start = id(arguments, "start_byte");
  if (!start) return std::unexpected(start.error());
  const auto end = id(arguments, "end_byte");
  if (!end) return std::unexpected(end.error());
  const std::string_view haystack = editor.blocks()[block].text;
  for (const auto offset : {*start, *end}) {
    // An offset equal to the size is allowed, as it marks the end of the text. The check has to
    // precede the substr below, which throws if its start lies past the end.
    if (offset > haystack.size()) return std::unexpected("The selection extends past the block");
    if (editor.clamp_position(block, offset) != tsr_blocks::Position{block, offset}) {
      return std::unexpected("Use offsets at character boundaries");
    }
  }
  // The order is tested first, because with start above end the unsigned length passed to substr
  // would wrap around.
  if (*start >= *end ||
      haystack.substr(*start, *end - *start).find(kObjectReplacement) != std::string_view::npos) {
    return std::unexpected("Choose a nonempty range without an embedded object");
  }
  return Range{{block, *start}, {block, *end}};
}

std::expected<void, std::string> validate_text(std::string_view text) {
  // The limit counts bytes, not characters, and exactly 32000 still passes. Line feeds are
  // allowed. Text that is only --- after trimming is refused, while --- inside a longer text is
  // accepted.
  if (text.size() > 32000 || text.find('\r') != std::string_view::npos ||
      text.find(kObjectReplacement) != std::string_view::npos || trim(text) == "---") {
    return std::unexpected(
        "Use up to 32000 bytes of text without an object placeholder, carriage return or slide "
        "separator");
  }
  return {};
}

// The copies keep their content but give up their ids, in blocks and embedded objects alike, so
// that inserting them does not bring an existing id into the deck a second time.
std::vector<tsr_blocks::Block> copy_blocks(std::span<const tsr_blocks::Block> blocks) {
  std::vector<tsr_blocks::Block> out(blocks.begin(), blocks.end());
  for (auto& block : out) {
    block.id = 0;
    for (auto& embed : block.embeds) embed.id = 0;
  }
  return out;
}

// heading3 has eight characters and gives 3. heading0 and heading7 fail the digit check, while
// heading and heading10 already fail the length check.
std::optional<std::uint8_t> format_block(std::string_view kind) {
  if (kind.size() != 8 || !kind.starts_with("heading")) return std::nullopt;
  const char digit = kind.back();
  if (digit < '1' || digit > '6') return std::nullopt;
  return static_cast<std::uint8_t>(digit - '0');
}

// Chooses the handler by the action's name. The clipboard belongs to the caller and carries
// content from one call to the next; blocks and style are separate fields, so copying a style does
// not replace copied blocks.
std::expected<Answer, std::string> run(const json& arguments, tsr_agent::tools::Target target,
                                       state::Studio& studio, tsr_blocks::Editor& editor,
                                       Clipboard& clipboard,
                                       const std::map<std::uint64_t, platform::Picked>& picked) {
  const auto action = required_text(arguments, "action");
  if (!action) return std::unexpected(action.error());
  const std::string& a = *action;
  // These four names serve both blocks and elements. A block_id in the arguments selects the block
  // form, even if element ids are given as well.
  if (a == "cut" || a == "copy" || a == "delete" || a == "duplicate") {
    if (!member(arguments, "block_id").is_null())
      return block_form(a, arguments, studio, editor, clipboard);
    return element_form(a, arguments, target, studio, editor, clipboard);
  }
  if (a == "copy_style" || a == "paste_style")
    return element_form(a, arguments, target, studio, editor, clipboard);
  if (a == "insert" || a == "paste")
    return insertion(a, arguments, target, studio, editor, clipboard, picked);
  if (a == "move_block" || a == "move_element") return moves(a, arguments, target, studio, editor);
  if (a == "delete_slide" || a == "duplicate_slide" || a == "move_slide") {
    return slide_action(a, arguments, target, studio, editor);
  }
  if (a == "format_block" || a == "indent_block" || a == "format_inline")
    return formatting(a, arguments, editor);
  if (a == "read_assets") return read_assets(studio);
  return std::unexpected("Unknown content action");
}

}  // namespace tessarine::agent::workspace::content
