/*
 * Translates a key press into an action without touching the window or keeping any state.
 * reading_action picks one of three tables by modifier and depends on its caller for what it can't
 * know: whether a "g" came just before and whether the document is a note. selection_action is a
 * separate, smaller table for a selected run. A key without a meaning gives None in both.
 */
#include "app/window/input/key_map.hpp"

namespace vesk {

namespace {

using A = ReadingAction;

// Alt is looked at before ctrl for these, so ctrl+alt+"j" still moves an item.
A alt_action(guint key, bool is_note) {
  // Moving list items needs a note, while going back and forward works in other documents too.
  switch (key) {
    case GDK_KEY_j:
    case GDK_KEY_Down:
      return is_note ? A::MoveItemDown : A::None;
    case GDK_KEY_k:
    case GDK_KEY_Up:
      return is_note ? A::MoveItemUp : A::None;
    case GDK_KEY_Left:
      return A::Back;
    case GDK_KEY_Right:
      return A::Forward;
    default:
      return A::None;
  }
}

// Must list the same keys as alt_action. A key added only there would never reach it, since
// reading_action asks here first.
bool alt_first(guint key) {
  switch (key) {
    case GDK_KEY_j:
    case GDK_KEY_Down:
    case GDK_KEY_k:
    case GDK_KEY_Up:
    case GDK_KEY_Left:
    case GDK_KEY_Right:
      return true;
    default:
      return false;
  }
}

A ctrl_action(guint key) {
  switch (key) {
    case GDK_KEY_comma:
      return A::ShowSettings;
    case GDK_KEY_plus:
    // "equal" is accepted beside "plus" because many layouts put plus on the same key with shift,
    // so zooming in works without holding shift.
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return A::ZoomIn;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return A::ZoomOut;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return A::ZoomReset;
    case GDK_KEY_k:
    // With shift held the key arrives as a capital, so both forms are listed for this one.
    case GDK_KEY_K:
      return A::SwitcherEverything;
    case GDK_KEY_p:
      return A::SwitcherNotes;
    case GDK_KEY_s:
      return A::Save;
    case GDK_KEY_r:
      return A::Redo;
    case GDK_KEY_i:
      return A::Forward;
    case GDK_KEY_o:
      return A::Back;
    case GDK_KEY_e:
      return A::EditNoteSource;
    default:
      return A::None;
  }
}

A plain_action(guint key, bool after_g, bool is_note) {
  switch (key) {
    case GDK_KEY_j:
    case GDK_KEY_Down:
      return is_note ? A::NextBlock : A::ScrollDown;
    case GDK_KEY_k:
    case GDK_KEY_Up:
      return is_note ? A::PreviousBlock : A::ScrollUp;
    case GDK_KEY_space:
    case GDK_KEY_Page_Down:
      return A::PageDown;
    case GDK_KEY_b:
    case GDK_KEY_Page_Up:
      return A::PageUp;
    case GDK_KEY_g:
      // The first "g" gives RememberG and the second, with `after_g` set, gives Top. "g" then "d"
      // follows a link, while "d" alone does nothing. Other keys ignore `after_g`, so "g" then "j"
      // acts as a plain "j".
      return after_g ? A::Top : A::RememberG;
    case GDK_KEY_Home:
      return A::Top;
    case GDK_KEY_G:
    case GDK_KEY_End:
      return A::End;
    case GDK_KEY_d:
      return after_g ? A::FollowLink : A::None;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return A::Activate;
    case GDK_KEY_Tab:
      return A::SwitcherHeadings;
    case GDK_KEY_colon:
      return A::SwitcherEverything;
    case GDK_KEY_slash:
      return A::OpenFind;
    case GDK_KEY_n:
      return A::NextMatch;
    case GDK_KEY_N:
      return A::PreviousMatch;
    case GDK_KEY_v:
    case GDK_KEY_V:
      return is_note ? A::ToggleSelection : A::None;
    case GDK_KEY_h:
      return is_note ? A::ToggleHideDone : A::None;
    case GDK_KEY_w:
      // The reverse of the keys above: wrapping is for documents that are not notes.
      return is_note ? A::None : A::ToggleWrap;
    case GDK_KEY_x:
      return A::ToggleTask;
    case GDK_KEY_y:
      return A::CopyBlock;
    case GDK_KEY_e:
      return A::EditBlock;
    case GDK_KEY_o:
      return A::NewBlockBelow;
    case GDK_KEY_r:
      return A::Reload;
    case GDK_KEY_u:
      return A::Undo;
    case GDK_KEY_q:
      return A::Close;
    case GDK_KEY_f:
      return A::FocusMode;
    case GDK_KEY_Escape:
      return A::Escape;
    default:
      return A::None;
  }
}

}  // namespace

ReadingAction reading_action(guint key, bool ctrl, bool alt, bool after_g, bool is_note) {
  // Alt+ctrl+"j" is settled here as MoveItemDown. Alt+ctrl+"s" fails the test and goes on to
  // ctrl_action as Save.
  if (alt && alt_first(key)) return alt_action(key, is_note);
  if (ctrl) return ctrl_action(key);
  // Without this, alt with some other letter would act as the bare letter, and alt+"q" would
  // close.
  if (alt) return A::None;
  return plain_action(key, after_g, is_note);
}

// Some keys differ from reading mode: "d" deletes at once without a "g" before it, and Return
// edits the run. Modifiers are not passed in, so the caller has to sort those out first.
SelectionAction selection_action(guint key) {
  switch (key) {
    case GDK_KEY_d:
    case GDK_KEY_BackSpace:
    case GDK_KEY_Delete:
      return SelectionAction::Delete;
    case GDK_KEY_e:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return SelectionAction::Edit;
    case GDK_KEY_x:
      return SelectionAction::ToggleTasks;
    case GDK_KEY_y:
      return SelectionAction::Copy;
    case GDK_KEY_Escape:
      return SelectionAction::Clear;
    default:
      return SelectionAction::None;
  }
}

}  // namespace vesk
