/*
 * Gives posters and observers one shared spelling for each notification name and user-info key, as
 * compile-time views of string literals. The literals live as long as the program, so a view of
 * one can be kept without copying. A poster passes a name, a sender and a value to
 * detail::postNotification, which forwards them to the default centre. The inline definitions let
 * many source files include these constants without clashing at link time.
 */
#pragma once

// The names of the notifications the toolkit posts through the default notification centre, and the keys
// of their user info.

#include "foundation/Value.h"

#include <string_view>

namespace ui {

// The text starts with UI although the constant's name does not. Code that spells a name out
// instead of using the constant has to match the text.
inline constexpr std::string_view DeviceOrientationDidChangeNotification
    = "UIDeviceOrientationDidChangeNotification";
inline constexpr std::string_view KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr std::string_view KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr std::string_view KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr std::string_view KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr std::string_view TextFieldTextDidBeginEditingNotification
    = "UITextFieldTextDidBeginEditingNotification";
inline constexpr std::string_view TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr std::string_view TextFieldTextDidEndEditingNotification
    = "UITextFieldTextDidEndEditingNotification";
inline constexpr std::string_view TextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr std::string_view ApplicationDidFinishLaunchingNotification
    = "UIApplicationDidFinishLaunchingNotification";
inline constexpr std::string_view ApplicationDidBecomeActiveNotification
    = "UIApplicationDidBecomeActiveNotification";
inline constexpr std::string_view ApplicationWillResignActiveNotification
    = "UIApplicationWillResignActiveNotification";
inline constexpr std::string_view ApplicationDidEnterBackgroundNotification
    = "UIApplicationDidEnterBackgroundNotification";
inline constexpr std::string_view ApplicationWillEnterForegroundNotification
    = "UIApplicationWillEnterForegroundNotification";
inline constexpr std::string_view ApplicationWillTerminateNotification
    = "UIApplicationWillTerminateNotification";
inline constexpr std::string_view ApplicationDidReceiveMemoryWarningNotification
    = "UIApplicationDidReceiveMemoryWarningNotification";

// Keyboard user info: frames as {"x","y","width","height"} dictionaries, the duration in seconds.
inline constexpr std::string_view KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
// Same dictionary form as the begin frame, under its own key, so one user info can carry both.
inline constexpr std::string_view KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
// In seconds, so a quarter of a second is 0.25, not 250.
inline constexpr std::string_view KeyboardAnimationDurationUserInfoKey
    = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr std::string_view KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

namespace detail {
// The name is copied during the call, so a view of a temporary string is fine here. Without
// userInfo, a default-constructed Value is posted.
void postNotification(std::string_view name, const void* sender, fnd::Value userInfo = {});
} // namespace detail

} // namespace ui
