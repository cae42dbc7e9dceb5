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
#include "tsr_design/form/context.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/session.hpp"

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

// The one-line query input.
struct SearchField {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchField";
};
// A row of the results page, by its index among the shown rows.
struct SearchResult {
  static constexpr const char* ecs_type_name = "tessarine::inspector::search::SearchResult";
  std::size_t index = 0;
};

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
