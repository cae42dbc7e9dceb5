// Design targets resolved on scratch copies, and the catalogue built from
// the inspector's forms for them.
#include <algorithm>
#include <charconv>
#include <limits>

#include "tessarine/arrange.hpp"
#include "tessarine/inspector/design.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_deck/backgrounds.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::inspector::design {

namespace spec = tsr_design::form::spec;
using tsr_inspector_ui::bindings::Scope;

namespace {

// Turns a target string such as "slide:7" into a Design: a scratch studio and editor whose
// selection, current slide and kind match that target. Design::create does the parsing and
// selecting, and the other methods read the kind and session it leaves, so it has to succeed
// first. Design::catalog then builds inspector forms for that selection, reads their values, turns
// their sections into fields and lets operations::extend add the edits that no form offers.
// Catalog::layers supplies the layer fields of a slide. The revision function ties a target to the
// state of a studio and an editor.
constexpr std::string_view kUseTargets =
    "Use deck, slide:ID, element:ID, elements:ID,ID, layers:ID,ID, group:ID, or image:ID";

// An optional "+" and decimal digits, nothing else, no overflow.
std::optional<std::uint64_t> parse_id(std::string_view text) {
  // One sign at most is dropped: "+12" gives 12, while "++12" fails the digit test on its second
  // plus and "+" alone leaves an empty text.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a value that does not fit, so 18446744073709551616, one past the largest
  // 64-bit number, is refused and not wrapped to 0.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// All or nothing: one bad piece rejects the whole list. "3,5" gives {3, 5} with order and repeats
// kept. Empty text is one empty piece and fails, so a list that is returned holds at least one ID.
std::optional<std::vector<std::uint64_t>> parse_ids(std::string_view text) {
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    const auto piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const auto id = parse_id(piece);
    if (!id) return std::nullopt;
    out.push_back(*id);
    // Tested after the push, so a trailing comma costs another round: "3," stores 3, then reads an
    // empty piece and the list is refused.
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// The comma goes before each ID but the first: "layers:" with {3, 5} gives "layers:3,5", the form
// parse_ids reads back.
std::string joined(std::string_view head, std::span<const std::uint64_t> ids) {
  std::string out(head);
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out;
}

// The live selection as a target string.
std::expected<std::string, std::string> selection_target(const state::Studio& live) {
  // The first match wins, so the order counts. An active group hides what is selected inside it,
  // and a group among the selected nodes needs "layers:", because "elements:" accepts element IDs
  // and not groups.
  if (const auto group = live->active_group()) return "group:" + std::to_string(*group);
  const auto nodes = live->selected_nodes();
  if (std::ranges::any_of(nodes, tsr_model::groups::is_group)) return joined("layers:", nodes);
  if (live->media_selection) return "image:" + std::to_string(live->media_selection->embed);
  if (live->element) {
    // The primary element goes first, because create takes the first ID as session.element and the
    // rest as picked. It is skipped in the loop so that it is not listed twice.
    std::vector<std::uint64_t> ids{*live->element};
    for (const auto id : live->selected())
      if (id != *live->element) ids.push_back(id);
    return joined(ids.size() == 1 ? "element:" : "elements:", ids);
  }
  if (live->current_slide()) return "slide:" + std::to_string(live->current_slide()->key);
  return std::unexpected("No slide selected");
}

}  // namespace

// Copies the live state, clears the copied selection and rebuilds it from the target. The deck,
// slide and layers branches return on their own; element, group and image fill the elements list
// and share the tail, which checks the slide and sets the primary element. An error at any point
// drops the half-built design, so no branch has to undo what it set.
std::expected<Design, std::string> Design::create(const state::Studio& live, const tsr_blocks::Editor& editor,
                                                  std::string_view given) {
  std::string target(given);
  // Resolved against the live studio, since the scratch selection is cleared further down. The
  // resolved string is what the design keeps as its target, for instance "element:12" in place of
  // "selection".
  if (given == "selection") {
    auto resolved = selection_target(live);
    if (!resolved) return std::unexpected(resolved.error());
    target = std::move(*resolved);
  }
  auto scratch = state::Studio::create(live->props.scratch());
  if (!scratch) return std::unexpected(scratch.error());
  Design design{std::move(*scratch), {editor.scratch()}, target, {}, {}, DesignKind::Deck};
  auto& session = design.studio.session();
  // The scratch session stands for the live one: its id, media, assets and
  // inspector state, with a selection of its own.
  session.id = live->id;
  session.assets = live->assets;
  session.path = live->path;
  session.keyframes = live->keyframes;
  design.studio.media = live.media;
  design.studio.rederive(design.editor.editor);
  // Two of these are read again below: entered_group decides the kind of a "layers:" target, and a
  // media_selection switches off the image lookup in the tail. A value left over from the copy
  // would change the result.
  session.element.reset();
  session.picked.clear();
  session.entered_group.reset();
  session.layer_selection.clear();
  session.selected_group.reset();
  session.media_selection.reset();
  // A deck target keeps this index; the other targets that succeed overwrite it with the slide
  // they found.
  session.current = 0;

  const auto colon = target.find(':');
  // With no colon, find gives npos and substr takes the whole string, so "deck" is the word and
  // the rest is empty. Both views point into the local target string, which must not change from
  // here on.
  const std::string_view word = std::string_view(target).substr(0, colon);
  const std::string_view rest =
      colon == std::string::npos ? std::string_view() : std::string_view(target).substr(colon + 1);
  const auto& deck = session.deck;

  std::vector<std::uint64_t> elements;
  if (word == "deck") {
    // "deck:5" is refused, but "deck:" passes, as its rest is empty.
    if (!rest.empty()) return std::unexpected(std::string(kUseTargets));
    design.kind = DesignKind::Deck;
    return design;
  }
  if (word == "slide") {
    const auto id = parse_id(rest);
    if (!id) return std::unexpected("Expected a stable numeric ID");
    // The target names a slide by its key while the session wants a position: key 42 on the third
    // slide sets current to 2.
    const auto it = std::ranges::find(deck.slides, *id, &tsr_model::deck::Slide::key);
    if (it == deck.slides.end()) return std::unexpected("Unknown slide");
    session.current = static_cast<std::size_t>(it - deck.slides.begin());
    design.kind = DesignKind::Slide;
    return design;
  }
  if (word == "element" || word == "elements") {
    const auto ids = parse_ids(rest);
    if (!ids) return std::unexpected("Invalid element ID");
    // The plural form accepts a single ID, so "elements:3" is valid, while "element:3,4" is
    // refused. More than 160 IDs are refused for either word.
    if (ids->empty() || ids->size() > 160 || (word == "element" && ids->size() != 1))
      return std::unexpected("Invalid element selection");
    elements = *ids;
    design.kind = DesignKind::Element;
  } else if (word == "layers") {
    const auto ids = parse_ids(rest);
    if (!ids) return std::unexpected("Invalid layer ID");
    // Looks for one slide whose tree holds every given ID, be it an element or a group. IDs spread
    // over two slides match neither, and the loop ends in the error below it.
    for (const auto& slide : deck.slides) {
      std::vector<std::uint64_t> slide_ids;
      for (const auto& e : slide.elements) slide_ids.push_back(e.id);
      const tsr_model::groups::Tree tree(session.props, slide_ids);
      const auto nodes = tree.nodes(std::nullopt);
      if (!std::ranges::all_of(*ids, [&](std::uint64_t id) { return std::ranges::find(nodes, id) != nodes.end(); }))
        continue;
      session.current = slide.index;
      design.studio.select_nodes(*ids, false, std::nullopt);
      // The kind is read back from the session: when select_nodes has left a group entered, the
      // design is edited as a group, otherwise as elements.
      design.kind = session.entered_group ? DesignKind::Group : DesignKind::Element;
      return design;
    }
    return std::unexpected("Select layers from one slide");
  } else if (word == "group") {
    const auto id = parse_id(rest);
    if (!id) return std::unexpected("Expected a stable numeric ID");
    // Set before the group is known to exist; if the search finds nothing, the design is dropped
    // together with this value.
    session.entered_group = *id;
    std::optional<std::uint64_t> first;
    for (const auto& slide : deck.slides) {
      for (const auto& e : slide.elements) {
        // Looks through the whole chain of ancestors, so a group is also found through an element
        // that sits in a group nested inside it. The first such element stands for the group in
        // the tail and gives the slide. A group with no element under it counts as unknown.
        const auto chain = tsr_model::groups::ancestors(session.props, e.id);
        if (std::ranges::find(chain, *id) != chain.end()) {
          first = e.id;
          break;
        }
      }
      if (first) break;
    }
    if (!first) return std::unexpected("Unknown group");
    elements = {*first};
    design.kind = DesignKind::Group;
  } else if (word == "image") {
    const auto id = parse_id(rest);
    if (!id) return std::unexpected("Expected a stable numeric ID");
    // The embed is looked up in the editor passed in, and its block index is then used on the
    // scratch deck and session. This relies on the scratch copy having the same blocks in the same
    // order.
    const auto& blocks = editor.blocks();
    std::optional<std::size_t> at;
    const tsr_blocks::Embed* found = nullptr;
    // The break below leaves only the inner loop; the test of found in the condition stops the
    // outer one.
    for (std::size_t b = 0; b < blocks.size() && !found; ++b)
      for (const auto& embed : blocks[b].embeds)
        if (embed.id == *id) {
          found = &embed;
          at = b;
          break;
        }
    if (!found) return std::unexpected("Unknown image");
    // An image can be stored as a block image or an inline one, and the media selection records
    // which. Any other embed, such as a chart, is refused.
    const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&found->kind.value);
    const auto* inline_image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&found->kind.value);
    if (!image && !inline_image) return std::unexpected("Expected an image embed");
    session.media_selection =
        tsr_document_session::MediaSelection{image ? image->path : inline_image->path, *at, *id, inline_image != nullptr};
    // The forms work on an element, so the image needs the one whose block range covers its block.
    std::optional<std::uint64_t> owner;
    for (const auto& slide : deck.slides) {
      for (const auto& e : slide.elements)
        if (e.blocks.contains(*at)) {
          owner = e.id;
          break;
        }
      if (owner) break;
    }
    if (!owner) return std::unexpected("Image has no slide element");
    elements = {*owner};
    design.kind = DesignKind::Element;
  } else {
    return std::unexpected(std::string(kUseTargets));
  }

  // Reached with at least one ID in elements, as each branch that falls through has stored one.
  // The first ID decides the slide, and the loop below requires the others to be on it.
  const auto found = deck.element(elements.front());
  if (!found) return std::unexpected("Unknown element. Use read_slides to inspect element IDs.");
  const auto* slide = found->first;
  for (std::size_t i = 1; i < elements.size(); ++i)
    if (std::ranges::find(slide->elements, elements[i], &tsr_model::deck::Element::id) == slide->elements.end())
      return std::unexpected("Select elements on one slide");
  // An image element also gets its picture selected, so "element:5" offers the media edits that
  // "image:ID" would. A selection made by the image branch is kept. Only the first block of the
  // element is searched, and the first image embed wins.
  if (!session.media_selection && found->second->kind.tag == tsr_model::deck::ElementKind::Image) {
    const auto& blocks = design.editor.editor.blocks();
    const auto start = found->second->blocks.start;
    if (start < blocks.size())
      for (const auto& embed : blocks[start].embeds)
        if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value)) {
          session.media_selection = tsr_document_session::MediaSelection{image->path, start, embed.id, false};
          break;
        }
  }
  session.current = slide->index;
  session.element = elements.front();
  // Holds the further elements without the primary one; element_extras adds one for the primary
  // when it counts the selection.
  session.picked.assign(elements.begin() + 1, elements.end());
  return design;
}

// Gives a readable name and the key of the slide concerned. Whenever the name cannot be looked up,
// the target string takes its place, so the text is still tied to the request.
std::pair<std::string, std::optional<std::uint64_t>> Design::receipt_target() const {
  const auto* slide = studio->current_slide();
  std::optional<std::uint64_t> slide_id;
  // A deck design has a current slide too, namely index 0, but its receipt must not point at it.
  if (slide && kind != DesignKind::Deck) slide_id = slide->key;
  switch (kind) {
    case DesignKind::Deck:
      return {"Deck", slide_id};
    case DesignKind::Slide:
      if (!slide) return {target, slide_id};
      // The index counts from zero, so the slide at index 2 with the title Intro reads "Slide 3 ·
      // Intro".
      return {"Slide " + std::to_string(slide->index + 1) + " \u00b7 " + slide->title(), slide_id};
    case DesignKind::Element: {
      // The colon in the prefix matters: "elements:3,4" does not start with "element:". It falls
      // through to the general text, as does a "layers:" target of this kind, giving "Selected
      // elements (layers:3,4)".
      if (target.starts_with("element:") || target.starts_with("image:")) {
        const auto* element = studio->current_element();
        if (!element) return {target, slide_id};
        return {element->kind.title() + " \u00b7 " + element->label(), slide_id};
      }
      return {"Selected elements (" + target + ")", slide_id};
    }
    case DesignKind::Group: {
      if (studio->entered_group)
        if (const auto label = tsr_model::groups::label(studio->props, *studio->entered_group))
          return {*label, slide_id};
      return {target, slide_id};
    }
  }
  return {target, slide_id};
}

// Joins the session ID, both revision counters and the target, as in "ID/12/40/slide:7". An edit
// that moves either counter gives a different string, so a caller can tell that a catalogue was
// built from an earlier state.
std::string revision(const state::Studio& studio, const tsr_blocks::Editor& editor, std::string_view target) {
  return studio->id.debug() + "/" + std::to_string(editor.revision()) + "/" +
         std::to_string(studio->props.revision()) + "/" + std::string(target);
}

// ---------------------------------------------------------------- catalogue

namespace {

using controls::Input;
using controls::NumberRange;
using nlohmann::json;

spec::Control segmented(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  std::vector<std::pair<std::string_view, std::string_view>> list(pairs);
  return spec::Control::Segmented{Choice::from_pairs(list)};
}
spec::Control number(std::string unit, double min, double max, double step) {
  spec::Control::Number n;
  n.unit = std::move(unit);
  n.min = min;
  n.max = max;
  n.step = step;
  return n;
}

// Compares against every key of a row, since one row can edit several fields; a field that shares
// a row with others counts as covered.
bool edits_field(std::span<const spec::SectionSpec> sections, const tsr_design::form::field::FieldId& key) {
  for (const auto& s : sections)
    for (const auto& row : s.rows)
      for (const auto& k : row.keys())
        if (k == key.as_str()) return true;
  return false;
}

// The agent-only appearance rows of an element or a plain group.
void appearance_rows(const Design& design, std::span<const spec::SectionSpec> sections, spec::SectionSpec& document) {
  // Stays empty for a deck or a slide, which then get no appearance rows.
  std::optional<std::uint64_t> owner;
  if (design.kind == DesignKind::Element) owner = design.studio->element;
  if (design.kind == DesignKind::Group) owner = design.studio->entered_group;
  if (!owner) return;
  const auto scope = tsr_inspector_ui::bindings::for_owner(tsr_model::props::Owner::element(*owner));
  const bool element = scope == Scope::Element;
  // A group that has a layout of its own gets none of these rows; the ones below are for elements
  // and plain groups.
  if (!element && tsr_model::groups::layout_of(design.studio->props, *owner)) return;
  const auto add = [&](std::string_view key, spec::Control control) {
    const auto field = tsr_inspector_ui::bindings::property(scope, key);
    // Looks at the forms' sections and at the rows already added, so that one field never gets two
    // controls. Because of this check the calls below can name fields that some forms already
    // offer.
    if (edits_field(sections, field) || edits_field(std::span(&document, 1), field)) return;
    document.rows.push_back(spec::RowSpec::new_(std::string(key), field, std::move(control)));
  };
  for (const auto key : {"border-gradient", "corner-radii", "box-shadow"}) add(key, spec::Control::Text{});
  add("outline-offset", number("pt", -500, 500, 1));
  add("grid-area", spec::Control::Text{});
  if (element) {
    add("text-shadow", spec::Control::Text{});
    add("style", spec::Control::Text{});
    // Font features and variations are offered only where the forms have a text section,
    // recognised by its key.
    if (std::ranges::any_of(sections, [](const spec::SectionSpec& s) { return s.key == "el-text"; })) {
      add("font-features", spec::Control::Text{});
      add("font-variations", spec::Control::Text{});
    }
  }
  // A function and not a value, because add moves its control away and the list of styles is
  // needed twice.
  const auto styles = [] {
    return segmented({{"solid", "Solid"}, {"dashed", "Dashed"}, {"dotted", "Dotted"}, {"none", "None"}});
  };
  add("border-width", number("pt", 0, 200, 1));
  add("border-color", spec::Control::Color{});
  add("border-style", styles());
  add("outline-width", number("pt", 0, 200, 1));
  add("outline-color", spec::Control::Color{});
  add("outline-style", styles());
}

}  // namespace

// The steps build on each other: forms first, then their sections, then the extra rows that depend
// on what those sections cover, then the fields. Changes to existing fields and the extra
// operations come last. It is not const because it switches the session's tabs while it builds the
// forms.
controls::Catalog Design::catalog() {
  controls::Catalog catalog;
  auto& session = studio.session();
  // The group forms and rows need an entered group; without one the catalogue is returned empty.
  if (kind == DesignKind::Group && !session.entered_group) return catalog;

  std::vector<spec::Form> forms;
  spec::SectionSpec document = spec::SectionSpec::new_("document", "Document");
  switch (kind) {
    case DesignKind::Deck: {
      forms.push_back(tsr_inspector_ui::definitions::deck_form(studio, 1));
      forms.push_back(tsr_inspector_ui::definitions::deck_form(studio, 2));
      std::vector<Choice> themes;
      for (const auto& theme : tsr_model::themes::catalog()) themes.push_back(Choice::new_(theme.id(), theme.title()));
      spec::Control::Picker picker;
      picker.groups.push_back(spec::ChoiceGroup{"", std::move(themes)});
      document.rows.push_back(
          spec::RowSpec::new_("Theme", tsr_inspector_ui::bindings::property(Scope::Deck, "theme.name"), picker));
      break;
    }
    case DesignKind::Slide: {
      // The session's tab is switched to match each form while it is built, and put back
      // afterwards so that building a catalogue does not move the inspector. The order also
      // matters: the first form lends its scope to the document section below.
      const auto saved = session.slide_tab;
      for (const std::uint8_t tab : {1, 0, 2}) {
        session.slide_tab = tab;
        forms.push_back(tsr_inspector_ui::definitions::slide_form_on(studio, tab));
      }
      session.slide_tab = saved;
      document.rows.push_back(spec::RowSpec::new_(
          "Speaker notes", tsr_inspector_ui::bindings::property(Scope::Slide, "notes"), spec::Control::TextArea{}));
      document.rows.push_back(
          spec::RowSpec::new_("Background gradient (CSS)",
                              tsr_inspector_ui::bindings::property(Scope::Slide, "background-gradient"),
                              spec::Control::Text{}));
      std::vector<Choice> animations;
      for (const auto& background : tsr_deck::background::BACKGROUNDS)
        animations.push_back(Choice::new_(std::string(background.id), std::string(background.label)));
      // Not one of the listed backgrounds, so it is added by hand to let the picker choose having
      // no animation.
      animations.push_back(Choice::new_("none", "None"));
      spec::Control::Picker picker;
      picker.groups.push_back(spec::ChoiceGroup{"", std::move(animations)});
      document.rows.push_back(spec::RowSpec::new_(
          "Replace animated background", tsr_inspector_ui::bindings::property(Scope::Slide, "background-animation"),
          picker));
      break;
    }
    case DesignKind::Element:
    case DesignKind::Group: {
      using tsr_document_session::SubTab;
      // As with the slide tabs, the sub-tab follows the form being built and is restored at the
      // end.
      const auto saved = session.subtab;
      for (const auto tab : {SubTab::Style, SubTab::Arrange, SubTab::Animate}) {
        session.subtab = tab;
        forms.push_back(
            tsr_inspector_ui::definitions::primary_element_form_on(studio, static_cast<std::uint8_t>(tab)));
      }
      session.subtab = saved;
      break;
    }
  }
  // A flat copy of the forms' sections, taken so that appearance_rows can see which fields are
  // already covered. It has to be complete before that call.
  std::vector<spec::SectionSpec> sections;
  for (const auto& form : forms) sections.insert(sections.end(), form.sections.begin(), form.sections.end());
  appearance_rows(*this, sections, document);
  // The mask's position, for a mask that is a shape rather than an element.
  const std::optional<std::uint64_t> owner = kind == DesignKind::Element ? session.element
                                             : kind == DesignKind::Group ? session.entered_group
                                                                         : std::nullopt;
  if (owner)
    if (const auto mask = session.mask(*owner); mask && mask->shape.kind != tsr_model::framing::MaskShape::Element) {
      // The four edges are percentages, from -10000 to 10000 in steps of 0.01. They are put in a
      // form of their own, which joins the list and goes through the same loop as the others.
      auto position = spec::SectionSpec::new_("mask-position", "Mask position");
      const auto scope = kind == DesignKind::Group ? Scope::Group : Scope::Element;
      for (const auto* key : {"mask.left", "mask.top", "mask.right", "mask.bottom"})
        position.rows.push_back(spec::RowSpec::new_(key, tsr_inspector_ui::bindings::property(scope, key),
                                                    number("%", -10000, 10000, 0.01)));
      spec::Form mask_form;
      mask_form.sections.push_back(std::move(position));
      forms.push_back(std::move(mask_form));
    }

  if (kind == DesignKind::Slide) catalog.layers(*this);
  for (const auto& form : forms) {
    // Values are read once for a form and shared by its sections, so each field starts out with
    // the value the scratch session has now.
    const auto values = studio.form_values(form);
    for (const auto& section : form.sections) catalog.section(section, values);
  }
  // The section is wrapped in a form because form_values reads values by form. It borrows the
  // first form's scope, so its values are read for the same owner as the rest.
  spec::Form document_form;
  document_form.sections.push_back(document);
  document_form.scope = forms.empty() ? spec::Form{}.scope : forms.front().scope;
  catalog.section(document, studio.form_values(document_form));

  // These fields get the design's own font list as their choices in place of the input their form
  // gave them. A catalogue holds just some of the three, hence the lookup before the change.
  for (const auto id : {"el.font", "dk.theme.font", "dk.theme.heading-font"}) {
    const auto it = catalog.fields.find(id);
    if (it != catalog.fields.end()) it->second.input = Input{fonts};
  }
  operations::extend(catalog, *this);
  if (kind == DesignKind::Element && session.element) catalog.css(session.props, *session.element);
  return catalog;
}

// Walks the rows from the front and gives each layer the buttons and the folder choice that its
// state allows, then hands the whole list over for reordering. Field IDs carry the node, as in
// "sl.layers.12.hide".
void controls::Catalog::layers(const Design& design) {
  const auto& session = *design.studio;
  const auto* slide = session.current_slide();
  if (!slide) return;
  const auto ids = session.slide_elements();
  const tsr_model::groups::Tree tree(session.props, ids);
  const auto rows = arrange::front_rows(tree, std::nullopt);
  // Gathered in a pass of its own, because a layer may move into a group that comes later in the
  // rows.
  std::vector<std::uint64_t> groups;
  for (const auto node : rows)
    if (tsr_model::groups::is_group(node)) groups.push_back(node);
  std::vector<Choice> layer_list;
  for (const auto node : rows) {
    const auto name = arrange::layer_name(session, node);
    const std::string base = "sl.layers." + std::to_string(node);
    const auto parent = tsr_model::groups::group_of(session.props, node);
    using Command = tsr_app_commands::command::Command;
    const auto button_of = [&](std::string id, std::string label, Command command) {
      Field f = Field::create(base + "." + std::move(id), std::move(label), "Layers",
                              Input{Input::Button{}}, op::Invoke{tsr_design::action::Action::from(command)});
      insert(std::move(f));
    };
    // A layer inside a hidden group gets neither button, as showing it would not bring it into
    // view.
    if (!parent || tsr_model::arrange::is_visible(session.props, *parent)) {
      const bool visible = tsr_model::arrange::is_visible(session.props, node);
      // The command is the same in both cases, and carrying it out toggles the state. The button's
      // ID and label are what tell the two directions apart, so they must follow the current
      // state.
      button_of(visible ? "hide" : "show", visible ? "Hide" : "Show", Command::Hide(node));
    }
    // The same rule for locks: inside a locked group a layer's own lock cannot be changed here.
    // Lock is a toggle as well.
    if (!parent || !tsr_model::arrange::is_locked(session.props, *parent)) {
      const bool locked = tsr_model::arrange::is_locked(session.props, node);
      button_of(locked ? "unlock" : "lock", locked ? "Unlock" : "Lock", Command::Lock(node));
    }
    if (!tsr_model::arrange::is_locked(session.props, node)) {
      // The folders the layer may move into: the slide root, then groups.
      std::vector<Choice> folders;
      const std::uint64_t moving[] = {node};
      // Tries the move without carrying it out: the session is const here, and all that counts is
      // whether a result comes back. The present parent is left out, since moving there would
      // change nothing.
      const auto allowed = [&](std::optional<std::uint64_t> folder) {
        return folder != parent &&
               tsr_model::groups::move_selection(session.props, tree, moving, folder, std::nullopt).has_value();
      };
      if (allowed(std::nullopt)) folders.push_back(Choice::new_("root", "Slide root"));
      for (const auto group : groups)
        if (allowed(group)) folders.push_back(Choice::new_(std::to_string(group), arrange::layer_name(session, group)));
      if (!folders.empty()) {
        Field f = Field::create(base + ".parent", "Move " + name + " to folder", "Layers", Input{std::move(folders)},
                                op::Reparent{node});
        // Written the same way as the choice values, but it is not one of them: a layer in group 9
        // shows "9" as current while the choices name other places.
        f.current = parent ? json(std::to_string(*parent)) : json("root");
        insert(std::move(f));
      }
    }
    // Locked layers are listed too. The order must stay that of the rows, because a move is later
    // carried out by position in this list.
    layer_list.push_back(Choice::new_(std::to_string(node), name));
  }
  moves("Layers", tsr_inspector_ui::bindings::property(Scope::Slide, "layers"),
        tsr_app_commands::reorder::ReorderTarget(tsr_app_commands::reorder::ReorderTarget::Layers).id(),
        std::move(layer_list));
}

}  // namespace tessarine::inspector::design
