// The engine: the bridge between the editor session and the render deck.
// It holds what turning a session into render slides needs and may reuse
// from frame to frame: the font system (locked for the whole of one
// conversion), the picture tables of each editor session, the SVG sources
// kept for drawing them again larger, the converted current slide with the
// key it came from, the issue lists and the reduce-motion setting.
//
// Several documents share one engine: the picture table of the session in
// front is current, the others are parked and restored without decoding
// again; a session whose document closed is forgotten a frame later. The
// same path has a different asset id in each session, so pictures of
// several sessions can sit in the slide image list side by side.
//
// Pictures are read under the confinement of `tessarine::pictures`: the
// asset root, the document's folder and its "assets" folder, never above
// them, nothing above 256 MiB, and decoding refuses more than 8192 px a
// side or 64,000,000 px.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/ids.hpp"
#include "deck_runtime/assets.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_document_session/session.hpp"
#include "tessarine/engine/theme_loader.hpp"
#include "tessarine/pictures.hpp"

namespace tsr_blocks {
class Block;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::engine {

struct WindowPictures;

// The slide image list: decoded pictures by asset id, which the compositor
// uploads.
using SlideImages = deck_runtime::assets::ResolvedSlideImages;

// What the current slide was converted from; converted again exactly when
// one word changes.
struct ConversionKey {
  std::uint64_t slide = 0;
  std::uint64_t slide_index = 0;
  std::uint64_t props_revision = 0;
  std::uint64_t blocks_revision = 0;
  std::uint64_t preview_version = 0;
  std::uint64_t session = 0;
  std::uint64_t asset_revision = 0;
  friend bool operator==(const ConversionKey&, const ConversionKey&) = default;
};

// An SVG picture's source, kept to draw it again at a larger scale.
struct SvgPicture {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  float width = 0;
  float height = 0;
  // The raster scale of the pixels in the slide image list; only grows.
  float scale = 1;
};

using ImageTable = std::unordered_map<std::string, std::optional<tsr_deck::ImageInfo>>;
using PosterTable = std::map<deck_model::AssetId, tsr_deck::ImageInfo>;

// The picture tables of a session that is not in front.
struct ParkedImages {
  ImageTable images;
  std::optional<std::string> image_theme;
  PosterTable asset_images;
};

// A decoded picture: 8-bit RGBA, rows top to bottom, tightly packed.
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The font system, locked while the guard lives.
struct FontsGuard {
  std::unique_lock<std::mutex> lock;
  deck_text::Fonts& fonts;
};

// What the script runtime knows about a deck: the theme's name, the slide
// titles, the loaded pictures by path (and by file name where that name
// is unambiguous), the number of slides and the slide size.
struct DeckFacts {
  std::string theme;
  std::vector<std::string> titles;
  std::shared_ptr<const std::map<std::string, tsr_deck::ImageInfo>> pictures;
  std::size_t slides = 0;
  std::pair<std::uint32_t, std::uint32_t> size{1920, 1080};
};

class Engine {
 public:
  static constexpr const char* ecs_type_name = "tessarine::engine::Engine";
  Engine();
  ~Engine();
  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;

  FontsGuard fonts();

  // The converter's picture lookup: the table's picture, else the poster of
  // the video of that name, else none.
  std::optional<tsr_deck::ImageInfo> picture(std::string_view path) const;

  // The slide with this engine's pictures, fonts and setting; `preview`
  // converts it for the editor's live preview.
  tsr_deck::ConvertedSlide convert_slide(const tsr_model::deck::Slide& slide,
                                         std::span<const tsr_blocks::Block> blocks,
                                         const tsr_model::props::Props& props, bool preview);
  // The whole deck; its asset table is `asset_table`. `flat` asks for the
  // deck without Make 3D and text extrusion. With `cache_key` (the session
  // of a document's own property store), slides unchanged since the last
  // conversion with that key and flags are copied, not converted again.
  tsr_deck::Converted convert_deck_as(const tsr_model::deck::Deck& deck,
                                      std::span<const tsr_blocks::Block> blocks,
                                      const tsr_model::props::Props& props, bool editing,
                                      bool reduce_motion, bool flat,
                                      std::optional<std::uint64_t> cache_key = std::nullopt);

  // The deck's whole-frame effects with this engine's pictures.
  std::vector<deck_model::EffectInstance> final_effects(const tsr_model::props::Props& props) const;

  bool reduce_motion() const { return reduce_motion_; }
  // A new value forgets `converted`, so the current slide converts again.
  void set_reduce_motion(bool value);

  // Pictures. With window pictures on (`use_window_pictures`), a raster
  // picture from a file or the document's media is entered by its header
  // and decoded only when shown (`show_pictures`); `Pixels::Now` decodes
  // those of the whole document at once, for renders of every slide.
  enum class Pixels { Shown, Now };
  void load_images(state::Studio& studio, std::span<const tsr_blocks::Block> blocks, SlideImages& list,
                   Pixels pixels = Pixels::Shown);
  // Puts the pictures of the window under `budget` bytes of decoded pixels.
  void use_window_pictures(std::uint64_t budget);
  // The window's pictures: hands finished decodes to the list, lets go of
  // the least recently shown ones beyond the budget and starts decoding
  // what `slides` draw (most wanted first; the pictures of the first
  // `must` slides are held even beyond the budget). True when the list
  // changed.
  bool show_pictures(std::span<const deck_model::Slide* const> slides, std::size_t must, SlideImages& list);
  // The render world uploaded these pixels: the window pictures among them
  // (those the table can decode again) keep their entries in the list
  // without pixels, so a shown picture costs its texture alone. True when
  // the list changed.
  bool release_uploaded(
      std::span<const std::pair<deck_model::AssetId, std::weak_ptr<const std::vector<std::uint8_t>>>> uploaded,
      SlideImages& list);
  // The pictures of a whole-deck render, for the render's own thread: the
  // window's pictures (shown or not) as jobs that decode them there, and
  // the list's other pictures that hold pixels. Nothing is decoded here.
  struct DeckPictures {
    std::vector<deck_comp::ImageData> held;
    std::vector<pictures::DecodeJob> jobs;
  };
  DeckPictures deck_pictures(const SlideImages& list) const;
  // The window pictures these slides draw, decoded now on this thread, for
  // a render of those slides alone.
  void decode_now(std::span<const deck_model::Slide> slides, SlideImages& list);
  // The slide as a live thumbnail draws it: with window pictures on, large
  // pictures show their reduced copies (`PictureTable::for_thumbnail`).
  deck_model::Slide thumbnail_slide(const deck_model::Slide& slide);
  // Window pictures being decoded.
  std::size_t pictures_decoding() const;
  // The window's picture table; none while window pictures are off.
  const pictures::PictureTable* window_pictures() const;
  void store_image(const std::string& path, std::optional<deck_comp::ImageData> image, SlideImages& list);
  void restore_images(std::optional<tsr_document_session::SessionId> session);
  deck_model::AssetId image_id(std::string_view path) const;
  std::optional<tsr_document_session::SessionId> image_session() const { return image_session_; }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(deck_model::AssetId asset) const;
  std::optional<deck_model::AssetId> picker_image_asset(std::string_view path) const;
  // Pictures by path (a prefix first), failed ones left out; then the
  // videos in list order.
  std::vector<deck_model::Asset> asset_table() const;
  // Forgets the parked tables of sessions not in `open` and their pictures
  // in the slide image list. The first half (which sessions) is
  // `closed_sessions`, so a system can defer the second.
  std::vector<tsr_document_session::SessionId> closed_sessions(
      std::span<const tsr_document_session::SessionId> open) const;
  void forget_sessions(std::span<const tsr_document_session::SessionId> closed, SlideImages& list);

  // Draws SVG pictures the slides show larger than their pixels again from
  // their sources; never smaller.
  void sharpen_svgs(std::span<const deck_model::Slide> slides, SlideImages& list, bool& changed);

  // Whole-deck renders, each loading the pictures it needs first and
  // converting at keyframe time zero. The export gives every slide the
  // final effects of its own keyframed values at time zero, else the
  // deck's.
  tsr_deck::Converted export_deck(state::Studio& studio, std::span<const tsr_blocks::Block> blocks,
                                  SlideImages& list, bool flat);
  // The first slide, still, with the deck's final effects; none without
  // slides.
  std::optional<deck_model::Slide> cover_slide(state::Studio& studio, std::span<const tsr_blocks::Block> blocks,
                                               SlideImages& list);
  std::vector<deck_model::Slide> history_slides(state::Studio& studio, std::span<const tsr_blocks::Block> blocks,
                                                SlideImages& list);
  // A sample slide dressed in the chosen theme; pictures not loaded yet
  // come from the theme's artwork or resources only.
  deck_model::Slide theme_sample(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                                 const tsr_model::props::Props& props, SlideImages& list);
  DeckFacts script_deck_info(const state::Studio& studio, std::span<const tsr_blocks::Block> blocks,
                             const tsr_model::deck::Deck& deck) const;

  // Theme files.
  theme_loader::ThemeAssets& theme_assets() { return theme_assets_; }
  const theme_loader::ThemeAssets& theme_assets() const { return theme_assets_; }
  // One frame of the theme loader: drops a pending presentation of another
  // document version, prepares the wanted files, installs finished reads,
  // sets "Could not load {}: {}" on the session for a wanted file that
  // failed and raises the revisions. The outcome's `start` is a pending
  // presentation that may start now.
  theme_loader::SyncOutcome sync_theme(state::Studio& studio, std::span<const tsr_blocks::Block> blocks,
                                       bool with_scene, ui::UiFonts* ui_fonts,
                                       deck_runtime::fonts::DeckFonts* deck_fonts);
  // Nothing loading, nothing failed (the fallback fonts never count).
  bool theme_ready() const;
  // True when the presentation must wait for theme files: the request is
  // kept and started (or dropped) by the theme loader.
  bool defer_presentation(state::Studio& studio, std::span<const tsr_blocks::Block> blocks,
                          tsr_app_commands::command::Command request);

  // Issues: the deck's warnings without the given slide's, then that
  // slide's and the other lists, de-duplicated, stably by slide.
  std::vector<tsr_deck::Warning> issues(std::optional<std::uint64_t> current_slide) const;
  std::size_t issue_count(std::optional<std::uint64_t> current_slide) const {
    return issues(current_slide).size();
  }

  bool has_animated_background() const { return current_slide && current_slide->first.has_procedural(); }
  std::optional<tsr_document_session::SessionId> converted_session() const;
  // The element map of the slide shown: that of the session's current
  // slide even while it waits to be converted again; none after a switch
  // of session or slide until converted.
  const tsr_deck::SlideMap* displayed_map(const state::Studio& studio) const;
  // The element map only while the conversion matches the session's state
  // in every word of its key.
  const tsr_deck::SlideMap* fresh_map(const state::Studio& studio) const;
  std::uint64_t scene_asset_revision() const { return scene_asset_revision_; }

  // Public state the conversion and preview systems keep.
  std::uint64_t scene_asset_revision_ = 0;
  std::optional<ConversionKey> converted;
  std::optional<std::pair<deck_model::Slide, tsr_deck::SlideMap>> current_slide;
  // The last posed preview frame and the document slide it shows.
  std::optional<std::pair<std::uint64_t, deck_model::Slide>> last_frame;
  // A preview transition's other slide: the one it leaves (while no next
  // slide is previewed), or the next slide posed at its start, by index.
  std::optional<deck_model::Slide> outgoing_slide;
  std::optional<std::pair<std::size_t, deck_model::Slide>> incoming_slide;
  // While a transition into the current slide runs: that slide as last
  // posed, and its document slide id. A move before the transition ends
  // starts the next one from it, not from the slide the first one left.
  std::optional<std::pair<std::uint64_t, deck_model::Slide>> arriving_slide;
  std::vector<tsr_deck::Warning> slide_issues;
  std::vector<tsr_deck::Warning> deck_issues;
  std::vector<tsr_deck::SlideMap> deck_maps;
  std::vector<deck_model::Slide> deck_slides;
  std::vector<tsr_deck::Warning> source_issues;
  std::vector<tsr_deck::Warning> presentation_script_issues;
  std::vector<tsr_deck::Warning> script_issues;
  std::vector<std::string> videos;
  std::uint64_t asset_revision = 0;
  std::uint64_t deck_revision = 0;

  const ImageTable& images() const { return images_; }
  ImageTable& images() { return images_; }
  const PosterTable& asset_images() const { return asset_images_; }
  const std::optional<std::string>& image_theme() const { return image_theme_; }
  const std::map<deck_model::AssetId, SvgPicture>& svg_pictures() const { return svg_pictures_; }
  // Pictures decoded by `load_images` since the engine was made.
  std::uint64_t decoded_count() const { return decoded_; }

 private:
  tsr_deck::layout::ConvertContext context(bool editing, bool reduce_motion, deck_text::Fonts& fonts);
  // A window picture's decode: true when its pixels go into the list; a
  // failed one becomes an entry without a picture.
  bool accept_picture(deck_model::AssetId asset, const std::expected<deck_comp::ImageData, std::string>& result);
  bool deliver_pictures(SlideImages& list);
  // Decodes these window pictures on this thread and puts their pixels in
  // the list, held like shown ones (most wanted first, all held together).
  void decode_wanted(const std::vector<deck_model::AssetId>& wanted, SlideImages& list);
  // A window picture that no longer decodes: missing from now on.
  void lose_picture(deck_model::AssetId asset);

  // Kept conversions of a document's slides, one per editing flag: the
  // editor's and the presentation's conversions alternate.
  std::array<std::unique_ptr<tsr_deck::SlideCache>, 2> deck_caches_;
  std::unique_ptr<std::mutex> fonts_mutex_;
  std::unique_ptr<deck_text::Fonts> fonts_;
  theme_loader::ThemeAssets theme_assets_;
  std::optional<tsr_document_session::SessionId> image_session_;
  ImageTable images_;
  std::optional<std::string> image_theme_;
  PosterTable asset_images_;
  std::map<tsr_document_session::SessionId, ParkedImages> session_images_;
  std::map<deck_model::AssetId, SvgPicture> svg_pictures_;
  bool reduce_motion_ = false;
  std::uint64_t decoded_ = 0;
  std::unique_ptr<WindowPictures> window_;
};

// Every picture path the document names, in source order, duplicates
// kept: embedded pictures, the theme's surface maps, surface-map
// properties, slide backgrounds, decoration pictures, effect pictures
// (sorted, once each), then video posters by video name. "" and "none" are
// dropped.
std::vector<std::string> image_paths(const state::Studio& studio, std::span<const tsr_blocks::Block> blocks);

// `image_file` as a function that reads the bytes again later, on any
// thread: it holds the document's media bytes or the folders to look in.
pictures::Fetch image_fetch(const state::Studio& studio, std::string_view path);

// The bytes behind a picture path: the document's media (and nothing else
// when it is one), a theme resource picture, the asset root, then the
// document's folder and its "assets" folder.
std::optional<std::vector<std::uint8_t>> image_file(const state::Studio& studio, std::string_view path);
// Radiance HDR (by the name's ".hdr" or its first bytes) as half-float
// pixels, anything else through `decode_image` as sRGB.
std::optional<deck_comp::ImageData> surface_image(deck_model::AssetId asset, std::string_view name,
                                                  std::span<const std::uint8_t> bytes);
// ".svg" rasterised at its own size (at most 4096 px a side), ".cube" as a
// lookup picture, anything else through the codecs; none when it fails.
std::optional<Decoded> decode_image(std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace tessarine::engine
