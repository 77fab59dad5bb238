#include "app/shell/service.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <glib-unix.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app/shell/command.hpp"
#include "core/protocol.hpp"
#include "core/runtime_dir.hpp"
#include "core/service_socket.hpp"
#include "core/unicode.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// True when something accepts connections on `path`.
bool someone_answers(const fs::path& path) {
  sockaddr_un addr{};
  if (path.native().size() >= sizeof addr.sun_path) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return answered;
}

// Held while services started at the same moment look for one another and
// bind: one could otherwise remove, as stale, the socket another has just
// bound, and listen where the other can no longer be reached.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// A GApplication that may go away while the service still listens.
struct WeakApplication {
  GWeakRef ref;
  explicit WeakApplication(GApplication* app) { g_weak_ref_init(&ref, app); }
  ~WeakApplication() { g_weak_ref_clear(&ref); }
  WeakApplication(const WeakApplication&) = delete;
  WeakApplication& operator=(const WeakApplication&) = delete;
  Ref<GApplication> get() { return Ref<GApplication>::adopt(static_cast<GApplication*>(g_weak_ref_get(&ref))); }
};

// The connections of one listening socket whose requests are still coming
// in, and the complete requests waiting their turn. Every connection is read
// as its bytes arrive, so an idle or slow client delays no other; requests
// run one at a time, in the order they came in complete.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  explicit Listener(RequestHandler handler) : handler_(std::move(handler)) {}
  ~Listener() { close_all(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Takes over the accepted connection `fd` and reads it without waiting.
  void accept(int fd) {
    if (!peer_is_own_user(fd)) {
      ::close(fd);
      return;
    }
    int nonblocking = 1;
    (void)::ioctl(fd, FIONBIO, &nonblocking);
    Connection& c = reading_[fd];
    c.owner = this;
    c.fd = fd;
    c.watch = g_unix_fd_add(fd, G_IO_IN, on_readable, &c);
    c.timer = g_timeout_add(static_cast<guint>(REQUEST_READ_BUDGET.count()), on_deadline, &c);
    on_readable(fd, G_IO_IN, &c);  // a request sent before the accept is complete already
  }

  // Closes, unanswered, every connection still being read or waiting its
  // turn; their clients ask again, of a service started afresh.
  void close_all() {
    for (auto& [fd, c] : reading_) {
      c.stop();
      ::close(fd);
    }
    reading_.clear();
    for (const Waiting& w : waiting_) ::close(w.fd);
    waiting_.clear();
  }

 private:
  struct Connection {
    Listener* owner = nullptr;
    int fd = -1;
    std::string bytes;
    guint watch = 0;
    guint timer = 0;

    void stop() {
      if (watch) g_source_remove(watch);
      if (timer) g_source_remove(timer);
      watch = timer = 0;
    }
  };
  struct Waiting {
    int fd;
    std::string bytes;
  };

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto& c = *static_cast<Connection*>(data);
    Listener& self = *c.owner;
    switch (read_available(c.fd, c.bytes, MAX_REQUEST_BYTES, READ_PER_TURN)) {
      case ReadProgress::more:
        return G_SOURCE_CONTINUE;
      case ReadProgress::complete:
        self.finish(c.fd, true);
        return G_SOURCE_REMOVE;
      case ReadProgress::failed:
        self.finish(c.fd, false);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_REMOVE;
  }

  // Slow, silent or stalled: closed unanswered.
  static gboolean on_deadline(gpointer data) {
    auto& c = *static_cast<Connection*>(data);
    c.timer = 0;
    c.owner->finish(c.fd, false);
    return G_SOURCE_REMOVE;
  }

  // Ends the reading of `fd`; a complete request waits its turn, anything
  // else is closed.
  void finish(int fd, bool complete) {
    auto node = reading_.extract(fd);
    if (node.empty()) return;
    Connection& c = node.mapped();
    c.stop();  // also the source being dispatched, which GLib allows
    if (!complete) {
      ::close(fd);
      return;
    }
    waiting_.push_back({fd, std::move(c.bytes)});
    run_waiting();
  }

  void run_waiting() {
    if (running_) return;  // a handler that runs the main loop: this request comes after it
    running_ = true;
    const std::shared_ptr<Listener> keep = shared_from_this();
    while (!waiting_.empty()) {
      Waiting next = std::move(waiting_.front());
      waiting_.pop_front();
      serve(next.fd, next.bytes);
    }
    running_ = false;
  }

  void serve(int fd, std::string_view bytes) {
    DecodedRequest decoded = decode_request(bytes);
    if (decoded.status == RequestStatus::wrong_tag) {
      write_reply(fd, std::string(VERSION_MISMATCH_REPLY));
      return;
    }
    auto reply = std::make_shared<SocketReply>(fd);  // closes fd when dropped unanswered
    if (decoded.status != RequestStatus::ok) return;
    handler_(std::move(decoded.request.arguments), std::move(decoded.request.directory), RequestOrigin{reply});
  }

  RequestHandler handler_;
  std::map<int, Connection> reading_;
  std::deque<Waiting> waiting_;
  bool running_ = false;
};

}  // namespace

// The listening socket. Each wake-up takes in every connection waiting in
// the backlog: taking one per turn of the main loop, while others were read,
// kept a real request waiting in connect() for seconds.
class ServiceSocket : public std::enable_shared_from_this<ServiceSocket> {
 public:
  ServiceSocket(int fd, fs::path path, std::shared_ptr<Listener> listener)
      : fd_(fd), path_(std::move(path)), bound_(file_id(path_)), listener_(std::move(listener)) {
    watch();
  }
  ~ServiceSocket() { stop(); }

  // Takes no more connections. The socket file goes first, so that a client
  // from now on finds no service and starts one, and only while it is still
  // ours: another service may have bound the path since.
  void stop() {
    if (fd_ < 0) return;
    if (bound_ && file_id(path_) == bound_) ::unlink(path_.c_str());
    watch_.remove();  // before the descriptor it watches goes
    pause_.remove();
    ::close(std::exchange(fd_, -1));
    listener_->close_all();  // a request being run keeps the listener alive
  }
  ServiceSocket(const ServiceSocket&) = delete;
  ServiceSocket& operator=(const ServiceSocket&) = delete;

 private:
  void watch() { watch_ = Source(g_unix_fd_add(fd_, G_IO_IN, on_waiting, this)); }

  static gboolean on_waiting(gint, GIOCondition, gpointer data) {
    auto& self = *static_cast<ServiceSocket*>(data);
    const std::shared_ptr<ServiceSocket> keep = self.shared_from_this();  // a request may drop the service
    while (true) {
      const int fd = ::accept4(self.fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        self.listener_->accept(above_standard_streams(fd));
        if (self.fd_ < 0) return G_SOURCE_REMOVE;  // that request ended the service
        continue;
      }
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return G_SOURCE_CONTINUE;
      // Out of descriptors or memory: the rest wait in the backlog a moment
      // instead of waking the loop without end.
      self.watch_.ended();
      self.pause_ = Source(g_timeout_add(100, on_resume, data));
      return G_SOURCE_REMOVE;
    }
  }

  static gboolean on_resume(gpointer data) {
    auto& self = *static_cast<ServiceSocket*>(data);
    self.pause_.ended();
    self.watch();
    return G_SOURCE_REMOVE;
  }

  // A connection never takes the number of standard input, output or error.
  static int above_standard_streams(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
  }

  using FileId = std::optional<std::pair<dev_t, ino_t>>;
  static FileId file_id(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
  }

  int fd_;
  fs::path path_;
  FileId bound_;
  std::shared_ptr<Listener> listener_;
  Source watch_;
  Source pause_;
};

Result<std::shared_ptr<ServiceSocket>> listen_for_requests(const fs::path& path, RequestHandler handler) {
  const std::string shown = lossy_utf8(path.native());
  if (auto fits = socket_path_fits(path); !fits)
    return Error{"cannot listen on " + shown + ": the path is " + fits.error()};
  const FolderLock lock(path.parent_path());
  if (someone_answers(path)) return Error{"another service already answers on " + shown};
  ::unlink(path.c_str());  // a stale socket of a service that died

  auto refused = [&shown](int err) { return Error{"cannot listen on " + shown + ": " + system_error(err).message}; };
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return refused(errno);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  // Bound under umask 077: the socket is never open to others, not even
  // before the chmod below.
  const mode_t old_mask = ::umask(077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  const int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0) {
    ::close(fd);
    return refused(bind_error);
  }
  // As many waiting clients as the system allows, not the 10 of GLib's listener.
  if (::listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return refused(err);
  }
  while (::chmod(path.c_str(), 0600) != 0 && errno == EINTR) {
  }
  // The listener goes with the socket: dropping it closes the connections
  // still being read.
  return std::make_shared<ServiceSocket>(fd, path, std::make_shared<Listener>(std::move(handler)));
}

namespace {

// Warms up and listens; false when not listening.
bool start_listening(GApplication* application, AppState& app) {
  warm_up(app);
  const Result<fs::path> rt = runtime_dir();
  if (!rt) {
    std::fprintf(stderr, "vesk: not listening: %s\n", rt.error().c_str());
    return false;
  }
  auto weak_application = std::make_shared<WeakApplication>(application);
  std::weak_ptr<AppState> weak_state = app.weak_from_this();
  auto service = listen_for_requests(
      *rt / SOCKET_NAME, [weak_application, weak_state](std::vector<std::string> args, std::string directory,
                                                        RequestOrigin origin) {
        Ref<GApplication> a = weak_application->get();
        std::shared_ptr<AppState> state = weak_state.lock();
        if (!a || !state) return;  // the origin closes unanswered
        handle_command(a.get(), *state, args, directory, origin);
      });
  if (!service) {
    std::fprintf(stderr, "vesk: %s\n", service.error().c_str());
    return false;
  }
  app.service = std::move(*service);
  return true;
}

}  // namespace

void stop_listening(AppState& app) {
  // Stopped now, though a request being run may hold the socket a while.
  if (app.service) app.service->stop();
  app.service.reset();
}

void begin_service(GApplication* application, AppState& app) {
  // Held for good once listening: the service outlives its windows. One that
  // can't listen (another answers, as when services start at once without
  // a session bus to make the application unique) lives only as long as its
  // windows, and with none ends at once.
  if (start_listening(application, app)) g_application_hold(application);
}

}  // namespace vesk
