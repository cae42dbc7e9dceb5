/*
 * Lets a clipboard paste store pictures in a studio, picking the storing function by the assets
 * table it is handed.
 */
#include "tessarine/document/paste_assets.hpp"

#include "tessarine/document/images.hpp"
#include "tessarine/state.hpp"

namespace tessarine::document {

// The result keeps a pointer and a reference into `studio`, so it must not outlive it.
editor::clipboard::PasteAssets paste_assets(state::Studio& studio) {
  return editor::clipboard::PasteAssets{
      &studio->assets,
      [&studio](tsr_model::file::Assets& assets, std::string_view name,
                std::span<const std::uint8_t> bytes) -> std::expected<std::string, std::string> {
        // The clipboard hands over the studio's own table.
        auto stored = &assets == &studio->assets ? store_image(studio, name, bytes)
                                                 : store_image_bytes(assets, name, bytes);
        if (!stored) return std::unexpected(stored.error());
        return stored->id;
      }};
}

}  // namespace tessarine::document
