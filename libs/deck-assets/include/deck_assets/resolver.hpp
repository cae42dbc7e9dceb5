// The asset resolver: turns a deck's asset ids and logical paths into file
// bytes, safely and off the frame thread. Logical paths are checked before
// any file access and must stay inside the asset folder after symbolic links
// are resolved; files above a byte limit are refused; reads run on a small
// pool of worker threads; concurrent requests for one path share one read;
// and reads that belong to an outdated generation of the deck's assets end
// as cancelled.
#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "deck_model/ids.hpp"
#include "deck_model/scene.hpp"

namespace deck_model {
struct Deck;
}

namespace deck_assets {

class ResolveError {
 public:
  enum class Kind {
    MissingAsset,
    WrongKind,
    InvalidPath,
    MissingFile,
    TooLarge,
    Read,
    InvalidRoot,
    Fetch,
    InvalidGltf,
    GltfReference,
    Cancelled,
  };

  static ResolveError missing_asset(deck_model::AssetId id);
  static ResolveError wrong_kind(deck_model::AssetId id, deck_model::AssetKind kind, deck_model::AssetKind expected);
  static ResolveError invalid_path(std::string path);
  static ResolveError missing_file(std::string path);
  static ResolveError too_large(std::string path, std::uint64_t limit);
  static ResolveError read(std::string path, std::error_code error);
  static ResolveError cancelled(std::uint64_t generation);

  Kind kind() const { return kind_; }
  std::string display() const;

 private:
  Kind kind_ = Kind::Read;
  std::string path_;
  std::string detail_;
  std::uint64_t number_ = 0;
  std::error_code error_;
};

using AssetBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using Outcome = std::expected<AssetBytes, ResolveError>;

// A one-way cancellation flag shared by the reads of one generation.
class CancelSignal {
 public:
  void close() { closed_.store(true, std::memory_order_release); }
  bool is_closed() const { return closed_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> closed_{false};
};

// No empty text, "." or "..", and no "/", ":", "\" or control characters.
bool valid_component(std::string_view text);
// At most 1024 bytes, every "/"-separated piece a valid component.
bool valid_logical_path(std::string_view text);

// The blocking read: inside the canonical root, a regular file, at most
// `limit` bytes, read in 64 KiB chunks with the signal checked between them.
Outcome read_local(const std::filesystem::path& root, std::string_view path, std::uint64_t limit,
                   const CancelSignal& signal, std::uint64_t generation);

class Resolver;
struct Generation;

// A read in flight, polled without blocking: `ready` once the read has
// finished or its generation was cancelled; `get` then gives the bytes, or
// `Cancelled` when the generation ended first.
class AssetFuture {
 public:
  AssetFuture(std::shared_future<Outcome> read, std::shared_ptr<const Generation> generation)
      : read_(std::move(read)), generation_(std::move(generation)) {}
  bool ready() const;
  Outcome get() const;

 private:
  std::shared_future<Outcome> read_;
  std::shared_ptr<const Generation> generation_;
};

// A cheap shared handle; copies share one resolver.
class AssetResolver {
 public:
  // The resolver of a render deck's assets; the deck is kept as given.
  // Deduced, so that `create({}, …)` still means an empty asset list.
  template <std::same_as<deck_model::Deck> D>
  static AssetResolver create(D deck, std::filesystem::path root, std::uint64_t limit) {
    return of_deck(std::move(deck), std::move(root), limit);
  }
  // For an asset list without its deck: the deck holds the list alone.
  static AssetResolver create(std::vector<deck_model::Asset> assets, std::filesystem::path root,
                              std::uint64_t limit);

  const deck_model::Deck& deck() const;
  const std::vector<deck_model::Asset>& assets() const;  // the deck's
  // The asset record (the first of an id), or `MissingAsset`.
  std::expected<const deck_model::Asset*, ResolveError> asset(deck_model::AssetId id) const;
  std::uint64_t generation() const;
  // Installs a new generation (empty cache) and cancels the old one's reads.
  void next_generation();
  bool same_origin(const AssetResolver& other) const { return resolver_ == other.resolver_; }

  AssetFuture resolve_asset(deck_model::AssetId id) const;
  AssetFuture resolve_file(std::string path) const;

  // How many files were actually read from disk (reads shared by several
  // requests count once).
  std::uint64_t reads() const;

 private:
  explicit AssetResolver(std::shared_ptr<Resolver> resolver) : resolver_(std::move(resolver)) {}
  static AssetResolver of_deck(deck_model::Deck deck, std::filesystem::path root, std::uint64_t limit);
  std::shared_ptr<Resolver> resolver_;
};

}  // namespace deck_assets
