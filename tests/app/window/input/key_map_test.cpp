/*
 * Checks how input in a document window is turned into decisions: which action a key means,
 * whether a link opens at once, and which whole number a click position becomes. reading_action
 * takes the key with its modifiers, a remembered "g" and the kind of document, and keeps no state
 * itself; the caller passes in whether "g" came before. Link confirmation works the same way, with
 * the earlier activation and the current time handed in, so no window or real clock is needed.
 */
#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <limits>

#include "app/window/input/clicks.hpp"
#include "app/window/input/key_map.hpp"
#include "app/window/reading/link_actions.hpp"

namespace vesk {
namespace {

using A = ReadingAction;

// One key press with the state around it. Shift has no field because it already shows in the key
// value, as "G" against "g".
struct Case {
  guint key;
  bool ctrl, alt, after_g, is_note;
  A expected;
};

TEST(ReadingKeys, KeyAndStateDecideTheAction) {
  // "g" then "d" follows a link, while "d" alone does nothing, and a key with no meaning after "g"
  // acts as it would by itself, as "j" does. With ctrl and alt both held, the alt meaning is tried
  // first: Down moves the item although ctrl with an arrow does nothing, and "p" has no alt
  // meaning, so it falls through to the ctrl one.
  const std::vector<Case> cases = {
      // The block cursor in a note, scrolling in a code file.
      {GDK_KEY_j, false, false, false, true, A::NextBlock},
      {GDK_KEY_Down, false, false, false, true, A::NextBlock},
      {GDK_KEY_k, false, false, false, true, A::PreviousBlock},
      {GDK_KEY_j, false, false, false, false, A::ScrollDown},
      {GDK_KEY_Up, false, false, false, false, A::ScrollUp},
      // "g" is remembered; what follows it decides.
      {GDK_KEY_g, false, false, false, true, A::RememberG},
      {GDK_KEY_g, false, false, true, true, A::Top},
      {GDK_KEY_d, false, false, true, true, A::FollowLink},
      {GDK_KEY_d, false, false, false, true, A::None},
      {GDK_KEY_j, false, false, true, true, A::NextBlock},
      {GDK_KEY_Home, false, false, false, false, A::Top},
      {GDK_KEY_G, false, false, false, true, A::End},
      {GDK_KEY_End, false, false, false, false, A::End},
      // Pages.
      {GDK_KEY_space, false, false, false, true, A::PageDown},
      {GDK_KEY_Page_Down, false, false, false, false, A::PageDown},
      {GDK_KEY_b, false, false, false, true, A::PageUp},
      // Kind-dependent keys.
      {GDK_KEY_w, false, false, false, false, A::ToggleWrap},
      {GDK_KEY_w, false, false, false, true, A::None},
      {GDK_KEY_v, false, false, false, false, A::None},
      {GDK_KEY_V, false, false, false, true, A::ToggleSelection},
      {GDK_KEY_h, false, false, false, false, A::None},
      {GDK_KEY_h, false, false, false, true, A::ToggleHideDone},
      // Escape is always taken; unmapped plain keys are not.
      {GDK_KEY_Escape, false, false, false, false, A::Escape},
      {GDK_KEY_f, false, false, false, true, A::FocusMode},
      {GDK_KEY_K, false, false, false, true, A::None},
      {GDK_KEY_Left, false, false, false, true, A::None},
      {GDK_KEY_s, false, false, false, true, A::None},
      {GDK_KEY_Return, false, false, false, true, A::Activate},
      {GDK_KEY_KP_Enter, false, false, false, false, A::Activate},
      {GDK_KEY_Tab, false, false, false, true, A::SwitcherHeadings},
      {GDK_KEY_colon, false, false, false, true, A::SwitcherEverything},
      {GDK_KEY_N, false, false, false, true, A::PreviousMatch},
      {GDK_KEY_q, false, false, false, true, A::Close},
      // ctrl: switcher with or without shift, but not ctrl+arrows.
      {GDK_KEY_k, true, false, false, true, A::SwitcherEverything},
      {GDK_KEY_K, true, false, false, true, A::SwitcherEverything},
      {GDK_KEY_Up, true, false, false, true, A::None},
      {GDK_KEY_j, true, false, false, true, A::None},
      {GDK_KEY_p, true, false, false, true, A::SwitcherNotes},
      {GDK_KEY_o, true, false, false, true, A::Back},
      {GDK_KEY_i, true, false, false, true, A::Forward},
      {GDK_KEY_s, true, false, false, false, A::Save},
      {GDK_KEY_equal, true, false, false, true, A::ZoomIn},
      {GDK_KEY_KP_Subtract, true, false, false, true, A::ZoomOut},
      {GDK_KEY_0, true, false, false, true, A::ZoomReset},
      {GDK_KEY_g, true, false, true, true, A::None},
      // alt: list items only in notes; history either way; alt before ctrl.
      {GDK_KEY_k, false, true, false, true, A::MoveItemUp},
      {GDK_KEY_k, false, true, false, false, A::None},
      {GDK_KEY_Down, true, true, false, true, A::MoveItemDown},
      {GDK_KEY_Left, false, true, false, false, A::Back},
      {GDK_KEY_Right, false, true, false, true, A::Forward},
      {GDK_KEY_o, false, true, false, true, A::None},
      {GDK_KEY_k, true, true, false, true, A::MoveItemUp},
      {GDK_KEY_p, true, true, false, true, A::SwitcherNotes},
  };
  // The key's name and its state go into the failure message, since the rows differ in little else
  // and a bare key number would be hard to place.
  for (const auto& c : cases)
    EXPECT_EQ(reading_action(c.key, c.ctrl, c.alt, c.after_g, c.is_note), c.expected)
        << gdk_keyval_name(c.key) << " ctrl=" << c.ctrl << " alt=" << c.alt << " after_g=" << c.after_g
        << " note=" << c.is_note;
}

// While blocks are selected some keys mean something else than in reading: Enter on the keypad
// edits instead of activating, and Escape clears the selection.
TEST(ReadingKeys, BlockSelectionKeys) {
  EXPECT_EQ(selection_action(GDK_KEY_BackSpace), SelectionAction::Delete);
  EXPECT_EQ(selection_action(GDK_KEY_KP_Enter), SelectionAction::Edit);
  EXPECT_EQ(selection_action(GDK_KEY_x), SelectionAction::ToggleTasks);
  EXPECT_EQ(selection_action(GDK_KEY_y), SelectionAction::Copy);
  EXPECT_EQ(selection_action(GDK_KEY_Escape), SelectionAction::Clear);
  EXPECT_EQ(selection_action(GDK_KEY_j), SelectionAction::None);  // moves the cursor through the reading map
}

TEST(LinkConfirmation, TrustedSchemesOpenAtOnceOthersOnTheSameSecondActivation) {
  // The scheme is compared without regard to case, and text without a scheme isn't accepted.
  EXPECT_TRUE(trusted_scheme("HTTPS://example.org"));
  EXPECT_TRUE(trusted_scheme("mailto:a@b.c"));
  EXPECT_TRUE(trusted_scheme("Obsidian://open?vault=x"));
  EXPECT_FALSE(trusted_scheme("ftp://host/file"));
  EXPECT_FALSE(trusted_scheme("file:///etc/passwd"));
  EXPECT_FALSE(trusted_scheme("example.org/page"));

  const std::int64_t t = 1000000000;
  // An accepted scheme needs no earlier activation. Another one opens when the same address was
  // activated less than 5000000 clock units before: 4999999 is in time and 5000000 is too late.
  // Activating a different address doesn't count, however recent.
  EXPECT_TRUE(url_opens_now("http://a", std::nullopt, t));
  EXPECT_FALSE(url_opens_now("ftp://a", std::nullopt, t));
  EXPECT_TRUE(url_opens_now("ftp://a", LinkConfirm{"ftp://a", t - 4999999}, t));
  EXPECT_FALSE(url_opens_now("ftp://a", LinkConfirm{"ftp://a", t - 5000000}, t));
  EXPECT_FALSE(url_opens_now("ftp://a", LinkConfirm{"ftp://b", t - 1}, t));
}

// Fractions are cut towards zero, so -3.7 gives -3 and not -4. Converting a double that doesn't
// fit the integer type is undefined in C++, so values out of range go to the nearest limit and
// NaN, which has no nearest, becomes 0.
TEST(ClickCoordinates, TruncateAndSaturate) {
  EXPECT_EQ(click_coordinate(12.9), 12);
  EXPECT_EQ(click_coordinate(-3.7), -3);
  EXPECT_EQ(click_coordinate(std::nan("")), 0);
  EXPECT_EQ(click_coordinate(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(click_coordinate(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace vesk
