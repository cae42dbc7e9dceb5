// The run sequence against a plain one-element-per-entry model of the same
// RGA rule, over enough runs to spread across many leaves.
#include <gtest/gtest.h>

#include <map>

#include "../src/seq.hpp"
#include "crdt_test.hpp"

namespace crdt {
namespace {

using test::Rng;

// A hidden element stays in the vector, so its id can still be looked up and inserted after.
struct ModelElem {
  Id id;
  Lamport lamport;
  char32_t ch;
  bool hidden = false;
};

// Orders by Lamport time, then by peer: at equal times, an element of peer 2 is newer than one of
// peer 1.
bool newer(const ModelElem& e, Lamport l, PeerId p) {
  return e.lamport != l ? e.lamport > l : e.id.peer > p;
}

// Starts just after the referenced element, or at the front without one, and passes elements newer
// than the run's first. If times 9 and 4 follow the reference, a run with time 6 passes the 9 and
// lands before the 4. The rest of the run follows its first element without further comparison.
void model_integrate(std::vector<ModelElem>& m, std::optional<Id> ref, const SeqRun& run) {
  std::size_t pos = 0;
  if (ref)
    for (std::size_t i = 0; i < m.size(); ++i)
      if (m[i].id == *ref) pos = i + 1;
  while (pos < m.size() && newer(m[pos], run.lamport, run.id.peer)) ++pos;
  for (std::uint32_t k = 0; k < run.len; ++k)
    m.insert(m.begin() + static_cast<std::ptrdiff_t>(pos + k),
             ModelElem{run.id_at(k), run.lamport_at(k), SeqElem{&run, k}.ch()});
}

// Encodes the text as UTF-8 while len keeps counting code points, so the two sizes differ: "日🙂"
// has len 2 and bytes 7.
SeqRun text_run(Id id, Lamport lamport, std::u32string text) {
  SeqRun run;
  run.id = id;
  run.lamport = lamport;
  run.len = static_cast<std::uint32_t>(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      run.text += static_cast<char>(c);
    } else if (c < 0x800) {
      // For é, U+00E9, this gives C3 and then A9.
      run.text += static_cast<char>(0xC0 | (c >> 6));
      run.text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      run.text += static_cast<char>(0xE0 | (c >> 12));
      run.text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      run.text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // For 🙂, U+1F642, the four bytes are F0 9F 99 82.
      run.text += static_cast<char>(0xF0 | (c >> 18));
      run.text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      run.text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      run.text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  run.bytes = static_cast<std::uint32_t>(run.text.size());
  return run;
}

// Counts hidden runs as well as shown ones.
std::size_t runs(const Seq& seq) {
  std::size_t n = 0;
  seq.for_each_run([&](const SeqRun&) { ++n; });
  return n;
}

TEST(Seq, TypingExtendsOneRunAndDeletingSplitsIt) {
  Seq seq;
  for (Counter c = 0; c < 500; ++c)
    seq.integrate(c ? std::optional<Id>(Id{1, c - 1}) : std::nullopt,
                  text_run({1, c}, static_cast<Lamport>(c), U"x"));
  EXPECT_EQ(runs(seq), 1u);
  EXPECT_EQ(seq.shown(), 500u);
  // Hides counters 100 to 109, leaving three runs: 0 to 99, the hidden ten, and 110 to 499.
  seq.set_hidden({1, 100, 110}, true);
  EXPECT_EQ(runs(seq), 3u);
  EXPECT_EQ(seq.shown(), 490u);
  EXPECT_EQ(seq.shown_at(100)->id(), (Id{1, 110}));
  // Unlike the shown lookups, next_after steps onto hidden elements.
  EXPECT_EQ(seq.next_after({1, 99}), (Id{1, 100}));
  // Shown positions 98 to 101 are counters 98, 99, 110 and 111, so the range comes back as two
  // spans around the hidden part.
  EXPECT_EQ(seq.shown_spans(98, 102), (std::vector<IdSpan>{{1, 98, 100}, {1, 110, 112}}));
}

TEST(Seq, MatchesAPlainSequenceAcrossManyLeaves) {
  Rng rng{2026};
  Seq seq;
  std::vector<ModelElem> model;
  std::map<PeerId, Counter> next;
  Lamport lamport = 0;
  const std::u32string letters = U"abcdé日🙂";
  for (int step = 0; step < 3000; ++step) {
    if (model.empty() || rng.below(4) != 0) {
      PeerId peer = 1 + rng.below(3);
      std::u32string text;
      for (std::size_t n = 1 + rng.below(4); n > 0; --n) text.push_back(letters[rng.below(letters.size())]);
      std::optional<Id> ref;
      // The reference may be a hidden element. About one run in ten has none and competes for the
      // front.
      if (!model.empty() && rng.below(10) != 0) ref = model[rng.below(model.size())].id;
      // Some runs come later than they were made, so siblings are passed.
      Lamport l = rng.below(5) == 0 && lamport > 20 ? lamport - 20 : lamport;
      auto run = text_run({peer, next[peer]}, l, text);
      // Moving on by the whole length keeps each peer's ids unique and without gaps.
      next[peer] += static_cast<Counter>(text.size());
      // The extra 1 leaves a gap in time: after three elements at 10, 11 and 12, the clock stands
      // at 14.
      lamport += static_cast<Lamport>(text.size()) + 1;
      // The model has to read the run first, because the next call moves from it.
      model_integrate(model, ref, run);
      seq.integrate(ref, std::move(run));
    } else {
      auto& e = model[rng.below(model.size())];
      // The span covers one to six counters and may reach past the last one the peer has made. The
      // model simply finds no element there, and the sequence must cope likewise.
      IdSpan span{e.id.peer, e.id.counter, e.id.counter + 1 + static_cast<Counter>(rng.below(6))};
      bool hide = rng.below(5) != 0;
      for (auto& m : model)
        if (m.id.peer == span.peer && m.id.counter >= span.start && m.id.counter < span.end)
          m.hidden = hide;
      seq.set_hidden(span, hide);
    }
  }
  ASSERT_GT(runs(seq), 4 * Seq::kMaxRuns);
  // Every element in order, then every lookup at a sample of places.
  std::vector<ModelElem> got;
  seq.for_each_run([&](const SeqRun& run) {
    for (std::uint32_t k = 0; k < run.len; ++k)
      got.push_back({run.id_at(k), run.lamport_at(k), SeqElem{&run, k}.ch(), run.hidden});
  });
  // Stops on a length mismatch before the loop indexes both vectors by the same i.
  ASSERT_EQ(got.size(), model.size());
  // Running totals of the visible elements before element i. They are raised only at the end of
  // each pass, so they match what before() reports for i.
  std::size_t shown = 0, bytes = 0;
  std::vector<std::size_t> shown_index_of;
  for (std::size_t i = 0; i < model.size(); ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    ASSERT_EQ(got[i].id, model[i].id);
    ASSERT_EQ(got[i].ch, model[i].ch);
    ASSERT_EQ(got[i].hidden, model[i].hidden);
    if (i % 7 == 0) {
      auto before = seq.before(model[i].id);
      ASSERT_TRUE(before);
      EXPECT_EQ(before->all, i);
      EXPECT_EQ(before->shown, shown);
      EXPECT_EQ(before->bytes, bytes);
      // A hidden element has no shown position of its own, so these lookups would find a later
      // element.
      if (!model[i].hidden) {
        EXPECT_EQ(seq.shown_at(shown)->id(), model[i].id);
        EXPECT_EQ(seq.shown_index_at_bytes(bytes), shown);
      }
      EXPECT_EQ(seq.next_after(model[i].id),
                i + 1 < model.size() ? std::optional<Id>(model[i + 1].id) : std::nullopt);
    }
    if (!model[i].hidden) {
      ++shown;
      bytes += model[i].ch < 0x80 ? 1 : model[i].ch < 0x800 ? 2 : model[i].ch < 0x10000 ? 3 : 4;
    }
  }
  EXPECT_EQ(seq.shown(), shown);
  EXPECT_EQ(seq.shown_bytes(), bytes);
  // The size includes hidden elements, unlike the two totals above.
  EXPECT_EQ(seq.size(), model.size());
  // Only peers 1 to 3 made elements, so an id of peer 9 must not be found.
  EXPECT_FALSE(seq.find({9, 0}));
}

}  // namespace
}  // namespace crdt
