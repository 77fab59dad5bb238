/*
 * Builds a note window from the inside out: the tag table and its buffer, the view, the panes
 * around it, then the top-level window. Most widgets get their properties in a single step through
 * make, fed by small helpers that wrap each value. Signals are connected only once the widgets sit
 * in the shared WindowState, because the connecting code reads them from there. The handlers that
 * need the state hold it weakly, while the application's window list keeps a strong reference
 * until the window closes. Code in lower layers reaches editing and the switcher through the hooks
 * filled in here.
 */
#include "app/window/build_window.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/style/tag_colours.hpp"
#include "app/style/tag_runs.hpp"
#include "app/window/document/disk.hpp"
#include "app/window/document/document.hpp"
#include "app/window/document/render_document.hpp"
#include "app/window/document/scroll.hpp"
#include "app/window/editing/completion_popup.hpp"
#include "app/window/editing/edit.hpp"
#include "app/window/editing/edit_guards.hpp"
#include "app/window/editing/resume_edit.hpp"
#include "app/window/editing/selection.hpp"
#include "app/window/input/clicks.hpp"
#include "app/window/input/keys.hpp"
#include "app/window/reading/find.hpp"
#include "app/window/switcher/new_note.hpp"
#include "app/window/switcher/switcher.hpp"
#include "core/config.hpp"

namespace vesk {

namespace {

// Splits the pairs into the two parallel arrays GObject wants. T must be the C struct that belongs
// to the given type, because the cast at the end checks nothing at run time.
template <class T>
T* make(GType type, std::initializer_list<std::pair<const char*, GValue>> props) {
  std::vector<const char*> names;
  std::vector<GValue> values;
  for (const auto& [name, value] : props) {
    names.push_back(name);
    values.push_back(value);
  }
  GObject* object = g_object_new_with_properties(type, static_cast<guint>(names.size()), names.data(), values.data());
  // The vector holds plain byte copies of the caller's values, sharing their strings and object
  // references. GValue has no destructor, so each value is released once, here; unsetting the
  // originals as well would release them twice.
  for (auto& v : values) g_value_unset(&v);
  // g_error ends the program, so callers can use the result without a null check.
  if (!object) g_error("vesk: could not create a widget");
  return reinterpret_cast<T*>(object);
}

// One property value of a widget being created.
template <class T, class U>
GValue value_of(GType type, void (*set)(GValue*, T), U x) {
  GValue v = G_VALUE_INIT;
  // A GValue setter works only on a value already initialised to a matching type. The argument is
  // then converted to the setter's own parameter type, so a C++ bool goes in as a gboolean.
  g_value_init(&v, type);
  set(&v, static_cast<T>(x));
  return v;
}

GValue boolean(bool b) { return value_of(G_TYPE_BOOLEAN, g_value_set_boolean, b); }
GValue integer(int i) { return value_of(G_TYPE_INT, g_value_set_int, i); }
GValue floating(float f) { return value_of(G_TYPE_FLOAT, g_value_set_float, f); }
// An enum property has its own registered type, so the type has to be passed along with the
// number.
GValue enumeration(GType type, int e) { return value_of(type, g_value_set_enum, e); }
// The string is copied into the value, and make frees that copy after the widget has been created.
GValue text(const char* s) { return value_of(G_TYPE_STRING, g_value_set_string, s); }
// Takes a reference for the value's lifetime only. A new child widget is still floating at this
// point, and the parent that receives it takes over ownership.
GValue object(gpointer o) { return value_of(G_TYPE_OBJECT, g_value_set_object, o); }

// Drops the application's strong reference, which may be the last one. The pointer is only
// compared, never followed, and a window that is not listed changes nothing.
void unregister_window(AppState& app, const WindowState* window) {
  auto& list = app.windows;
  list.erase(std::remove_if(list.begin(), list.end(), [window](const auto& w) { return w.get() == window; }),
             list.end());
}

// The calls of lower areas into upper ones (see WindowHooks).
WindowHooks window_hooks() {
  // The document code calls through this table: replacing a note's text, for example, ends the
  // live edit with end_edit and later hands it to resume_edit, without including the editing
  // headers.
  WindowHooks h;
  h.guard_buffer = connect_edit_guards;
  h.end_edit = end_edit;
  h.commit_edit = commit_edit;
  h.resume_edit = resume_edit;
  h.start_open_edit = start_open_edit;
  h.block_selection = block_selection;
  h.open_switcher = [](WindowState& w, bool notes_only) {
    open_switcher(w, notes_only ? SwitcherMode::Notes : SwitcherMode::Everything);
  };
  h.start_new_note = start_new_note;
  return h;
}

// The state must already be owned by a shared_ptr, or the weak pointer taken here is empty. The
// view needs its buffer and its place in the scroller first, as both are read below.
void connect_window_signals(WindowState& w) {
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  // The scroller handed the view this adjustment when it took it as its child. Its page size is
  // the visible width, its value the sideways scroll position.
  if (GtkAdjustment* h = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(w.view))) {
    connect_signal<void, GtkAdjustment*, GParamSpec*>(h, "notify::page-size", [weak](GtkAdjustment* a, GParamSpec*) {
      with_window(weak, [a](WindowState& win) { on_page_width_changed(win, a); });
    });
    connect_signal<void, GtkAdjustment*>(h, "value-changed", [weak](GtkAdjustment* a) {
      with_window(weak, [a](WindowState& win) { pin_horizontal_scroll(win, a); });
    });
  }
  connect_signal<void, GtkWindow*, GParamSpec*>(w.window, "notify::is-active", [weak](GtkWindow* win, GParamSpec*) {
    with_window(weak, [win](WindowState& x) {
      // The property changes on gaining focus as well as on losing it; only losing it saves.
      if (!gtk_window_is_active(win)) save_document(x, false);
    });
  });
  connect_signal<gboolean, GtkWindow*>(w.window, "close-request", [weak](GtkWindow*) -> gboolean {
    auto x = weak.lock();
    if (!x) return FALSE;
    // TRUE keeps the window open and also stops the signal, so the handler connected later in
    // build_window does not run and the window stays registered.
    if (!confirm_leave(*x)) return TRUE;
    stop_watching(*x);
    // Let go of while idle, not with the view: a long note's buffer takes
    // GTK seconds to free at once.
    release_buffer_later(GTK_TEXT_BUFFER(g_object_ref(gtk_text_view_get_buffer(GTK_TEXT_VIEW(x->view)))));
    return FALSE;
  });
  // Every buffer the view gets reports its changes, for the autosave.
  auto watch_buffer = [weak](GtkTextBuffer* buffer) {
    connect_signal<void, GtkTextBuffer*>(buffer, "changed", [weak](GtkTextBuffer*) {
      with_window(weak, [](WindowState& x) { on_buffer_changed(x); });
    });
    connect_signal<void, GtkTextBuffer*, GParamSpec*>(buffer, "notify::cursor-position", [weak](GtkTextBuffer*, GParamSpec*) {
      with_window(weak, [](WindowState& x) { on_cursor_moved(x); });
    });
  };
  // notify::buffer reports only later replacements, so the buffer already in the view is watched
  // by hand.
  watch_buffer(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)));
  connect_signal<void, GtkTextView*, GParamSpec*>(w.view, "notify::buffer", [watch_buffer](GtkTextView* view, GParamSpec*) {
    watch_buffer(gtk_text_view_get_buffer(view));
  });
  // Keys reach the window's map before the focused widget; clicks and the
  // pointer are the view's own.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  connect_signal<gboolean, GtkEventControllerKey*, guint, guint, GdkModifierType>(
      keys, "key-pressed", [weak](GtkEventControllerKey*, guint key, guint, GdkModifierType state) -> gboolean {
        // The result decides the key's fate: TRUE uses it up, FALSE lets it travel on to the
        // focused widget.
        return on_key_pressed(weak, key, state);
      });
  // The widget takes ownership of the controller, so nothing is unreferenced here; the same goes
  // for those below.
  gtk_widget_add_controller(GTK_WIDGET(w.window), keys);
  GtkGesture* click = gtk_gesture_click_new();
  // Button 0 means any button, where a gesture listens to the primary one by default. The handler
  // therefore asks which button it was.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  connect_signal<void, GtkGestureClick*, int, double, double>(
      click, "released", [weak](GtkGestureClick* g, int n_press, double x, double y) {
        const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(g));
        with_window(weak, [&](WindowState& win) { on_click(win, button, n_press, x, y); });
      });
  gtk_widget_add_controller(GTK_WIDGET(w.view), GTK_EVENT_CONTROLLER(click));
  GtkEventController* motion = gtk_event_controller_motion_new();
  connect_signal<void, GtkEventControllerMotion*, double, double>(
      motion, "motion", [weak](GtkEventControllerMotion*, double x, double y) {
        with_window(weak, [&](WindowState& win) { on_motion(win, x, y); });
      });
  gtk_widget_add_controller(GTK_WIDGET(w.view), motion);
  // A wheel turn is the reader scrolling: a held spot lets go first. The
  // scroller still does the scrolling.
  GtkEventController* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  // In the capture phase the hold ends before the scroller handles the turn, and returning FALSE
  // passes the event on to it.
  gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
  connect_signal<gboolean, GtkEventControllerScroll*, double, double>(
      wheel, "scroll", [weak](GtkEventControllerScroll*, double, double) -> gboolean {
        with_window(weak, [](WindowState& win) { end_scroll_hold(win); });
        return FALSE;
      });
  gtk_widget_add_controller(GTK_WIDGET(w.scroller), wheel);
  // A new width rewraps every line: the block at the top stays where it is.
  view_private(w.view).width_will_change = [weak] { with_window(weak, [](WindowState& win) { hold_reading_place(win); }); };
  connect_signal<void, GtkWidget*, GParamSpec*>(GTK_WIDGET(w.view), "notify::has-focus",
                                                [](GtkWidget* view, GParamSpec*) { gtk_widget_queue_draw(view); });
}

}  // namespace

// The application state must itself be owned by a shared_ptr, or the weak pointer used for
// unregistering is empty and the window stays in the list. The window is returned without being
// presented.
std::shared_ptr<WindowState> build_window(GtkApplication* application, AppState& app) {
  const Theme& theme = app.theme;
  auto w = std::make_shared<WindowState>();
  w->hooks = window_hooks();
  // The local reference goes when this function returns, so the raw pointer stored next relies on
  // the tag set's own.
  const auto table = Ref<GtkTextTagTable>::adopt(gtk_text_tag_table_new());
  w->tag_table = table.get();  // the tag set holds it
  w->tags = build_tag_set(w->tag_table);
  apply_theme_to_tags(*w->tags, theme);

  w->view = make<VeskView>(VESK_TYPE_VIEW, {{"editable", boolean(false)},
                                            {"cursor-visible", boolean(false)},
                                            {"wrap-mode", enumeration(GTK_TYPE_WRAP_MODE, GTK_WRAP_WORD_CHAR)},
                                            {"top-margin", integer(52)},
                                            {"bottom-margin", integer(120)}});
  // A buffer accepts only tags from its own table, so it is made with the window's. Left unset,
  // the view would create a buffer with a separate table. The view keeps its own reference.
  gtk_text_view_set_buffer(GTK_TEXT_VIEW(w->view),
                           Ref<GtkTextBuffer>::adopt(gtk_text_buffer_new(w->tag_table)).get());

  // With no horizontal scrollbar, long lines wrap instead. The vertical expansion gives the view
  // all the height the status row leaves over.
  w->scroller = make<GtkScrolledWindow>(GTK_TYPE_SCROLLED_WINDOW,
                                        {{"child", object(w->view)},
                                         {"hscrollbar-policy", enumeration(GTK_TYPE_POLICY_TYPE, GTK_POLICY_NEVER)},
                                         {"vexpand", boolean(true)}});
  // Cutting at the start keeps the end of a long path readable, where the file name is.
  w->message_label = make<GtkLabel>(GTK_TYPE_LABEL, {{"xalign", floating(0.0f)},
                                                     {"hexpand", boolean(true)},
                                                     {"ellipsize", enumeration(PANGO_TYPE_ELLIPSIZE_MODE, PANGO_ELLIPSIZE_START)}});
  // Hidden, it takes no width from the message. Shown, both expand and share the spare room.
  w->find_entry = make<GtkEntry>(GTK_TYPE_ENTRY, {{"hexpand", boolean(true)},
                                                  {"visible", boolean(false)},
                                                  {"placeholder-text", text("find in note")}});
  w->find_prompt = make<GtkLabel>(GTK_TYPE_LABEL, {{"label", text("/")}, {"visible", boolean(false)}});
  gtk_widget_add_css_class(GTK_WIDGET(w->find_prompt), "mode");
  GtkWidget* find_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(find_bar), GTK_WIDGET(w->find_prompt));
  gtk_box_append(GTK_BOX(find_bar), GTK_WIDGET(w->find_entry));
  w->mode_label = GTK_LABEL(gtk_label_new(""));
  gtk_widget_add_css_class(GTK_WIDGET(w->mode_label), "mode");
  GtkWidget* status = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 16);
  gtk_widget_add_css_class(status, "status");
  gtk_box_append(GTK_BOX(status), GTK_WIDGET(w->message_label));
  gtk_box_append(GTK_BOX(status), find_bar);
  gtk_box_append(GTK_BOX(status), GTK_WIDGET(w->mode_label));
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(column), GTK_WIDGET(w->scroller));
  gtk_box_append(GTK_BOX(column), status);

  w->switcher_entry = make<GtkEntry>(GTK_TYPE_ENTRY, {{"placeholder-text", text("Jump to a note, heading or command")}});
  w->switcher_list = make<GtkListBox>(GTK_TYPE_LIST_BOX,
                                      {{"selection-mode", enumeration(GTK_TYPE_SELECTION_MODE, GTK_SELECTION_SINGLE)}});
  // The list grows with its rows up to a limit, given room: rows 200 pixels high get 200, rows 900
  // pixels high get 380 and scroll.
  GtkWidget* list_scroller = GTK_WIDGET(make<GtkScrolledWindow>(
      GTK_TYPE_SCROLLED_WINDOW, {{"child", object(w->switcher_list)},
                                 {"hscrollbar-policy", enumeration(GTK_TYPE_POLICY_TYPE, GTK_POLICY_NEVER)},
                                 {"propagate-natural-height", boolean(true)},
                                 {"max-content-height", integer(380)}}));
  w->switcher = make<GtkBox>(GTK_TYPE_BOX, {{"orientation", enumeration(GTK_TYPE_ORIENTATION, GTK_ORIENTATION_VERTICAL)},
                                            {"halign", enumeration(GTK_TYPE_ALIGN, GTK_ALIGN_CENTER)},
                                            {"valign", enumeration(GTK_TYPE_ALIGN, GTK_ALIGN_START)},
                                            {"margin-top", integer(56)},
                                            {"width-request", integer(580)},
                                            {"visible", boolean(false)}});
  gtk_widget_add_css_class(GTK_WIDGET(w->switcher), "palette");
  gtk_box_append(w->switcher, GTK_WIDGET(w->switcher_entry));
  gtk_box_append(w->switcher, list_scroller);

  // The picture lies over the note but can't be a pointer target, so clicks and motion reach the
  // view beneath even while it shows.
  w->still = make<GtkPicture>(GTK_TYPE_PICTURE, {{"halign", enumeration(GTK_TYPE_ALIGN, GTK_ALIGN_START)},
                                                 {"valign", enumeration(GTK_TYPE_ALIGN, GTK_ALIGN_START)},
                                                 {"can-shrink", boolean(true)},
                                                 {"content-fit", enumeration(GTK_TYPE_CONTENT_FIT, GTK_CONTENT_FIT_FILL)},
                                                 {"can-target", boolean(false)},
                                                 {"visible", boolean(false)}});
  gtk_widget_add_css_class(GTK_WIDGET(w->still), "still");
  w->overlay = make<GtkOverlay>(GTK_TYPE_OVERLAY, {{"child", object(column)}});
  // Later overlays are drawn above earlier ones, so the switcher covers the picture.
  gtk_overlay_add_overlay(w->overlay, GTK_WIDGET(w->still));
  gtk_overlay_add_overlay(w->overlay, GTK_WIDGET(w->switcher));

  w->window = make<GtkApplicationWindow>(GTK_TYPE_APPLICATION_WINDOW, {{"application", object(application)},
                                                                       {"title", text("vesk")},
                                                                       {"default-width", integer(980)},
                                                                       {"default-height", integer(1040)},
                                                                       {"decorated", boolean(false)},
                                                                       {"child", object(w->overlay)}});
  gtk_widget_add_css_class(GTK_WIDGET(w->window), "vesk");

  w->doc.hide_done = load_config().hide_done;
  w->doc.theme = theme;
  view_private(w->view).palette = build_view_palette(theme);
  gtk_widget_queue_draw(GTK_WIDGET(w->view));
  // GTK only lends the widget's context, so the tag set takes a reference of its own.
  w->tags->pango_context = Ref<PangoContext>::retain(gtk_widget_get_pango_context(GTK_WIDGET(w->view)));
  // The window has no real width before it is shown, so the margins start from the default width
  // set above. Change the two numbers together.
  layout_margins(*w, 980);
  connect_window_signals(*w);
  connect_switcher(*w);
  connect_find_entry(*w);
  set_text_size(*w, app.text_size);
  // Only the variable's presence counts: a value of 0 fixes the size too.
  if (std::getenv("VESK_FLOAT")) gtk_window_set_resizable(GTK_WINDOW(w->window), FALSE);

  std::weak_ptr<AppState> weak_app = app.weak_from_this();
  // Kept only to find the list entry. A strong pointer here would make the window's own signal
  // handler keep its state alive.
  const WindowState* identity = w.get();
  // Runs after the handler from connect_window_signals, and only if that one let the close go
  // ahead.
  connect_signal<gboolean, GtkWindow*>(w->window, "close-request", [weak_app, identity](GtkWindow*) -> gboolean {
    if (auto a = weak_app.lock()) unregister_window(*a, identity);
    return FALSE;
  });
  std::weak_ptr<WindowState> weak = w;
  connect_signal<void, GtkWidget*>(w->window, "destroy", [weak](GtkWidget*) {
    // The state can outlive its widgets while someone still holds the returned pointer; the flag
    // records that the widget pointers in it are no longer usable.
    if (auto s = weak.lock()) s->destroyed = true;
  });
  app.windows.push_back(w);
  return w;
}

}  // namespace vesk
