/*
 * Keeps a table of font families and picks faces from it by name, generic keyword, weight and
 * slant. A FamilyId is an index into `families`, where entries are appended and never removed, so
 * an id stays good for the life of the collection. System fonts are only listed at construction;
 * their files are read when `find` is first asked for the family, and the generic and
 * per-character lookups go through `find` as well. Those lookups can therefore change the tables,
 * while the const methods see just what has been registered or loaded so far.
 */
#include "richtext/collection.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <unordered_map>

#include "common/read_file.hpp"
#include "face.hpp"

namespace richtext {

// Short input is padded with spaces and long input is cut at four characters, so "abc" gives 'a',
// 'b', 'c', ' '. Case is kept, and tags differing in case are different keys.
ScriptTag script_tag(std::string_view four_letters) {
  ScriptTag tag{' ', ' ', ' ', ' '};
  for (std::size_t i = 0; i < 4 && i < four_letters.size(); ++i) tag[i] = four_letters[i];
  return tag;
}

namespace {

std::string fold(std::string_view name) {
  std::string out(name);
  // The cast matters because tolower is undefined for negative values, which UTF-8 bytes can be in
  // a signed char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A face that fontconfig listed, loaded on first use.
struct SystemFace {
  std::string path;
  int index = 0;
};

struct Family {
  std::string name;
  std::vector<FontRef> faces;
};

// A missing file and an empty one are both nullopt. The bytes are shared and const so that all
// faces of the file can hold on to them.
std::optional<FontData> read_file(const std::string& path) {
  auto bytes = common::read_file(path);
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

// The CSS distance order for weights: which of two candidates is the better
// match for the wanted weight.
float weight_rank(float want, float have) {
  // Lower is better and zero is an exact match. The added 1000 and 2000 keep the tiers apart,
  // since loaded weights lie between 1 and 1000.
  if (have == want) return 0.0F;
  // For 450, a 500 face ranks 50, a 400 face 1050 and a 600 face 2150: up to 500 first, then
  // lighter, then heavier.
  if (want >= 400.0F && want <= 500.0F) {
    if (have > want && have <= 500.0F) return have - want;
    if (have < want) return 1000.0F + (want - have);
    return 2000.0F + (have - want);
  }
  // Light requests prefer lighter faces: for 300, a 200 face ranks 100 and a 400 face 1100.
  if (want < 400.0F) {
    if (have < want) return want - have;
    return 1000.0F + (have - want);
  }
  if (have > want) return have - want;
  return 1000.0F + (want - have);
}

}  // namespace

struct FontCollection::Impl {
  bool system = false;
  std::vector<Family> families;
  std::unordered_map<std::string, FamilyId> by_name;  // folded names
  std::array<std::vector<FamilyId>, kGenericCount> generics;
  bool system_generics_done = false;
  std::map<ScriptTag, std::vector<FamilyId>> fallbacks;
  // System faces by folded family name, and the families already loaded.
  std::unordered_map<std::string, std::vector<SystemFace>> system_faces;
  // Each listed system family as fontconfig first spelled it, by folded name.
  std::map<std::string, std::string> system_names;
  // Failed searches are stored too, as nullopt, so a character without a font is not looked up
  // again.
  std::unordered_map<char32_t, std::optional<FamilyId>> system_fallback_cache;
  // Loaded system files by path and index, so a file is read once.
  std::map<std::pair<std::string, int>, FontRef> system_loaded;

  // Finds or creates the entry for a name. The first spelling is kept for display, and later ones
  // that differ only in case get the same id. A new entry has no faces until the caller adds one.
  FamilyId family_for(std::string_view name) {
    const std::string key = fold(name);
    if (const auto it = by_name.find(key); it != by_name.end()) return it->second;
    const auto id = static_cast<FamilyId>(families.size());
    families.push_back({std::string(name), {}});
    by_name.emplace(key, id);
    return id;
  }

  void list_system_fonts() {
    // The process-wide configuration is loaded once and shared by every
    // collection; fontconfig guards it itself.
    static const bool ready = FcInit() == FcTrue;
    if (!ready) return;
    FcConfig* config = FcConfigGetCurrent();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
    // An empty pattern matches every font; the object set limits which properties come back.
    FcFontSet* set = FcFontList(config, pattern, objects);
    if (set != nullptr) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        FcChar8* family = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        // One font can carry several family names, and it is listed under each so that any of them
        // finds it. The strings belong to the set, so they are copied before it is destroyed.
        for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch;
             ++n) {
          const std::string spelled(reinterpret_cast<const char*>(family));
          system_faces[fold(spelled)].push_back({reinterpret_cast<const char*>(file), index});
          system_names.emplace(fold(spelled), spelled);
        }
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }

  // Loads the listed faces of a system family into the tables.
  std::optional<FamilyId> load_system_family(std::string_view name) {
    const auto it = system_faces.find(fold(name));
    if (it == system_faces.end()) return std::nullopt;
    // The listing is taken out before loading, so a family is tried once. If none of its files
    // yields a face, later calls return nullopt at the lookup above.
    const std::vector<SystemFace> listed = std::move(it->second);
    system_faces.erase(it);
    std::optional<FamilyId> id;
    for (const auto& sf : listed) {
      FontRef face;
      const auto key = std::make_pair(sf.path, sf.index);
      if (const auto loaded = system_loaded.find(key); loaded != system_loaded.end()) {
        face = loaded->second;
      } else {
        const auto data = read_file(sf.path);
        if (!data) continue;
        // Every face of the file is remembered, but just the one with the listed index joins this
        // family. When another family lists a second face of the same file, it is found in
        // `system_loaded` without reading again.
        for (auto& f : detail::load_faces(*data)) {
          FontRef ref(std::move(f));
          system_loaded.emplace(std::make_pair(sf.path, static_cast<int>(ref.index())), ref);
          if (static_cast<int>(ref.index()) == sf.index) face = ref;
        }
        if (!face) continue;
      }
      // The face is filed under the requested name, not the one read from the file, because
      // fontconfig may list it under several.
      const FamilyId fid = family_for(name);
      families[fid].faces.push_back(face);
      id = fid;
    }
    return id;
  }

  // Families that already have faces win, so a registered family hides an unloaded system family
  // of the same name instead of merging with it.
  std::optional<FamilyId> find(std::string_view name) {
    if (const auto it = by_name.find(fold(name)); it != by_name.end()) {
      if (!families[it->second].faces.empty()) return it->second;
    }
    if (system) return load_system_family(name);
    return std::nullopt;
  }

  // Registered fonts decide the generic families they were set for; the
  // system's choice fills in the rest the first time generics are asked for.
  void fill_system_generics() {
    if (!system || system_generics_done) return;
    // Set before the loop, so the system's choices are made at most once, even for generics that
    // end up empty.
    system_generics_done = true;
    FcConfig* config = FcConfigGetCurrent();
    for (int g = 0; g < kGenericCount; ++g) {
      if (!generics[static_cast<std::size_t>(g)].empty()) continue;
      const std::string name(generic_name(static_cast<Generic>(g)));
      FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
      if (pattern == nullptr) continue;
      // Both substitutions must come before FcFontMatch: they apply the configured aliases, which
      // turn a generic name into real families, and fill in defaults.
      FcConfigSubstitute(config, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(config, pattern, &result);
      FcChar8* family = nullptr;
      if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
        if (const auto id = find(reinterpret_cast<const char*>(family)))
          generics[static_cast<std::size_t>(g)].push_back(*id);
      }
      // `family` points into `match`, so the match is released only after `find` has used it.
      if (match != nullptr) FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    }
  }
};

FontCollection::FontCollection(SystemFonts system) : impl_(std::make_unique<Impl>()) {
  impl_->system = system == SystemFonts::Enabled;
  if (impl_->system) impl_->list_system_fonts();
}
// The tables are copied, so ids handed out earlier mean the same family in both collections, while
// later registrations stay separate.
FontCollection::FontCollection(const FontCollection& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}
FontCollection& FontCollection::operator=(const FontCollection& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
// Defaulted here because unique_ptr needs the complete Impl to destroy it. A moved-from collection
// has no Impl and may only be assigned to or destroyed.
FontCollection::FontCollection(FontCollection&&) noexcept = default;
FontCollection& FontCollection::operator=(FontCollection&&) noexcept = default;
FontCollection::~FontCollection() = default;

// Families with faces come first in id order, then the listed system names in order of their
// folded spelling. `seen` drops system names that are already loaded or registered.
std::vector<std::string> FontCollection::family_names() const {
  std::vector<std::string> out;
  std::unordered_map<std::string, bool> seen;
  for (const Family& f : impl_->families)
    if (!f.faces.empty() && seen.emplace(fold(f.name), true).second) out.push_back(f.name);
  for (const auto& [key, name] : impl_->system_names)
    if (seen.emplace(key, true).second) out.push_back(name);
  return out;
}

std::vector<Registered> FontCollection::register_fonts(FontData data,
                                                       std::optional<std::string_view> family) {
  std::vector<Registered> out;
  for (auto& face : detail::load_faces(data, family)) {
    FontRef ref(std::move(face));
    const FamilyId id = impl_->family_for(ref.family());
    impl_->families[id].faces.push_back(ref);
    auto it =
        std::find_if(out.begin(), out.end(), [&](const Registered& r) { return r.family == id; });
    if (it == out.end()) {
      out.push_back({id, {}});
      // push_back may move the storage, so the iterator is taken again.
      it = std::prev(out.end());
    }
    it->faces.push_back(ref);
  }
  return out;
}

std::optional<std::string> FontCollection::family_name(FamilyId id) const {
  if (id >= impl_->families.size()) return std::nullopt;
  return impl_->families[id].name;
}

std::optional<FamilyId> FontCollection::family_by_name(std::string_view name) {
  return impl_->find(name);
}

std::vector<FontRef> FontCollection::family_faces(FamilyId id) const {
  if (id >= impl_->families.size()) return {};
  return impl_->families[id].faces;
}

std::vector<FamilyId> FontCollection::generic_families(Generic g) {
  impl_->fill_system_generics();
  return impl_->generics[static_cast<std::size_t>(g)];
}

// An empty list set before generics are first asked for leaves the choice to the system; set
// afterwards, it stays empty.
void FontCollection::set_generic_families(Generic g, std::vector<FamilyId> families) {
  impl_->generics[static_cast<std::size_t>(g)] = std::move(families);
}

// Appending before the first query also keeps the system's choice out, since only empty lists are
// filled.
void FontCollection::append_generic_families(Generic g, std::span<const FamilyId> families) {
  auto& list = impl_->generics[static_cast<std::size_t>(g)];
  list.insert(list.end(), families.begin(), families.end());
}

std::vector<FamilyId> FontCollection::fallback_families(ScriptTag script) const {
  const auto it = impl_->fallbacks.find(script);
  return it == impl_->fallbacks.end() ? std::vector<FamilyId>{} : it->second;
}

void FontCollection::append_fallback_families(ScriptTag script,
                                              std::span<const FamilyId> families) {
  auto& list = impl_->fallbacks[script];
  list.insert(list.end(), families.begin(), families.end());
}

std::optional<FontRef> FontCollection::match(FamilyId id, float weight, bool italic) const {
  if (id >= impl_->families.size()) return std::nullopt;
  const auto& faces = impl_->families[id].faces;
  const FontRef* best = nullptr;
  float best_rank = 0.0F;
  for (const auto& face : faces) {
    // The slant penalty outweighs weight: for italic 700, an italic 400 face ranks 1300 and an
    // upright 700 face 10000, so the italic wins. On a tie the face added first stays.
    const float rank =
        (face.italic() == italic ? 0.0F : 10000.0F) + weight_rank(weight, face.weight());
    if (best == nullptr || rank < best_rank) {
      best = &face;
      best_rank = rank;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::vector<FontRef> FontCollection::matches(FamilyId id, float weight, bool italic) const {
  std::vector<FontRef> out;
  const auto best = match(id, weight, italic);
  if (!best) return out;
  // Must be the same formula as in `match`, because the ranks are compared for exact equality.
  // Faces that tie share weight and slant, and come back in the order they were added.
  const float best_rank = (best->italic() == italic ? 0.0F : 10000.0F) + weight_rank(weight, best->weight());
  for (const auto& face : impl_->families[id].faces) {
    const float rank = (face.italic() == italic ? 0.0F : 10000.0F) + weight_rank(weight, face.weight());
    if (rank == best_rank) out.push_back(face);
  }
  return out;
}

std::optional<FamilyId> FontCollection::system_fallback(char32_t c) {
  if (!impl_->system) return std::nullopt;
  if (const auto it = impl_->system_fallback_cache.find(c);
      it != impl_->system_fallback_cache.end())
    return it->second;
  std::optional<FamilyId> found;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcCharSet* have = nullptr;
  FcChar8* family = nullptr;
  // FcFontMatch returns the closest font even if it lacks the character, so the charset is checked
  // before the family is accepted.
  if (match != nullptr && FcPatternGetCharSet(match, FC_CHARSET, 0, &have) == FcResultMatch &&
      FcCharSetHasChar(have, c) &&
      FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    found = impl_->find(reinterpret_cast<const char*>(family));
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcCharSetDestroy(chars);
  FcPatternDestroy(pattern);
  impl_->system_fallback_cache.emplace(c, found);
  return found;
}

// Answers by doing the real lookup, so asking may load the system family it names.
bool FontCollection::resolves(const FamilyEntry& entry) {
  if (const auto* name = std::get_if<std::string>(&entry)) return impl_->find(*name).has_value();
  return !generic_families(std::get<Generic>(entry)).empty();
}

}  // namespace richtext
