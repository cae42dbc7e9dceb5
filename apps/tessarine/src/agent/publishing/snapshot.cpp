// The audience-only copy of a deck that the cloud viewer plays, and the
// media bytes it needs, prepared (hashed, sized, opened) off the main
// thread.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "../../sha256.hpp"
#include "tessarine/agent/publishing.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/media.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_model/scripts.hpp"

namespace tessarine::agent::publishing {

namespace {

using deck_model::AssetId;
using deck_model::Layer;
using deck_model::LayerKind;

// Turns an exported deck into a Job: a manifest of posed slides for the audience, and an upload
// for each media asset they refer to. snapshot() refuses decks that cannot be shared and hands the
// export to from_export(), which makes one slide and cue per build step, strips hidden layers and
// then finds the source of each asset. Those sources are light Bytes values, so little media is
// read here. Bytes::prepare() does the slow part later, reading and hashing, and returns a
// Transfer whose body is ready to be sent from its start.
std::string errno_text(int code) { return std::system_category().message(code); }

std::string lower(std::string_view text) {
  std::string out(text);
  // Just ASCII letters change, so the result does not depend on the locale.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string replace_braces(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  // Fills the first "{}" and no other; a pattern without one comes back unchanged.
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Hashes and measures the file in one pass, then hands over the same open FILE, so the upload
// reads the file that was hashed even if the path is later replaced. keep is an owner to hold on
// to for as long as the body lives.
std::expected<Transfer, std::string> prepare_file(const std::filesystem::path& path, std::shared_ptr<const void> keep) {
  std::FILE* raw = std::fopen(path.c_str(), "rbe");
  if (!raw) return std::unexpected(errno_text(errno));
  // Owned at once, so the early returns below close the file too.
  std::shared_ptr<std::FILE> file(raw, [](std::FILE* f) { std::fclose(f); });
  tessarine::Sha256 digest;
  std::vector<char> buffer(std::size_t{1} << 16);
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    digest.update(buffer.data(), got);
    total += got;
    // A short read means the end or an error. A file of 150000 bytes reads as 65536, 65536 and
    // 18928; one of exactly 65536 needs a second read of 0 to stop.
    if (got < buffer.size()) {
      if (std::ferror(file.get())) return std::unexpected(errno_text(errno ? errno : EIO));
      break;
    }
  }
  // The hashing left the position at the end, and the upload reads from the current position;
  // without the rewind it would send nothing.
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return std::unexpected(errno_text(errno));
  Transfer out;
  out.digest = digest.hex();
  out.size = total;
  out.body.file = std::move(file);
  // Keeps a temporary file's owner alive until the upload is done with it.
  out.body.keep = std::move(keep);
  return out;
}

bool regular_file(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The bytes of a video: a waiting input, the stored asset, else its file.
std::expected<Bytes, std::string> video_bytes(const state::Studio& studio, const std::string& source) {
  // An input still waiting comes first, since it is newer than what the document on disk holds.
  if (auto input = studio.media.pending_asset(source)) {
    auto& held = input->source.value;
    if (auto* bytes = std::get_if<storage::Source::Bytes>(&held)) return Bytes{Bytes::Memory{bytes->bytes}};
    if (auto* file = std::get_if<storage::Source::File>(&held)) return Bytes{Bytes::File{file->path}};
    return Bytes{Bytes::Temporary{std::get<storage::Source::Temporary>(held).file}};
  }
  // A stored asset can be named just when the document has both a path and an id; otherwise the
  // search falls through to the video's own file.
  if (studio.media.path && studio.media.document_id) {
    if (const auto stored = studio.media.stored.find(source); stored != studio.media.stored.end())
      return Bytes{Bytes::InDocument{*studio.media.path, stored->second}};
  }
  const std::string location = engine::video_location(source);
  if (regular_file(location)) return Bytes{Bytes::File{location}};
  return std::unexpected(replace_braces("Embed or relink the video {} before publishing.", source));
}

// The deck's asset table is tried before the file, and both end as shared memory. A video, by
// contrast, may stay on disk until prepare().
std::expected<Bytes, std::string> picture_bytes(const state::Studio& studio, const std::string& source) {
  if (auto stored = studio->assets.get(source)) return Bytes{Bytes::Memory{std::move(stored)}};
  if (auto loaded = engine::image_file(studio, source))
    return Bytes{Bytes::Memory{std::make_shared<const std::vector<std::uint8_t>>(std::move(*loaded))}};
  return std::unexpected(replace_braces("Missing picture {}", source));
}

}  // namespace

// Lowercase or not, the hex form is whatever Sha256::hex() gives, and publication_key() uses this
// same function for keyring keys, so a change here would lose track of existing records as well as
// tokens.
std::string view_digest(std::string_view token) {
  tessarine::Sha256 digest;
  digest.update(token.data(), token.size());
  return digest.hex();
}

// "Sky.HDR" gives "hdr"; "photo.png" and a name without a dot both give "image".
std::string picture_kind(std::string_view filename) {
  const auto dot = filename.rfind('.');
  const std::string ext = dot == std::string_view::npos ? std::string() : lower(filename.substr(dot + 1));
  if (ext == "cube" || ext == "svg" || ext == "hdr") return ext;
  return "image";
}

// Works in place and goes down into groups. A hidden layer is dropped with its whole content, and
// names are cleared so that the author's labels are not published. A group whose layers are all
// dropped stays as an empty group.
void audience_layers(std::vector<Layer>& layers) {
  std::vector<Layer> kept;
  kept.reserve(layers.size());
  for (Layer& layer : layers) {
    if (!layer.visible) continue;
    layer.name.clear();
    if (auto* group = std::get_if<LayerKind::Group>(&layer.kind.value)) {
      audience_layers(group->layers);
    } else if (auto* source = std::get_if<LayerKind::Source>(&layer.kind.value)) {
      if (auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value); video && video->poster_only) {
        if (!video->poster) continue;
        // The poster is copied into the new Image before the assignment destroys the alternative
        // that video points into. After this line video must not be used.
        layer.kind.value = LayerKind::Image{*video->poster};
      }
    }
    kept.push_back(std::move(layer));
  }
  layers = std::move(kept);
}

// Enabled scripts block publication, while disabled ones do not. Both checks come before the
// export, so a refusal costs no rendering work.
std::expected<Job, std::string> snapshot(state::Studio& studio, const tsr_blocks::Editor& editor,
                                         engine::Engine& engine, deck_runtime::assets::ResolvedSlideImages& images) {
  const auto scripts = tsr_model::scripts::all_attached(studio->props);
  if (std::ranges::any_of(scripts, &tsr_model::scripts::Script::enabled)) return std::unexpected(std::string(kScripts));
  if (auto blocked = keyframes::sharing_blocked(studio)) return std::unexpected(std::move(*blocked));

  const auto& blocks = editor.blocks();
  return from_export(engine.export_deck(studio, std::span(blocks.data(), blocks.size()), images, false), studio);
}

// Replaces each cue with a run of finished poses, one per build step plus the opening one. It then
// drops the cameras left without a cue and collects uploads for the assets that the result refers
// to. The manifest's own asset list is left for share() to fill once the digests are known.
std::expected<Job, std::string> from_export(tsr_deck::Converted converted, const state::Studio& studio) {
  deck_model::Deck& deck = converted.deck;
  const std::vector<deck_model::Cue> cues = std::move(deck.cues);
  const std::vector<deck_model::Slide> exported = std::move(deck.slides);
  // A moved-from vector has no promised content, so both are cleared before the loop refills them.
  deck.cues.clear();
  deck.slides.clear();
  const auto& session_slides = studio->deck.slides;
  constexpr float kDone = std::numeric_limits<float>::infinity();
  for (const auto& cue : cues) {
    const auto found = std::ranges::find(exported, cue.slide, &deck_model::Slide::id);
    // The map says which authored slide it came from (skipped slides have
    // maps but no exported slide).
    const auto map = std::ranges::find(converted.maps, cue.slide, &tsr_deck::SlideMap::render_slide);
    if (found == exported.end() || map == converted.maps.end()) return std::unexpected(std::string(kMissingCue));
    // The position of the map doubles as the slide position in warnings and as the index into the
    // session's slides, so the three must keep the same order.
    const auto index = static_cast<std::size_t>(map - converted.maps.begin());
    for (const auto& warning : converted.warnings)
      if (warning.slide_position == index && warning.message.find("not in the asset table") != std::string::npos)
        return std::unexpected(warning.display());
    std::vector<tsr_model::anim::Step> steps;
    if (index < session_slides.size()) steps = tsr_deck::steps(studio->props, session_slides[index]);
    // Runs through steps.size() inclusive: a slide with 2 steps gives j = 0, 1 and 2, hence 3
    // slides and 3 cues. Without steps it gives one.
    for (std::uint32_t j = 0; j <= steps.size(); ++j) {
      const auto state = tsr_deck::pose::BuildState::at(steps, j, kDone);
      deck_model::Slide posed = tsr_deck::pose::pose_builds(*found, *map, state, true);
      audience_layers(posed.layers);
      deck_model::Cue copy = cue;
      // The first pose keeps the authored ids, trigger and transition. The later ones need ids of
      // their own, and a click cuts to them at once, so that they play as builds of one slide.
      if (j > 0) {
        posed.id = deck_model::SlideId::new_();
        copy.id = deck_model::CueId::new_();
        copy.slide = posed.id;
        copy.trigger = deck_model::CueTrigger::click();
        copy.transition = deck_model::Transition::default_();
        copy.transition.kind = deck_model::TransitionKind::Cut;
        copy.transition.duration = 0.0F;
      }
      deck.slides.push_back(std::move(posed));
      deck.cues.push_back(std::move(copy));
    }
  }
  if (deck.cues.empty()) return std::unexpected(std::string(kNoSlides));
  // Done after the cues are final, because a camera is kept for being named by one of them.
  std::erase_if(deck.cameras, [&](const deck_model::CameraSpec& camera) {
    return std::ranges::none_of(deck.cues, [&](const deck_model::Cue& cue) { return cue.camera == camera.id; });
  });

  // Asked after hidden layers and unused cameras are gone, so media that just they needed does not
  // have to be found or uploaded.
  auto referenced = publication::playback_assets(deck);
  if (!referenced) return std::unexpected(std::move(referenced.error()));

  std::map<AssetId, std::pair<deck_model::AssetKind, std::string>> table;
  for (auto& asset : deck.assets) table[asset.id] = {asset.kind, std::move(asset.path)};
  // The paths now live in the table alone; clearing the list keeps local file names out of the
  // manifest.
  deck.assets.clear();
  for (const auto& video : tsr_deck::media::videos(session_slides, studio->props))
    table[tsr_deck::media::video_asset(video)] = {deck_model::AssetKind::Video, video};

  Job job;
  for (const AssetId& id : *referenced) {
    const auto entry = table.find(id);
    if (entry == table.end()) return std::unexpected(std::string(kMissingMedia));
    auto [kind, source] = std::move(entry->second);
    // An entry can be taken once, since its source has been moved out. The ids in referenced must
    // therefore be distinct.
    table.erase(entry);
    const std::string name = studio.media.name(source);
    Upload upload{id, {}, std::string(storage::media_type(name)), {}};
    auto bytes = kind == deck_model::AssetKind::Video ? video_bytes(studio, source) : picture_bytes(studio, source);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    upload.kind = kind == deck_model::AssetKind::Video ? "video" : picture_kind(name);
    upload.bytes = std::move(*bytes);
    job.uploads.push_back(std::move(upload));
  }
  job.manifest.version = 1;
  job.manifest.deck = std::move(deck);
  return job;
}

// Blocks on hashing and file access, so share() calls it on the pool. It takes its Bytes by value
// and moves their owners into the Transfer, which keeps the buffer or temporary file alive for the
// upload.
std::expected<Transfer, std::string> Bytes::prepare(Bytes bytes) {
  if (auto* memory = std::get_if<Memory>(&bytes.value)) {
    Transfer out;
    tessarine::Sha256 digest;
    const std::size_t size = memory->bytes ? memory->bytes->size() : 0;
    // Empty or absent memory still succeeds, with size 0 and the digest of no bytes.
    if (size > 0) digest.update(memory->bytes->data(), size);
    out.digest = digest.hex();
    out.size = size;
    out.body.bytes = std::move(memory->bytes);
    return out;
  }
  if (auto* file = std::get_if<File>(&bytes.value)) return prepare_file(file->path, nullptr);
  if (auto* temporary = std::get_if<Temporary>(&bytes.value)) {
    // Copied before the owner is moved into the next call, as the path has to be read while
    // temporary->file still points to the file.
    const auto path = temporary->file->path();
    return prepare_file(path, std::move(temporary->file));
  }
  auto& stored = std::get<InDocument>(bytes.value);
  // An asset inside the document is first staged as a file of its own; the staged file is then
  // hashed and kept like a temporary one.
  auto staged = storage::native::stage(stored.document, stored.asset);
  if (!staged) return std::unexpected(std::move(staged.error()));
  const auto path = (*staged)->path();
  return prepare_file(path, std::move(*staged));
}

}  // namespace tessarine::agent::publishing
