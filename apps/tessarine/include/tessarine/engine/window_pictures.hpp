// The window's pictures: decoded off the main thread, within the budget of a
// `pictures::PictureTable`, and only those the shown slides and the visible
// thumbnails draw. The engine's table gives the converter each picture's id
// and size from its header at once; its pixels follow when decoded, and
// the compositor draws the missing-picture placeholder until then.
//
// One worker thread decodes one picture at a time, so at most one picture
// beyond those held is being made; its result waits for the main thread,
// which puts it into the slide image list.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "tessarine/pictures.hpp"

namespace tessarine::engine {

class PictureDecoder {
 public:
  using Result = std::pair<deck_model::AssetId, std::expected<deck_comp::ImageData, std::string>>;

  PictureDecoder();
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  void push(pictures::DecodeJob job);
  // The results finished since the last call, in the order decoded.
  std::vector<Result> take();
  // Blocks until every pushed job has a result waiting in `take`.
  void finish();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<pictures::DecodeJob> jobs_;
  std::vector<Result> done_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

struct WindowPictures {
  explicit WindowPictures(std::uint64_t budget) : table(std::nullopt, budget) {}
  pictures::PictureTable table;
  PictureDecoder decoder;
};

}  // namespace tessarine::engine
