// app/: vesk-app. Each folder is a layer and includes only the ones below it:
// edit, vault < style < highlight < render < view < window < diagnostics < shell.
// The process record (app_state.hpp) sits below the window, which registers in it.
//
// A thin RAII layer over GObject: owned references and closures that free
// their captured state when GLib drops them.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace vesk {

// An owned pointer that `Free` releases when it goes out of scope: for the
// handles that are not GObjects (strings and errors from GLib, date-times,
// render nodes).
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

using GChars = Owned<char, g_free>;          // a string GLib hands over
using GErrorPtr = Owned<GError, g_error_free>;

// The text of a string GLib hands over, which is freed.
inline std::string take_chars(char* s) {
  const GChars owned(s);
  return s ? std::string(s) : std::string();
}

// A main-loop source (a timeout, an idle, a watch) removed when its handle
// goes, so that it never runs for an owner that is gone. A source that ends
// itself (its callback answers false) calls ended() first: its id is then
// no longer valid.
class Source {
 public:
  Source() = default;
  explicit Source(guint id) : id_(id) {}
  Source(Source&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  Source& operator=(Source&& o) noexcept {
    if (this != &o) {
      remove();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  ~Source() { remove(); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  void remove() {
    if (id_) g_source_remove(std::exchange(id_, 0));
  }
  void ended() { id_ = 0; }
  explicit operator bool() const { return id_ != 0; }

 private:
  guint id_ = 0;
};

// An owned reference to a GObject; unreferenced when it goes out of scope.
template <class T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* p) { return Ref(p); }  // takes over a new reference
  static Ref retain(T* p) { return Ref(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
  Ref(const Ref& o) : p_(o.p_ ? static_cast<T*>(g_object_ref(o.p_)) : nullptr) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  explicit Ref(T* p) : p_(p) {}
  T* p_ = nullptr;
};

// Connects `f` (a callable taking the signal's arguments, without user data)
// to `signal`; `f` is destroyed with the handler.
template <class R, class... Args, class F>
gulong connect_signal(gpointer instance, const char* signal, F f, GConnectFlags flags = GConnectFlags(0)) {
  auto* data = new F(std::move(f));
  R (*trampoline)(Args..., gpointer) = [](Args... args, gpointer user) -> R {
    return (*static_cast<F*>(user))(args...);
  };
  return g_signal_connect_data(
      instance, signal, G_CALLBACK(trampoline), data,
      [](gpointer d, GClosure*) { delete static_cast<F*>(d); }, flags);
}

// A timeout whose callable returns true to run again.
template <class F>
guint add_timeout(guint ms, F f) {
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer user) -> gboolean { return (*static_cast<F*>(user))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
      new F(std::move(f)), [](gpointer d) { delete static_cast<F*>(d); });
}

// An idle callback at `priority`; the callable returns true to run again.
template <class F>
guint add_idle(int priority, F f) {
  return g_idle_add_full(
      priority,
      [](gpointer user) -> gboolean { return (*static_cast<F*>(user))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
      new F(std::move(f)), [](gpointer d) { delete static_cast<F*>(d); });
}

}  // namespace vesk
