/*
 * Option bits for view animations. The low bits are independent flags, bits 16 to 19 hold a curve
 * number from 0 to 3, and bits 20 to 23 hold a transition number from 0 to 5, so one curve and one
 * transition can be ORed with flags.
 */
#pragma once
// Options of view animations and view transitions.

namespace ui {

enum AnimationOptions : unsigned {
  AnimationNone = 0,
  AnimationLayoutSubviews = 1u << 0,
  AnimationAllowUserInteraction = 1u << 1,
  AnimationBeginFromCurrentState = 1u << 2,
  AnimationRepeat = 1u << 3,
  AnimationAutoreverse = 1u << 4,
  // The zero values are the defaults: ease-in-out and no transition.
  AnimationCurveEaseInOut = 0,
  AnimationCurveEaseIn = 1u << 16,
  AnimationCurveEaseOut = 2u << 16,
  AnimationCurveLinear = 3u << 16,
  AnimationTransitionNone = 0,
  AnimationTransitionFlipFromLeft = 1u << 20,
  AnimationTransitionFlipFromRight = 2u << 20,
  AnimationTransitionCurlUp = 3u << 20,
  AnimationTransitionCurlDown = 4u << 20,
  AnimationTransitionCrossDissolve = 5u << 20,
};

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// The order matches the transition numbers of AnimationOptions, 0 to 5.
enum class ViewTransition { None, FlipFromLeft, FlipFromRight, CurlUp, CurlDown, CrossDissolve };

}  // namespace ui
