// The comment composer's keys and form edits, the mention test and the
// shown time of a comment.
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdio>
#include <vector>

#include "tessarine/sync/comments_ui.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace tessarine::sync::comments::ui {

std::ostream& operator<<(std::ostream& os, const Earlier& earlier) {
  return os << "Earlier { scope: " << earlier.scope << " }";
}

std::optional<std::uint64_t> resolved_field(std::string_view id) {
  constexpr std::string_view kPrefix = "cm.", kSuffix = ".resolved";
  // The length test keeps prefix and suffix from sharing a dot: "cm.resolved" passes the other two
  // tests but has 11 characters where 12 are needed. It also keeps the subtraction below from
  // wrapping.
  if (id.size() < kPrefix.size() + kSuffix.size() || !id.starts_with(kPrefix) || !id.ends_with(kSuffix))
    return std::nullopt;
  std::string_view number = id.substr(kPrefix.size(), id.size() - kPrefix.size() - kSuffix.size());
  // std::from_chars takes no plus sign, so a single one is removed first. A minus, trailing
  // characters or a number too large for 64 bits end in nullopt.
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

namespace {

bool word_char(UChar32 c) {
  if (c == '_') return true;
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // Beyond ASCII, accented letters and number characters such as ½ count as well, so a longer name
  // is not taken for a shorter one that it starts with.
  return u_isUAlphabetic(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_isdigit(c) ||
         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

}  // namespace

// The text is lowered but the mention is not, so it has to arrive in lower case. "@ann" is found
// in "Hi @Ann!" but not in "@anna", where a letter follows; the search then goes on behind the
// refused hit.
bool mentions(std::string_view text, std::string_view mention) {
  // An empty mention would match at once and never move the search on: in "ab" it would be refused
  // at 0, before the a, and looked for at 0 again without end.
  if (mention.empty()) return false;
  std::string lowered;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(lowered.data());
  const auto size = static_cast<std::int32_t>(lowered.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t found = lowered.find(mention, from);
    if (found == std::string::npos) return false;
    bool ok = true;
    if (found > 0) {
      std::int32_t at = static_cast<std::int32_t>(found);
      UChar32 before = 0;
      U8_PREV(bytes, 0, at, before);
      // A negative value means ill-formed UTF-8, which counts as a word edge.
      ok = before < 0 || !word_char(before);
    }
    if (ok && found + mention.size() < lowered.size()) {
      std::int32_t at = static_cast<std::int32_t>(found + mention.size());
      UChar32 after = 0;
      U8_NEXT(bytes, at, size, after);
      ok = after < 0 || !word_char(after);
    }
    if (ok) return true;
    from = found + mention.size();
  }
}

std::string timestamp(std::uint64_t ms) {
  // Days to the civil date (Howard Hinnant's algorithm), unsigned since the
  // epoch never goes before 1970 here.
  const std::uint64_t days = ms / 86'400'000;
  // Years are counted from March here, so a leap day comes last. For ms = 0: z is 719468, era 4,
  // doe 135080, yoe 369, year 1969, doy 306 and mp 10. That gives day 1 of month 1, and the step
  // for January and February makes the year 1970.
  const std::uint64_t z = days + 719'468;
  const std::uint64_t era = z / 146'097;
  const std::uint64_t doe = z - era * 146'097;
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  std::uint64_t year = yoe + era * 400;
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint64_t mp = (5 * doy + 2) / 153;
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  const std::uint64_t hours = (ms / 3'600'000) % 24;
  const std::uint64_t minutes = (ms / 60'000) % 60;
  char out[64];
  std::snprintf(out, sizeof out, "%04llu-%02llu-%02llu %02llu:%02llu UTC", static_cast<unsigned long long>(year),
                static_cast<unsigned long long>(month), static_cast<unsigned long long>(day),
                static_cast<unsigned long long>(hours), static_cast<unsigned long long>(minutes));
  return out;
}

namespace {

bool just_pressed(const ecs::World& world, window::KeyCode code) {
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys && keys->just_pressed(code);
}

}  // namespace

void input(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_design::form::spec::FormEdit>> cursor) {
  std::vector<tsr_design::form::spec::FormEdit> edits;
  if (auto* queue = world.messages<tsr_design::form::spec::FormEdit>())
    cursor->read(*queue, [&](const tsr_design::form::spec::FormEdit& e) { edits.push_back(e); });
  const auto* review = world.get_resource<Review>();
  if (!review) return;
  for (const auto& edit : edits) {
    const std::string_view id = edit.key.as_str();
    if (id == "cm.reply") {
      if (!edit.value || !edit.value->is_text()) continue;
      std::vector<ecs::Entity> fields;
      for (auto [e, field, text] : world.query<ecs::Entity, const ReplyField, const ::ui::EditableText>())
        fields.push_back(e);
      if (fields.size() != 1) continue;
      const ReplyField* field = world.get<ReplyField>(fields.front());
      ::ui::EditableText* editable = &world.get_mut<::ui::EditableText>(fields.front())->get();
      // The same match that composer_text makes, so an edit does not overwrite a field built for
      // another thread or an earlier generation. The Submit written below is read by apply_system,
      // next in the chain, in the same update.
      if (std::optional<Scope>(field->scope) != review->scope ||
          std::optional<Selection>(field->selection) != review->selection ||
          field->generation != review->reply_generation)
        continue;
      editable->text = std::string(*edit.value->as_str());
      editable->cursor = editable->anchor = static_cast<std::uint32_t>(editable->text.size());
      world.write_message(CommentAction(CommentAction::Kind::Submit));
    } else if (const auto thread = resolved_field(id)) {
      if (!edit.value || !edit.value->is_bool()) continue;
      world.write_message(*edit.value->as_bool() ? CommentAction::Resolve(*thread) : CommentAction::Reopen(*thread));
    }
  }
  if (review->selection && just_pressed(world, window::KeyCode::Escape))
    world.write_message(CommentAction(CommentAction::Kind::Close));
}

void enter(ecs::World& world, ecs::Local<std::optional<ecs::Entity>> focused_before) {
  const auto* focus = world.get_resource<::ui::InputFocus>();
  const std::optional<ecs::Entity> now = focus ? focus->get() : std::nullopt;
  // Enter counts only if the same entity had the focus on the previous run, so the key press that
  // moved the focus into the field does not also send the comment.
  const bool held = now && *focused_before == now;
  *focused_before = now;
  if (!held || (!just_pressed(world, window::KeyCode::Enter) && !just_pressed(world, window::KeyCode::NumpadEnter)))
    return;
  // The message carries the scope the field was built for, not the current one, which is what lets
  // route_system tell a stale request.
  if (const auto* field = world.get<ReplyField>(*now))
    world.write_message(Scoped{field->scope, CommentAction(CommentAction::Kind::Submit)});
}

}  // namespace tessarine::sync::comments::ui
