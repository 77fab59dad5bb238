#include "app/highlight/highlight_pool.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace vesk {

// Shared with the worker, which may still be at it when the batch is gone.
struct HighlightBatch::State {
  enum class Step { queued, begun, done };
  struct Block {
    std::string language;
    std::string text;
    Step step = Step::queued;
    bool taken = false;
    std::vector<HighlightSpan> spans;
  };
  explicit State(Highlighter h) : highlight(h) {}
  const Highlighter highlight;
  std::mutex mutex;
  std::condition_variable changed;  // a block added or done, or the batch closed
  std::deque<Block> blocks;         // a deque: a block stays put while others are added
  std::size_t next = 0;             // the next block the worker looks at
  bool posted = false;              // the worker has been given this batch
  bool in_hand = false;             // and is at it
  bool closed = false;
};

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "vesk: %s\n", what);
  std::abort();
}

// On the worker, a block that cannot be highlighted (its memory ran out, a
// grammar threw) is shown without colours rather than ending the process.
std::vector<HighlightSpan> spans_or_none(const HighlightBatch::State& s, const std::string& language,
                                        const std::string& text) {
  try {
    return s.highlight(language, text);
  } catch (...) {
    return {};
  }
}

// The worker's side: every block in turn that nobody has begun, until the
// batch is closed (its blocks are no longer wanted then).
void work_on(HighlightBatch::State& s) {
  using Step = HighlightBatch::State::Step;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.in_hand = true;
  for (;;) {
    s.changed.wait(lock, [&] { return s.closed || s.next < s.blocks.size(); });
    if (s.closed) break;
    auto& block = s.blocks[s.next++];
    if (block.step != Step::queued) continue;
    block.step = Step::begun;
    lock.unlock();
    std::vector<HighlightSpan> spans = spans_or_none(s, block.language, block.text);
    lock.lock();
    block.spans = std::move(spans);
    block.step = Step::done;
    s.changed.notify_all();
  }
  s.in_hand = false;
  s.changed.notify_all();
}

class Worker {
 public:
  Worker() : thread_([this] { run(); }) {}
  // The process is ending: batches queued are dropped, and the one in hand
  // is closed, so that the worker stops after its block. A batch nobody
  // closes (a long note's load abandoned by quitting) would be waited on
  // for ever.
  ~Worker() {
    std::shared_ptr<HighlightBatch::State> current;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      jobs_.clear();
      current = current_;
    }
    wake_.notify_one();
    if (current) close_batch(*current);
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void post(std::shared_ptr<HighlightBatch::State> batch) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      jobs_.push_back(std::move(batch));
    }
    wake_.notify_one();
  }

  static void close_batch(HighlightBatch::State& s) {
    {
      const std::lock_guard<std::mutex> lock(s.mutex);
      s.closed = true;
    }
    s.changed.notify_all();
  }

 private:
  void run() {
    for (;;) {
      std::shared_ptr<HighlightBatch::State> batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        current_.reset();
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        batch = current_ = std::move(jobs_.front());
        jobs_.pop_front();
      }
      work_on(*batch);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<HighlightBatch::State>> jobs_;
  std::shared_ptr<HighlightBatch::State> current_;  // the batch in hand
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

Worker* worker() {
  if (std::thread::hardware_concurrency() < 2) return nullptr;
  static Worker w;
  return &w;
}

}  // namespace

HighlightBatch::HighlightBatch(Highlighter highlight) : state_(std::make_shared<State>(highlight)) {}

// Waits for the block the worker is at, if any: nothing of a batch may run
// after it, when the process may be taking down what highlighting uses.
HighlightBatch::~HighlightBatch() {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.closed = true;
  s.changed.notify_all();
  s.changed.wait(lock, [&] { return !s.in_hand; });
}

std::size_t HighlightBatch::add(std::string language, std::string text) {
  State& s = *state_;
  bool start = false;
  std::size_t i = 0;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    i = s.blocks.size();
    s.blocks.push_back({std::move(language), std::move(text)});
    start = !s.posted && worker();
    s.posted = s.posted || start;
  }
  if (start) {
    worker()->post(state_);
  } else {
    s.changed.notify_all();
  }
  return i;
}

std::vector<HighlightSpan> HighlightBatch::take(std::size_t i) {
  using Step = State::Step;
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  if (i >= s.blocks.size()) fail("highlight block taken before it was added");
  State::Block& block = s.blocks[i];
  if (block.taken) fail("highlight block taken twice");
  block.taken = true;
  if (block.step == Step::queued) {
    block.step = Step::begun;
    lock.unlock();
    return s.highlight(block.language, block.text);
  }
  s.changed.wait(lock, [&] { return block.step == Step::done; });
  return std::move(block.spans);
}

}  // namespace vesk
