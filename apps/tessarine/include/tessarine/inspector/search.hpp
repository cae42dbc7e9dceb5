// The settings search: every inspector field of the selection as a ranked,
// grouped list of entries (where each lives, its words), the search state
// the dump describes, the reveal that takes the user to a field and the
// flash that marks it there, and the palette's settings choices.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/inspector.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/context.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/session.hpp"
#include "window/input.hpp"

namespace ui {
struct Node;
}

namespace tessarine::state {
class Studio;
}

namespace tessarine::inspector::search {

namespace spec = tsr_design::form::spec;
using tsr_design::form::context::FormScope;
using tsr_document_session::SubTab;

// What a form edits.
enum class Edits : std::uint8_t { Element, Group, Slide };
// "Element", "Group", "Slide".
std::string_view title(Edits edits);
// "Style"; "Layout" on a slide, else "Arrange"; "Animate".
std::string_view tab_name(Edits edits, SubTab tab);

// Where a field lives, so that it can be revealed.
struct Place {
  std::string section;
  std::string label;
  std::string anchor;
  // Fold keys that must be open, outermost first.
  std::vector<std::string> path;
  Edits edits = Edits::Element;
  SubTab tab = SubTab::Style;
  friend bool operator==(const Place&, const Place&) = default;
};
std::ostream& operator<<(std::ostream& os, const Place& place);

// One searchable inspector field.
struct Entry {
  // The inspector row as the results page shows it.
  spec::RowSpec row;
  Place place;
  std::string trail;
  std::string key;
  std::string label;
  std::string title;
  std::string section_title;
  std::string extra;
  FormScope scope;
};

// One form as the corpus reads it: promotions already applied.
struct FormSource {
  Edits edits = Edits::Element;
  SubTab tab = SubTab::Style;
  spec::Form form;
  FormScope scope;
};

// The entries of the forms in order, each (edits, section) taken once.
std::vector<Entry> corpus_of(std::vector<FormSource> forms);
// The forms of the studio's selection, in search order.
std::vector<FormSource> forms_of(const state::Studio& studio);
// `corpus_of(forms_of(studio))`.
std::vector<Entry> corpus(const state::Studio& studio);

// The help text, group heading and control texts of a row.
std::string extra_text(const spec::RowSpec& row);
// Lowercase alphanumeric pieces, "colour" read as "color".
std::vector<std::string> words(std::string_view text);
// None: no match.
std::optional<std::uint32_t> score(std::string_view label, std::string_view section_title,
                                   std::string_view extra, const std::vector<std::string>& query);
// Groups by key, ordered by their best entry; rows in inspector order.
std::vector<std::pair<std::string, std::vector<const Entry*>>> matches(const std::vector<Entry>& corpus,
                                                                       const std::vector<std::string>& query);

inline constexpr std::size_t kShownRows = 60;

// The results of the active window's query.
struct SearchResults {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchResults";
  struct Row {
    std::string trail;
    std::string title;
    Place place;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::string query;
  std::vector<Row> shown;
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  std::uint64_t total = 0;
  friend bool operator==(const SearchResults&, const SearchResults&) = default;
};
// Ranks the corpus for a query and caps the rows shown at 60.
SearchResults rank(const std::vector<Entry>& corpus, std::string_view query);

// The window-scoped search state.
struct InspectorSearch {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::InspectorSearch";
  std::string query;
  std::size_t highlighted = 0;
  bool refocus = false;
  // "inspector search {:?}" of a query that is not blank.
  std::optional<std::string> describe_kept() const;
  friend bool operator==(const InspectorSearch&, const InspectorSearch&) = default;
};

// The one-line search state of a description; `focused`: the search field
// has the input focus.
std::string describe_state(const InspectorSearch* search, const SearchResults* results, bool focused);
// The same for the world.
std::string describe(const ecs::World& world);

// The header's search button, the box over the mode switcher that holds
// the field, the one-line query input, its hint and its clear button.
struct SearchButton {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchButton";
};
struct SearchBox {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchBox";
};
struct SearchField {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchField";
};
struct SearchHint {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchHint";
};
struct SearchClear {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchClear";
};
// The form field the query input is bound to.
inline constexpr std::string_view kSearchField = "inspector.search";

// The results page, its scroll area, the list whose children are the
// results, the no-match note and a section heading.
struct SearchPage {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchPage";
};
struct SearchScroll {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchScroll";
};
struct SearchList {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchList";
};
struct SearchEmpty {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchEmpty";
};
struct SearchHeading {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchHeading";
};
// The form node of a section, by the section's index on the page.
struct SearchForm {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchForm";
  std::size_t index = 0;
};
// A row of the results page, by its index among the shown rows.
struct SearchResult {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchResult";
  std::size_t index = 0;
};

// Replaces a text input's text (dropping its queued edits and pastes)
// when it differs.
void set_text(ecs::World& world, ecs::Entity input, std::string_view text);
// The header's search button, under the dock header's left cluster.
ecs::Entity spawn_button(ecs::World& world, ecs::Entity parent);
// The search box laid over the dock header, hidden.
ecs::Entity spawn_field(ecs::World& world, ecs::Entity parent);
// The results page: a node like `node` under `parent`, with its scroll
// area and list.
ecs::Entity spawn_page(ecs::World& world, ecs::Entity parent, const ui::Node& node);
// A clickable section heading that reveals `place`.
ecs::Entity spawn_heading(ecs::World& world, ecs::Entity parent, std::string text, Place place);

// Summons, form edits, the keys of the field and the sync of its text.
struct FieldMemory {
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
  ecs::MessageCursor<spec::FormEdit> edits;
  ecs::MessageCursor<window::KeyboardInput> keys;
  bool was_focused = false;
};
void field_input(ecs::World& world, ecs::Local<FieldMemory> memory);
// The header's box, mode switcher, button, hint and clear button.
void sync_header(ecs::World& world);
// Ranks the query and keeps the results page in step.
struct ResultsMemory {
  std::vector<Entry> corpus;
  bool stale = true;
  std::optional<InspectorInputs> inputs;
};
void show_results(ecs::World& world, ecs::Local<ResultsMemory> memory);
// Marks the result rows, shows the highlight and scrolls it into view.
struct MarkMemory {
  std::optional<std::pair<std::string, std::size_t>> scrolled;
};
void mark_results(ecs::World& world, ecs::Local<MarkMemory> memory);

// Takes the user to a field.
struct RevealSetting {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::RevealSetting";
  Place place;
  friend bool operator==(const RevealSetting&, const RevealSetting&) = default;
};
std::ostream& operator<<(std::ostream& os, const RevealSetting& message);

// The seconds since a revealed row began to flash.
struct Flash {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::Flash";
  float elapsed = 0;
};
inline constexpr float kFlashSeconds = 0.9F;

// "Setting: {title}" choices for the palette, each revealing its field.
std::vector<spec::Choice> palette_choices(const state::Studio& studio);

// Carries out the last reveal of the frame.
void reveal(ecs::World& world, ecs::Local<ecs::MessageCursor<RevealSetting>> cursor);
// Advances every flash by at least 1/120 s a frame.
void flash(ecs::World& world);

// The search's resources, messages and window state.
void install(ecs::App& app);

}  // namespace tessarine::inspector::search
