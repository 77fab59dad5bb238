// The process's shared state: one per vesk-app, made by start-up.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/gobj.hpp"
#include "app/style/theme.hpp"

namespace vesk {

struct WindowState;
class ServiceSocket;  // app/shell/service.hpp

struct AppState : std::enable_shared_from_this<AppState> {
  Ref<GtkCssProvider> css_provider;        // generated stylesheet, priority 600
  Ref<GtkCssProvider> theme_css_provider;  // the theme's vesk.css, priority 601
  Theme theme;
  std::vector<std::shared_ptr<WindowState>> windows;  // creation order
  std::shared_ptr<ServiceSocket> service;
  Ref<GFileMonitor> theme_monitor;
  std::uint32_t text_size = 100;
  bool service_started = false;
};

// The only strong holder of the AppState; handlers keep weak references.
struct AppStateSlot {
  std::shared_ptr<AppState> state;
};

inline constexpr int CSS_PRIORITY_APP = 600;
inline constexpr int CSS_PRIORITY_THEME = 601;

}  // namespace vesk
