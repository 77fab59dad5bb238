#include "app/highlight/highlight_pool.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace vesk {
namespace {

using Task = std::packaged_task<std::vector<HighlightSpan>()>;

class Workers {
 public:
  explicit Workers(unsigned count) {
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
  }
  ~Workers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  bool none() const { return threads_.empty(); }

  void post(Task task) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// One or two beside the thread that renders: a note's code rarely takes more
// than a third of its render.
Workers& workers() {
  static Workers w(std::clamp(std::thread::hardware_concurrency(), 1u, 3u) - 1);
  return w;
}

}  // namespace

std::future<std::vector<HighlightSpan>> highlight_later(std::string language, std::string text) {
  Task task([language = std::move(language), text = std::move(text)] { return highlight_code(language, text); });
  std::future<std::vector<HighlightSpan>> spans = task.get_future();
  if (workers().none()) {
    task();
  } else {
    workers().post(std::move(task));
  }
  return spans;
}

}  // namespace vesk
