/*
 * Registers font data with a richtext font context and keeps a process-wide list of host fonts for
 * new Fonts objects. Raw bytes pass through webfont::prepare_font, then go either to the shared
 * list through add_loaded_font_data or to a single object through register_font. The constructor
 * loads the builtin faces first and then registers the host list as it stands, so fonts added to
 * the list later do not reach objects already built.
 */
#include "deck_text/fonts.hpp"

#include <algorithm>
#include <array>

#include "builtin_fonts.hpp"
#include "deck_text/webfont.hpp"

namespace deck_text {

// Shared by the whole process. The code here holds its mutex both when adding to the list and when
// reading it.
HostFonts HOST_FONTS;

namespace {

// Scripts for which a Cjk font is appended as a fallback. The list includes Zyyy, the tag for
// common characters, and Latin besides the East Asian scripts.
constexpr std::array<std::string_view, 8> kCjkScripts = {"Hani", "Hira", "Kana", "Hrkt",
                                                         "Hang", "Bopo", "Zyyy", "Latn"};

FontData copy_of(std::span<const std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

}  // namespace

std::string_view path(FallbackFont font) {
  switch (font) {
    case FallbackFont::Cjk:
      return "fonts/fallback/NotoSansCJKjp-Regular.woff2";
    case FallbackFont::Emoji:
      return "fonts/fallback/NotoColorEmoji.woff2";
  }
  return {};
}

// Empty for Emoji, which is registered under a generic family instead of by script.
std::span<const std::string_view> scripts(FallbackFont font) {
  if (font == FallbackFont::Cjk) return kCjkScripts;
  return {};
}

std::string FontRegistrationError::display() const {
  if (kind_ == Kind::NoFonts) return "font data is empty or contains no usable fonts";
  return "could not decode web font: " + message_;
}

// Data that cannot be prepared is dropped without a report; register_font is the variant that
// returns the error.
void add_loaded_font(std::vector<std::uint8_t> bytes) {
  auto prepared = webfont::prepare_font(std::move(bytes));
  if (!prepared) return;
  add_loaded_font_data(std::move(*prepared), std::nullopt, std::nullopt);
}

// Takes data that is already prepared and ignores null. An entry is a duplicate only if family,
// fallback and font bytes all match, so the same data can be listed again under another name or
// role. Comparing pointers first avoids a byte comparison when the data is shared.
void add_loaded_font_data(FontData data, std::optional<std::string> family,
                          std::optional<FallbackFont> fallback) {
  if (!data) return;
  const std::lock_guard lock(HOST_FONTS.mutex);
  for (const auto& host : HOST_FONTS.fonts) {
    if (host.family == family && host.fallback == fallback &&
        (host.data == data || *host.data == *data))
      return;
  }
  HOST_FONTS.fonts.push_back({std::move(family), std::move(data), fallback});
}

Fonts::Fonts() : Fonts(SystemFonts::Enabled) {}

Fonts::Fonts(SystemFonts system)
    : font_cx_(system == SystemFonts::Enabled ? richtext::SystemFonts::Enabled
                                              : richtext::SystemFonts::Disabled) {
  using richtext::Generic;
  std::optional<richtext::FamilyId> sans;
  for (const auto bytes : {builtin::fira_sans_regular(), builtin::fira_sans_bold(),
                           builtin::fira_sans_italic(), builtin::fira_sans_bold_italic()}) {
    const auto added = font_cx_.register_fonts(copy_of(bytes));
    // The first face that registers decides the family for the sans-serif generics; if none does,
    // they are left as they were.
    if (!sans && !added.empty()) sans = added.front().family;
  }
  if (sans) {
    for (const auto g : {Generic::SansSerif, Generic::SystemUi, Generic::UiSansSerif})
      font_cx_.set_generic_families(g, {*sans});
  }
  const auto mono = font_cx_.register_fonts(copy_of(builtin::fira_mono_medium()));
  if (!mono.empty()) {
    for (const auto g : {Generic::Monospace, Generic::UiMonospace})
      font_cx_.set_generic_families(g, {mono.front().family});
  }
  layout_cx_ = std::make_unique<richtext::LayoutContext>();

  const std::lock_guard lock(HOST_FONTS.mutex);
  // Registration follows list order, so earlier host fonts come first among the appended
  // fallbacks. A font that fails is skipped and does not stop the others.
  for (const auto& host : HOST_FONTS.fonts)
    (void)register_font_data(host.data, host.family, host.fallback);
}

// Copies take over the font context but get a new layout context, so two objects never share one.
Fonts::Fonts(const Fonts& other)
    : font_cx_(other.font_cx_), layout_cx_(std::make_unique<richtext::LayoutContext>()) {}

Fonts& Fonts::operator=(const Fonts& other) {
  if (this != &other) {
    font_cx_ = other.font_cx_;
    layout_cx_ = std::make_unique<richtext::LayoutContext>();
  }
  return *this;
}

Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;
Fonts::~Fonts() = default;

std::expected<std::vector<std::string>, FontRegistrationError> Fonts::register_font(
    std::vector<std::uint8_t> bytes) {
  auto prepared = webfont::prepare_font(std::move(bytes));
  if (!prepared) return std::unexpected(prepared.error());
  return register_font_data(std::move(*prepared));
}

// Returns the distinct family names that were added. Data without a usable font is an error, and
// so is data whose families yield no name.
std::expected<std::vector<std::string>, FontRegistrationError> Fonts::register_font_data(
    FontData data, std::optional<std::string> family, std::optional<FallbackFont> fallback) {
  const auto added = font_cx_.register_fonts(
      std::move(data), family ? std::optional<std::string_view>(*family) : std::nullopt);
  if (added.empty()) return std::unexpected(FontRegistrationError::no_fonts());
  std::vector<richtext::FamilyId> ids;
  for (const auto& r : added) ids.push_back(r.family);
  // Fallback families are appended, so they come after those already set for the same generic or
  // script.
  if (fallback == FallbackFont::Emoji) {
    font_cx_.append_generic_families(richtext::Generic::Emoji, ids);
  } else if (fallback == FallbackFont::Cjk) {
    for (const auto script : kCjkScripts)
      font_cx_.append_fallback_families(richtext::script_tag(script), ids);
  }
  std::vector<std::string> names;
  // Several faces can belong to one family, for example regular and bold, so each name is listed
  // once.
  for (const auto id : ids) {
    auto name = font_cx_.family_name(id);
    if (name && std::find(names.begin(), names.end(), *name) == names.end())
      names.push_back(std::move(*name));
  }
  if (names.empty()) return std::unexpected(FontRegistrationError::no_fonts());
  return names;
}

// Tries the whole string as a single name first, then as a CSS family list, where one resolving
// entry is enough. "A, B" is therefore true if only B is available.
bool Fonts::has_family(std::string_view css) {
  if (font_cx_.family_by_name(css)) return true;
  const auto list = richtext::parse_family_list(css);
  // Entries before a malformed one still count.
  return std::any_of(list.entries.begin(), list.entries.end(),
                     [&](const richtext::FamilyEntry& e) { return font_cx_.resolves(e); });
}

}  // namespace deck_text
