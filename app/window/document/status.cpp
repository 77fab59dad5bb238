/*
 * Turns the state of a window's document and view into the text and CSS classes of its status
 * label. update_status gathers that state into a StatusInputs, status_text picks the one text to
 * show from it without touching a widget, and update_status puts the result on the label. The
 * label doesn't follow the state by itself, so a change shows only after the next update_status.
 * show_message makes that call twice, when it sets the message and when the timer clears it.
 */
#include "app/window/document/status.hpp"

#include <algorithm>

namespace vesk {

namespace {

std::string language_name(const DocumentKind& kind) {
  return kind.language ? std::string(*kind.language) : std::string("text");
}

// substr clamps the length, so an `s` shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string reading_text(const StatusInputs& in) {
  // Matches win over the mode text even when the find entry is hidden. current_match counts from
  // 0, so 0 with 3 matches reads "1 of 3".
  if (in.find_matches > 0)
    return std::to_string(in.current_match + 1) + " of " + std::to_string(in.find_matches);
  if (in.find_visible) return "no matches";
  switch (in.kind.kind) {
    case DocumentKind::Kind::None:
      return "";
    case DocumentKind::Kind::Code:
      return "CODE \u00b7 " + language_name(in.kind) + " \u00b7 " + std::to_string(in.word_count) + " lines";
    case DocumentKind::Kind::Note:
      break;
  }
  // block_position brings its own leading separator, so an empty one leaves no stray dot.
  std::string text = "READ \u00b7 " + std::to_string(in.word_count) + " words" + in.block_position;
  if (in.focus_mode) text += " \u00b7 focus";
  // With 5 tasks, 2 of them ticked and hide_done set, this adds "2/5 done, hidden".
  if (in.tasks > 0)
    text += " \u00b7 " + std::to_string(in.ticked) + "/" + std::to_string(in.tasks) + " done" +
            (in.hide_done ? ", hidden" : "");
  if (in.readable && !in.on_disk) text += " \u00b7 new, not saved yet";
  return text;
}

}  // namespace

// The order of the tests is the priority: a message covers the banners, a banner covers the mode.
// The covered texts stay in the inputs, so a banner shows again once the message is gone.
StatusText status_text(const StatusInputs& in) {
  // Only the opening words mark a message as an error, so a caller that rewords "NOT SAVED" loses
  // the error class.
  if (in.message) return {*in.message, false, starts_with(*in.message, "NOT SAVED")};
  if (in.not_saved_banner) return {*in.not_saved_banner, false, true};
  if (in.disk_banner) return {*in.disk_banner, false, true};
  if (in.partial_banner) return {*in.partial_banner, false, true};
  if (in.waiting)
    return {"LOADING \u00b7 " + std::to_string(in.word_count) + " words \u00b7 waits for the rest of the note, then acts",
            false, false};
  if (in.editing) {
    // Uses the live buffer's line count here, while reading_text takes the count stored with the
    // rendering.
    if (in.kind.is_code())
      return {"\u25cf EDIT \u00b7 " + language_name(in.kind) + " \u00b7 " + std::to_string(in.buffer_lines) + " lines",
              true, false};
    if (in.whole_note) return {"\u25cf SOURCE \u00b7 whole note \u00b7 esc to finish", true, false};
    if (in.readable && !in.on_disk) return {"\u25cf NEW NOTE \u00b7 saved once you type \u00b7 esc to finish", true, false};
    return {"\u25cf EDIT \u00b7 " + std::to_string(in.word_count) + " words \u00b7 esc to finish", true, false};
  }
  if (in.selected_blocks && in.kind.is_note()) {
    const std::size_t n = *in.selected_blocks;
    return {"SELECT \u00b7 " + std::to_string(n) + " block" + (n != 1 ? "s" : "") +
                " \u00b7 d delete \u00b7 y copy \u00b7 e edit \u00b7 x tick \u00b7 esc",
            true, false};
  }
  return {reading_text(in), false, false};
}

void update_status(WindowState& w) {
  const auto& doc = w.doc;
  const auto& vp = view_private(w.view);
  StatusInputs in;
  in.message = doc.message;
  in.not_saved_banner = doc.not_saved_banner;
  in.disk_banner = doc.disk_banner;
  in.partial_banner = doc.partial_banner;
  in.kind = doc.kind;
  in.editing = w.edit.has_value();
  in.waiting = !doc.waiting.empty();
  in.whole_note = w.edit && w.edit->whole_note;
  in.readable = doc.readable;
  in.on_disk = doc.on_disk;
  in.hide_done = doc.hide_done;
  in.focus_mode = vp.focus_mode;
  in.word_count = doc.rendered.word_count;
  in.buffer_lines = static_cast<std::size_t>(
      gtk_text_buffer_get_line_count(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view))));
  in.find_matches = doc.find_matches.size();
  in.current_match = doc.current_match;
  in.find_visible = gtk_widget_get_visible(GTK_WIDGET(w.find_entry));
  // Both ends of the run are included: blocks 2 to 4 give 4 - 2 + 1 = 3.
  if (const auto run = w.hooks.block_selection(w)) in.selected_blocks = run->second - run->first + 1;
  if (vp.selected) in.block_position = block_position_text(w.view, *vp.selected);
  in.tasks = doc.rendered.tasks.size();
  in.ticked = static_cast<std::size_t>(std::count_if(doc.rendered.tasks.begin(), doc.rendered.tasks.end(),
                                                     [](const TaskMark& t) { return t.ticked != 0; }));
  const StatusText status = status_text(in);
  gtk_label_set_text(w.mode_label, status.text.c_str());
  // Removes the class as well as adding it, since the label keeps its classes between updates and
  // would still look like an edit or error afterwards.
  auto set_class = [&](const char* name, bool on) {
    if (on)
      gtk_widget_add_css_class(GTK_WIDGET(w.mode_label), name);
    else
      gtk_widget_remove_css_class(GTK_WIDGET(w.mode_label), name);
  };
  set_class("edit", status.edit);
  set_class("error", status.error);
}

void show_message(WindowState& w, std::string_view text, guint duration_ms) {
  w.doc.message = std::string(text);
  // The timer holds a weak pointer so that a pending message doesn't keep the window's state
  // alive.
  std::weak_ptr<WindowState> weak = w.weak_from_this();
  w.doc.message_timer = Source(add_timeout(duration_ms, [weak] {
    with_window(weak, [](WindowState& win) {
      win.doc.message.reset();
      win.doc.message_timer.ended();
      update_status(win);
    });
    return false;
  }));
  update_status(w);
}

}  // namespace vesk
