#include "app/service.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gio/gunixsocketaddress.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/command.hpp"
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

// A GApplication that may go away while the service still listens.
struct WeakApplication {
  GWeakRef ref;
  explicit WeakApplication(GApplication* app) { g_weak_ref_init(&ref, app); }
  ~WeakApplication() { g_weak_ref_clear(&ref); }
  WeakApplication(const WeakApplication&) = delete;
  WeakApplication& operator=(const WeakApplication&) = delete;
  Ref<GApplication> get() { return Ref<GApplication>::adopt(static_cast<GApplication*>(g_weak_ref_get(&ref))); }
};

}  // namespace

void serve_connection(int fd, const RequestHandler& handler) {
  auto reply = std::make_shared<SocketReply>(fd);  // closes fd on every unanswered way out
  if (!peer_is_own_user(fd)) return;
  int blocking = 0;
  (void)::ioctl(fd, FIONBIO, &blocking);  // so that long replies are written whole
  const Result<std::string> bytes = read_request(fd);
  if (!bytes) return;
  DecodedRequest decoded = decode_request(*bytes);
  if (decoded.status == RequestStatus::wrong_tag) {
    (void)send_all(fd, VERSION_MISMATCH_REPLY);
    return;
  }
  if (decoded.status != RequestStatus::ok) return;
  handler(std::move(decoded.request.arguments), std::move(decoded.request.directory), RequestOrigin{reply});
}

Result<Ref<GSocketService>> listen_for_requests(const fs::path& path, RequestHandler handler) {
  const std::string shown = lossy_utf8(path.native());
  if (someone_answers(path)) return Error{"another service already answers on " + shown};
  ::unlink(path.c_str());  // a stale socket of a service that died

  auto service = Ref<GSocketService>::adopt(g_socket_service_new());
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  GError* error = nullptr;
  // Bound under umask 077: the socket is never open to others, not even
  // before the chmod below.
  const mode_t old_mask = ::umask(077);
  const gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address,
                                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT,
                                                       nullptr, nullptr, &error);
  ::umask(old_mask);
  g_object_unref(address);
  if (!added) {
    Error e{"cannot listen on " + shown + ": " + (error ? error->message : "unknown error")};
    g_clear_error(&error);
    return e;
  }
  while (::chmod(path.c_str(), 0600) != 0 && errno == EINTR) {
  }
  connect_signal<gboolean, GSocketService*, GSocketConnection*, GObject*>(
      service.get(), "incoming",
      [handler = std::move(handler)](GSocketService*, GSocketConnection* connection, GObject*) -> gboolean {
        // Our own descriptor: GLib closes its one when it drops the
        // connection, and the client sees the end only when we close ours.
        const int fd = ::fcntl(g_socket_get_fd(g_socket_connection_get_socket(connection)), F_DUPFD_CLOEXEC, 3);
        if (fd >= 0) serve_connection(fd, handler);
        return TRUE;
      });
  g_socket_service_start(service.get());
  return service;
}

void begin_service(GApplication* application, AppState& app) {
  g_application_hold(application);  // never released: the service outlives its windows
  warm_up(app);

  const Result<fs::path> rt = runtime_dir();
  if (!rt) {
    std::fprintf(stderr, "vesk: not listening: %s\n", rt.error().c_str());
    return;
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
    return;
  }
  app.service = std::move(*service);
}

}  // namespace vesk
