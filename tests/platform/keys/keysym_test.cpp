/*
 * Compares the project's own key constants with GDK's, because the key tests use only the former
 * and would still pass if a value were wrong.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "platform/keys/keys.h"

namespace orvane::platform {
namespace {

TEST(Keysyms, AreTheToolkitsKeyValues) {
  namespace k = keysym;
  // The cast makes both sides unsigned; GDK's macros are plain int literals.
  EXPECT_EQ(k::kF5, unsigned(GDK_KEY_F5));
  EXPECT_EQ(k::kLeft, unsigned(GDK_KEY_Left));
  EXPECT_EQ(k::kRight, unsigned(GDK_KEY_Right));
  // Keypad keys have values of their own, apart from the main arrows and digits.
  EXPECT_EQ(k::kKpLeft, unsigned(GDK_KEY_KP_Left));
  EXPECT_EQ(k::kKpRight, unsigned(GDK_KEY_KP_Right));
  EXPECT_EQ(k::kKpAdd, unsigned(GDK_KEY_KP_Add));
  EXPECT_EQ(k::kKpSubtract, unsigned(GDK_KEY_KP_Subtract));
  EXPECT_EQ(k::kKp0, unsigned(GDK_KEY_KP_0));
  EXPECT_EQ(k::kKpInsert, unsigned(GDK_KEY_KP_Insert));
  EXPECT_EQ(k::kPlus, unsigned(GDK_KEY_plus));
  EXPECT_EQ(k::kEqual, unsigned(GDK_KEY_equal));
  EXPECT_EQ(k::kMinus, unsigned(GDK_KEY_minus));
  EXPECT_EQ(k::kUnderscore, unsigned(GDK_KEY_underscore));
  EXPECT_EQ(k::k0, unsigned(GDK_KEY_0));
  // Upper and lower case letters are separate key values, so both are checked.
  EXPECT_EQ(k::kR, unsigned(GDK_KEY_R));
  EXPECT_EQ(k::kr, unsigned(GDK_KEY_r));
  EXPECT_EQ(k::kF11, unsigned(GDK_KEY_F11));
  EXPECT_EQ(k::kP, unsigned(GDK_KEY_P));
  EXPECT_EQ(k::kp, unsigned(GDK_KEY_p));
  EXPECT_EQ(k::kF, unsigned(GDK_KEY_F));
  EXPECT_EQ(k::kf, unsigned(GDK_KEY_f));
  EXPECT_EQ(k::kQ, unsigned(GDK_KEY_Q));
  EXPECT_EQ(k::kq, unsigned(GDK_KEY_q));
  EXPECT_EQ(k::kW, unsigned(GDK_KEY_W));
  EXPECT_EQ(k::kw, unsigned(GDK_KEY_w));
}

}  // namespace
}  // namespace orvane::platform
