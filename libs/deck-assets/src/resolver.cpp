/*
 * Runs asset reads on two worker threads and shares their results per generation. A request takes
 * the current Generation, looks the path up in its cache and, if it is new, posts a job that
 * fulfils a promise with the outcome of read_local. The returned AssetFuture holds the shared
 * future and the generation, so it can tell a finished read from a cancelled one. Starting a new
 * generation swaps in an empty cache first and then closes the old signal. AssetResolver is only a
 * handle: its copies share the deck, pool and generation of one Resolver.
 */
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "common/quote.hpp"
#include "deck_assets/resolver.hpp"
#include "deck_model/deck.hpp"

namespace deck_assets {

using common::debug_quoted;

ResolveError ResolveError::missing_asset(deck_model::AssetId id) {
  ResolveError e;
  e.kind_ = Kind::MissingAsset;
  e.detail_ = id.display();
  return e;
}

ResolveError ResolveError::wrong_kind(deck_model::AssetId id, deck_model::AssetKind kind,
                                      deck_model::AssetKind expected) {
  ResolveError e;
  e.kind_ = Kind::WrongKind;
  // Holds the rest of the sentence, which display() puts after "asset ".
  e.detail_ = id.display() + " has kind " + std::string(json_name(kind)) + ", expected " +
              std::string(json_name(expected));
  return e;
}

ResolveError ResolveError::invalid_path(std::string path) {
  ResolveError e;
  e.kind_ = Kind::InvalidPath;
  e.path_ = std::move(path);
  return e;
}

ResolveError ResolveError::missing_file(std::string path) {
  ResolveError e;
  e.kind_ = Kind::MissingFile;
  e.path_ = std::move(path);
  return e;
}

ResolveError ResolveError::too_large(std::string path, std::uint64_t limit) {
  ResolveError e;
  e.kind_ = Kind::TooLarge;
  e.path_ = std::move(path);
  // number_ is the byte limit here and the generation number in cancelled(); kind_ decides how it
  // is read.
  e.number_ = limit;
  return e;
}

ResolveError ResolveError::read(std::string path, std::error_code error) {
  ResolveError e;
  e.kind_ = Kind::Read;
  e.path_ = std::move(path);
  e.error_ = error;
  return e;
}

ResolveError ResolveError::cancelled(std::uint64_t generation) {
  ResolveError e;
  e.kind_ = Kind::Cancelled;
  e.number_ = generation;
  return e;
}

std::string ResolveError::display() const {
  switch (kind_) {
    case Kind::MissingAsset: return "asset ID " + detail_ + " is missing from the document";
    case Kind::WrongKind: return "asset " + detail_;
    case Kind::InvalidPath: return "invalid logical asset path " + debug_quoted(path_);
    case Kind::MissingFile: return "asset file " + debug_quoted(path_) + " is missing";
    case Kind::TooLarge: return "asset file " + debug_quoted(path_) + " exceeds " + std::to_string(number_) + " bytes";
    case Kind::Read: return "could not read asset file " + debug_quoted(path_) + ": " + error_.message();
    case Kind::InvalidRoot: return "invalid HTTP(S) asset root " + debug_quoted(detail_);
    case Kind::Fetch: return "could not fetch asset file " + debug_quoted(path_) + ": " + detail_;
    case Kind::InvalidGltf: return "invalid glTF file " + debug_quoted(path_) + ": " + detail_;
    case Kind::GltfReference: return "glTF file " + debug_quoted(path_) + " could not resolve " + detail_;
    case Kind::Cancelled: return "asset generation " + std::to_string(number_) + " was cancelled";
  }
  // Reached only if kind_ holds none of the listed values.
  return {};
}

// A few threads for blocking file work, so no read ever runs on the frame
// thread.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
  }
  // Jobs still queued are run before the threads end, so each posted promise is fulfilled. This
  // can take as long as those jobs do.
  ~WorkerPool() {
    {
      // Setting the flag under the lock keeps a worker from missing it between testing the
      // condition and going to sleep.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    while (true) {
      // Declared inside the loop so that a finished job and its captures are destroyed before the
      // worker waits again.
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Waking with an empty queue means stopping_ is set. While jobs remain, stopping_ alone
        // does not end the loop.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs without the lock, so the other worker can take jobs and callers can post meanwhile.
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// number is set before a generation is published and only read afterwards, so it needs no lock.
// cache_mutex guards the cache alone. The signal has its own shared pointer, so a job can hold it
// without keeping the cache alive.
struct Generation {
  std::uint64_t number = 0;
  std::shared_ptr<CancelSignal> signal = std::make_shared<CancelSignal>();
  std::mutex cache_mutex;
  // One read per path per generation; errors are kept like bytes.
  std::map<std::string, std::shared_future<Outcome>, std::less<>> cache;
};

class Resolver {
 public:
  // index_ stores positions in deck_.assets, which stay valid because deck_ is const. Generations
  // count from 0.
  Resolver(deck_model::Deck deck, std::filesystem::path root, std::uint64_t limit)
      : deck_(std::move(deck)), root_(std::move(root)), limit_(limit), generation_(std::make_shared<Generation>()) {
    // The first record of an id is the one it resolves to.
    for (std::size_t i = 0; i < deck_.assets.size(); ++i) index_.try_emplace(deck_.assets[i].id, i);
  }
  ~Resolver() {
    // Pending reads end early instead of delaying the pool's shutdown.
    current()->signal->close();
  }

  // Returns an owning copy, so a caller's generation outlives a swap that happens right after.
  std::shared_ptr<Generation> current() const {
    std::lock_guard lock(generation_mutex_);
    return generation_;
  }
  void next_generation() {
    auto fresh = std::make_shared<Generation>();
    std::shared_ptr<Generation> old;
    {
      std::lock_guard lock(generation_mutex_);
      // Numbered under the lock, so two simultaneous calls produce two different numbers, say 1
      // and 2.
      fresh->number = generation_->number + 1;
      old = std::exchange(generation_, fresh);
    }
    // Closed after the swap: in the other order a new request could pick up a generation that is
    // already cancelled.
    old->signal->close();
  }

  std::shared_future<Outcome> read_file(const std::string& path, const std::shared_ptr<Generation>& generation) {
    // A refused path gets a future that is ready at once. It takes no cache entry and does not
    // count as a read.
    if (!valid_logical_path(path)) {
      std::promise<Outcome> refused;
      refused.set_value(std::unexpected(ResolveError::invalid_path(path)));
      return refused.get_future().share();
    }
    // Held from the lookup through the insert, so two requests for one path cannot both start a
    // read.
    std::lock_guard lock(generation->cache_mutex);
    if (auto found = generation->cache.find(path); found != generation->cache.end()) return found->second;
    // std::function needs a copyable callable and std::promise can only be moved, hence the shared
    // pointer.
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future().share();
    generation->cache.emplace(path, future);
    // Capturing this is sound because the pool joins its workers before the other members go away.
    pool_.post([this, promise, path, signal = generation->signal, number = generation->number] {
      // Counted when the job starts, so a read that then fails or is cancelled counts too.
      reads_.fetch_add(1, std::memory_order_relaxed);
      promise->set_value(read_local(root_, path, limit_, *signal, number));
    });
    return future;
  }

  const deck_model::Deck deck_;
  std::unordered_map<deck_model::AssetId, std::size_t> index_;
  const std::filesystem::path root_;
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> reads_{0};

 private:
  mutable std::mutex generation_mutex_;
  std::shared_ptr<Generation> generation_;
  // Must stay the last member. Members are destroyed in reverse order, so the workers are joined
  // while root_, limit_ and reads_ still exist.
  WorkerPool pool_{2};
};

AssetResolver AssetResolver::of_deck(deck_model::Deck deck, std::filesystem::path root, std::uint64_t limit) {
  return AssetResolver(std::make_shared<Resolver>(std::move(deck), std::move(root), limit));
}

AssetResolver AssetResolver::create(std::vector<deck_model::Asset> assets, std::filesystem::path root,
                                    std::uint64_t limit) {
  deck_model::Deck deck;
  deck.assets = std::move(assets);
  return of_deck(std::move(deck), std::move(root), limit);
}

// The reference, like those from assets() and asset(), lasts only as long as some handle keeps the
// resolver alive.
const deck_model::Deck& AssetResolver::deck() const { return resolver_->deck_; }

const std::vector<deck_model::Asset>& AssetResolver::assets() const { return resolver_->deck_.assets; }

std::expected<const deck_model::Asset*, ResolveError> AssetResolver::asset(deck_model::AssetId id) const {
  const auto found = resolver_->index_.find(id);
  if (found == resolver_->index_.end()) return std::unexpected(ResolveError::missing_asset(id));
  return &resolver_->deck_.assets[found->second];
}

std::uint64_t AssetResolver::generation() const { return resolver_->current()->number; }

void AssetResolver::next_generation() { resolver_->next_generation(); }

std::uint64_t AssetResolver::reads() const { return resolver_->reads_.load(); }

bool AssetFuture::ready() const {
  // generation_ is null for an asset that was not found, which cannot be cancelled.
  if (generation_ && generation_->signal->is_closed()) return true;
  return read_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

Outcome AssetFuture::get() const {
  // A closed generation wins: its reads stop at the next chunk, and any
  // result that arrives afterwards is dropped.
  if (generation_ && generation_->signal->is_closed()) return std::unexpected(ResolveError::cancelled(generation_->number));
  // Blocks if the read is still running; poll ready() first to avoid that. Copying the outcome
  // copies a pointer, not the bytes.
  Outcome outcome = read_.get();
  // The generation may have ended while get() was waiting, so the signal is checked again.
  if (generation_ && generation_->signal->is_closed()) return std::unexpected(ResolveError::cancelled(generation_->number));
  return outcome;
}

AssetFuture AssetResolver::resolve_file(std::string path) const {
  // Taken once for both the read and the future. With two calls, a swap in between could tie a
  // read to the wrong generation.
  auto generation = resolver_->current();
  return AssetFuture(resolver_->read_file(path, generation), generation);
}

AssetFuture AssetResolver::resolve_asset(deck_model::AssetId id) const {
  auto record = asset(id);
  if (!record) {
    std::promise<Outcome> missing;
    missing.set_value(std::unexpected(record.error()));
    // Without a generation the error stays "missing" even after next_generation().
    return AssetFuture(missing.get_future().share(), nullptr);
  }
  // The cache goes by path, so two ids with the same path share one read.
  return resolve_file((*record)->path);
}

}  // namespace deck_assets
