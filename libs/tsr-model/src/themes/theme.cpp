/*
 * Reads the theme catalog and the manifests behind it, and keeps the rules for choosing a theme
 * and finding its tokens. The catalog gives each Theme its names and a manifest path; the manifest
 * itself is read on the first call to bundle and stored through install in an atomic cell. raw and
 * token then read from that manifest. The free functions tie this to a property store: choose
 * writes the theme's name, chosen finds the theme again, and expand and expand_with resolve
 * references with the deck's own tokens ahead of the theme's.
 */
#include "tsr_model/themes/theme.hpp"

#include <algorithm>
#include <iostream>

#include "json_text/reader.hpp"
#include "json_text/write.hpp"
#include "tsr_model/resources.hpp"
#include "tsr_model/themes/expressions.hpp"

namespace tsr_model::props {

// A theme value: a boolean, a number or a text (no null, no containers).
static json_text::Result<PropValue> read_json(const json_text::Reader& r, const json_text::Value& v,
                                              std::type_identity<PropValue>) {
  switch (v.kind()) {
    case json_text::Kind::Bool: return PropValue::boolean(v.as_bool());
    case json_text::Kind::Number: return PropValue::number(v.as_double());
    case json_text::Kind::String: return PropValue::text(v.as_string());
    default: return std::unexpected(json_text::untagged_mismatch(r, v, "PropValue"));
  }
}

}  // namespace tsr_model::props

namespace tsr_model::themes {

using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::finished;
using json_text::Value;

namespace {

// Program sources are shared: layers and pipelines keep them by reference.
Result<void> read_source(const Reader& r, const Value& v, std::shared_ptr<const std::string>& out) {
  // The output pointer is set only after the text has been read, so a failure leaves it as it was.
  auto text = r.read<std::string>(v);
  if (!text) return std::unexpected(std::move(text.error()));
  out = std::make_shared<const std::string>(std::move(*text));
  return {};
}

}  // namespace

// The unused type_identity parameter selects the overload: these readers take the same reader and
// value and would otherwise differ only in their return type. Only source is required, and
// deny_unknown makes a misspelled key an error instead of a setting silently lost.
static Result<ThemeShader> read_json(const Reader& r, const Value& v, std::type_identity<ThemeShader>) {
  ThemeShader out;
  auto done = Record(r, v, "struct ThemeShader")
                  .optional("title", out.title)
                  .required_with("source", [&](const Value& s) { return read_source(r, s, out.source); })
                  .optional("speed", out.speed)
                  .optional("params", out.params)
                  .optional("colors", out.colors)
                  .optional("base", out.base)
                  .deny_unknown()
                  .finish();
  return finished(std::move(done), std::move(out));
}

static Result<ThemeProgram> read_json(const Reader& r, const Value& v, std::type_identity<ThemeProgram>) {
  ThemeProgram out;
  auto done = Record(r, v, "struct ThemeProgram")
                  .optional("title", out.title)
                  .required_with("source", [&](const Value& s) { return read_source(r, s, out.source); })
                  .deny_unknown()
                  .finish();
  return finished(std::move(done), std::move(out));
}

static Result<ThemeScript> read_json(const Reader& r, const Value& v, std::type_identity<ThemeScript>) {
  ThemeScript out;
  // Parameters can be of differing JSON types, so they are gathered as raw values first.
  std::map<std::string, Value, std::less<>> params;
  auto done = Record(r, v, "struct ThemeScript")
                  .required("trigger", out.trigger)
                  .required("source", out.source)
                  .optional("params", params)
                  .deny_unknown()
                  .finish();
  // Each parameter is written back to JSON, so the script keeps that form and not a value of the
  // parsed document. A string parameter therefore still has its quotes.
  for (const auto& [name, value] : params) out.params.emplace(name, json_text::write(value));
  return finished(std::move(done), std::move(out));
}

// With nothing required, an empty object is a valid code theme.
static Result<ThemeCodeTheme> read_json(const Reader& r, const Value& v, std::type_identity<ThemeCodeTheme>) {
  ThemeCodeTheme out;
  auto done = Record(r, v, "struct ThemeCodeTheme")
                  .optional("title", out.title)
                  .optional("base", out.base)
                  .optional("background", out.background)
                  .optional("plain", out.plain)
                  .optional("keyword", out.keyword)
                  .optional("type", out.type)
                  .optional("function", out.function)
                  .optional("string", out.string)
                  .optional("number", out.number)
                  .optional("comment", out.comment)
                  .optional("attribute", out.attribute)
                  .optional("punctuation", out.punctuation)
                  .optional("ink", out.ink)
                  .optional("tint", out.tint)
                  .optional("bold", out.bold)
                  .optional("italic", out.italic)
                  .deny_unknown()
                  .finish();
  return finished(std::move(done), std::move(out));
}

namespace {

// Properties a theme animation may not drive: the slide's master and
// advance, the animation choice itself, and transitions.
bool animatable(std::string_view property) {
  return property != "master" && property != "auto-advance" && property != "theme-animation" &&
         !property.starts_with("transition.");
}

// Reads one animation as a list of tracks in input order. The first bad entry fails the whole
// animation, and the error is tied to that entry's payload.
Result<ThemeAnimation> read_animation(const Reader& r, const Value& v) {
  // A vector of pairs, not a map, keeps repeated properties visible, so that they can be refused
  // below.
  auto pairs = r.read<std::vector<std::pair<std::string, Value>>>(v);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  ThemeAnimation out;
  // These views point at the strings in pairs, which must stay in place and unchanged while the
  // loop runs.
  std::vector<std::string_view> seen;
  for (const auto& [property, payload] : *pairs) {
    // The "p:" prefix puts the name in the address syntax for properties. The parsed form is still
    // checked, because animatable has to judge the key inside the address, not the text as
    // written.
    auto address = keyframes::Address::parse("p:" + property);
    if (!address) return std::unexpected(r.custom(address.error().display(), payload));
    const auto* animated = std::get_if<keyframes::Address::Property>(&address->form());
    const bool repeated = std::find(seen.begin(), seen.end(), property) != seen.end();
    if (!animated || !animatable(animated->key) || repeated) {
      return std::unexpected(r.custom("invalid or duplicate theme animation property " + property, payload));
    }
    seen.push_back(property);
    auto track = keyframes::Track::from_payload(*address, json_text::write(payload));
    if (!track) return std::unexpected(r.custom(track.error().display(), payload));
    out.push_back(std::move(*track));
  }
  return out;
}

// Each section is optional, so an empty object gives an empty manifest, but a section with an
// unknown name is an error.
Result<Manifest> read_manifest_object(const Reader& r, const Value& v) {
  Manifest out;
  auto done = Record(r, v, "struct Manifest")
                  .object_only()
                  .optional("values", out.values)
                  .optional("tokens", out.tokens)
                  .optional("masters", out.masters)
                  .optional_with("animations",
                                 [&](const Value& animations) -> Result<void> {
                                   if (!animations.is_object()) return std::unexpected(r.invalid_type(animations, "a map"));
                                   for (const auto& m : animations.members()) {
                                     auto animation = read_animation(r, m.value);
                                     if (!animation) return std::unexpected(std::move(animation.error()));
                                     // A repeated animation name replaces the earlier one, unlike
                                     // a repeated property within an animation, which
                                     // read_animation refuses.
                                     out.animations.insert_or_assign(m.key, std::move(*animation));
                                   }
                                   return {};
                                 })
                  .optional("scripts", out.scripts)
                  .optional("artwork", out.artwork)
                  .optional("shaders", out.shaders)
                  .optional("transitions", out.transitions)
                  .optional("effects", out.effects)
                  .optional("code_themes", out.code_themes)
                  .deny_unknown()
                  .finish();
  return finished(std::move(done), std::move(out));
}

// The short form of a manifest: bare pairs fill values alone, and tokens, shaders and all other
// sections stay empty.
Result<Manifest> read_manifest_pairs(const Reader& r, const Value& v) {
  Manifest out;
  auto values = r.read<std::vector<std::pair<std::string, PropValue>>>(v);
  if (!values) return std::unexpected(std::move(values.error()));
  out.values = std::move(*values);
  return out;
}

// One bad entry fails the whole catalog, so no partial list comes back. Unlike the manifest
// readers, this record doesn't call deny_unknown. The manifest field is kept as text here; bundle
// later uses it as a path.
Result<std::vector<Theme>> read_catalog(const Reader& r, const Value& v) {
  if (!v.is_array()) return std::unexpected(r.invalid_type(v, "a sequence"));
  std::vector<Theme> themes;
  for (const Value& item : v.items()) {
    // Catalog texts refuse escape sequences, as views into the file would.
    json_text::BorrowedString id, title, description, manifest;
    auto done = Record(r, item, "struct Theme")
                    .required("id", id)
                    .required("title", title)
                    .required("description", description)
                    .required("manifest", manifest)
                    .finish();
    if (!done) return std::unexpected(std::move(done.error()));
    themes.emplace_back(std::move(id.text), std::move(title.text), std::move(description.text),
                        std::move(manifest.text));
  }
  return themes;
}

// Syntax errors and errors of structure both come back as display text, so the caller gets one
// kind of failure.
std::expected<std::vector<Theme>, std::string> parse_catalog(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  auto themes = read_catalog(Reader(), *value);
  if (!themes) return std::unexpected(themes.error().display());
  return std::move(*themes);
}

// The function-local static is built on first use, and C++ makes that safe when several threads
// arrive at once. All callers share this one catalog.
resources::Catalog<std::vector<Theme>>& theme_catalog() {
  static resources::Catalog<std::vector<Theme>> catalog("themes/catalog.json", parse_catalog);
  return catalog;
}

}  // namespace

// Accepts either bare pairs or an object with named sections, with one reader for each shape.
// Parsing comes first, so malformed JSON is reported as such before any shape is tried.
std::expected<Manifest, std::string> read_manifest(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  const Reader reader;
  auto manifest = json_text::read_untagged<Manifest>(reader, *value, "ManifestFile", read_manifest_pairs,
                                                      read_manifest_object);
  if (!manifest) return std::unexpected(manifest.error().display());
  return std::move(*manifest);
}

// Nothing is read here. The manifest argument is a path below the asset root, and a missing or
// broken file shows only when bundle is first called.
Theme::Theme(std::string id, std::string title, std::string description, std::string manifest)
    : id_(std::move(id)), title_(std::move(title)), description_(std::move(description)), manifest_(std::move(manifest)) {}

// Parses the bytes and stores the manifest if the cell is still empty. Success means the bytes
// were valid, not that they are the ones in use, since an earlier manifest stays. Bad bytes leave
// the cell untouched, and the error names the manifest path.
std::expected<void, std::string> Theme::install(std::string_view bytes) const {
  auto manifest = read_manifest(bytes);
  if (!manifest) return std::unexpected(manifest_ + ": " + manifest.error());
  // The cell takes over this allocation only if the exchange finds null; otherwise it is deleted
  // at once. The release side of the exchange lets a thread that loads the pointer with acquire
  // see a fully built manifest.
  auto* fresh = new Manifest(std::move(*manifest));
  const Manifest* expected = nullptr;
  // The first manifest stored wins; a later one is dropped.
  if (!cell_->manifest.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
  return {};
}

// Loads the manifest on first use and returns the stored one afterwards. Threads that arrive
// together may each read the file, but all end up with the manifest that was stored first. A
// failure is reported but not remembered, so the next call reads the file again.
const Manifest* Theme::bundle() const {
  if (const Manifest* loaded = cell_->manifest.load(std::memory_order_acquire)) return loaded;
  const auto path = resources::asset_root() / manifest_;
  auto bytes = resources::detail::read_file(path);
  std::optional<std::string> failure;
  if (!bytes) {
    failure = bytes.error();
  } else if (auto installed = install(*bytes); !installed) {
    failure = installed.error();
  }
  if (failure) resources::detail::report("Could not load " + path.string() + ": " + *failure);
  // Loaded afresh because install may have dropped this thread's copy for another's. It is null
  // after a failure, unless some other thread succeeded meanwhile, so callers must check.
  return cell_->manifest.load(std::memory_order_acquire);
}

// Gives a copy of the value as the manifest has it, with references such as "var(--accent)" still
// in place; resolved is the expanding counterpart. The scan is linear, and the first entry with
// the key wins.
std::optional<PropValue> Theme::raw(std::string_view key) const {
  const Manifest* manifest = bundle();
  if (!manifest) return std::nullopt;
  for (const auto& [k, value] : manifest->values) {
    if (k == key) return value;
  }
  return std::nullopt;
}

// Looks only in the theme's own tokens, by a name without the leading dashes. The value may itself
// contain references, which the expansion follows in turn.
std::optional<PropValue> Theme::token(std::string_view name) const {
  const Manifest* manifest = bundle();
  if (!manifest) return std::nullopt;
  auto found = manifest->tokens.find(name);
  if (found == manifest->tokens.end()) return std::nullopt;
  return found->second;
}

const std::vector<Theme>& catalog() {
  // Stands in when the catalog gives null, so that a reference can still be returned and callers
  // simply see no themes.
  static const std::vector<Theme> empty;
  const auto* themes = theme_catalog().get();
  return themes ? *themes : empty;
}

// The pointer refers into the catalog's vector and is null for an unknown id.
const Theme* theme(std::string_view id) {
  for (const auto& t : catalog()) {
    if (t.id() == id) return &t;
  }
  return nullptr;
}

// Null covers three cases alike: no name set, a name that isn't text, and a name the catalog
// doesn't have.
const Theme* chosen(const props::Props& store) {
  auto name = store.get(props::Target::deck(), "theme.name");
  if (!name || !name->as_str()) return nullptr;
  return theme(*name->as_str());
}

// No name and an empty name both clear the setting. The name isn't checked against the catalog, so
// an unknown one is stored, and chosen then returns null for it.
bool choose(props::Props& store, std::optional<std::string_view> name) {
  return store
      .grouped([&](props::Props& p) {
        if (!name || name->empty()) return p.set(props::Target::deck(), "theme.name", std::nullopt);
        return p.set(props::Target::deck(), "theme.name", PropValue::text(std::string(*name)));
      })
      .first;
}

// For "var(--accent)" the name arrives as "accent", because the reference parser drops the dashes,
// and the deck property read is "theme.token.accent".
std::optional<PropValue> deck_token(const props::Props& store, std::string_view name) {
  return store.get(props::Target::deck(), "theme.token." + std::string(name));
}

// Uses this theme's tokens whether or not the deck has chosen it, and works without a store.
// Capturing by reference is fine because the lookup is used only while resolve runs.
std::optional<PropValue> Theme::expand_with(const props::Props* store, const PropValue& value) const {
  return expressions::resolve(value, [&](std::string_view name) -> std::optional<PropValue> {
    if (store) {
      if (auto own = deck_token(*store, name)) return own;
    }
    return token(name);
  });
}

std::optional<PropValue> expand(const props::Props& store, const PropValue& value) {
  const Theme* theme = nullptr;
  // Tells "not looked up yet" from "no theme chosen", since both leave the pointer null. The
  // catalog is searched at most once per call, and only when the deck lacks a token of its own; a
  // value without references never gets that far.
  bool looked = false;
  return expressions::resolve(value, [&](std::string_view name) -> std::optional<PropValue> {
    if (auto own = deck_token(store, name)) return own;
    if (!looked) {
      theme = chosen(store);
      looked = true;
    }
    return theme ? theme->token(name) : std::nullopt;
  });
}

}  // namespace tsr_model::themes
