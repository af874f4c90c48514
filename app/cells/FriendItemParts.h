#pragma once

// What the friends grid (pages/people) and the friend row (UCFriendCell) share about one friend item: the
// description an item is made from, the recognizers of its touch area, the grey highlight of a press, the
// rectangle a press must stay in to count as a tap, and the endless shake of delete mode.
//
// A touch area carries a tap recognizer and a long-press recognizer that begins after 0.05 s; once the long
// press has begun, the tap fails. So a quick tap is a tap, and anything longer is a press whose end decides.

#include "foundation/Value.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class GestureRecognizer;
class Image;
class View;
} // namespace ui

// One item description: "tid" (the id as decimal text), "displayName", "img" (a picture, may be missing)
// and "isTemplate".
struct FriendItemDic {
    std::string tid;
    std::string displayName;
    std::shared_ptr<ui::Image> img;
    bool isTemplate {false};
};

namespace frienditem {

inline constexpr double kLongPressDuration = 0.05;
inline constexpr double kTriggerDelay = 1.0;
inline constexpr double kClearDelay = 0.05;
inline constexpr double kShakeAngle = 0.05;
inline constexpr double kShakeDuration = 0.1;
inline constexpr const char* kShakeKey = "shakeAnimation";
// Where an item's press may wander and still be a tap, in the item's coordinates: 0..80 by 0..90.
inline constexpr double kPressWidth = 80;
inline constexpr double kPressHeight = 90;

// The grey of a pressed touch area.
ui::Color pressedColor();
// Whether a point of the item lies in 0 <= x <= 80, 0 <= y <= 90.
bool isInsidePressRect(ui::Point point);
// The tap and the long press (0.05 s) on the touch area, each calling its action with the recognizer.
void addRecognizers(ui::View& area, const void* target, std::function<void(ui::GestureRecognizer&)> onTap,
    std::function<void(ui::GestureRecognizer&)> onLongPress);
// The shake: the layer's transform rotated from -0.05 to +0.05 radian about z, 0.1 s, reversing, without
// end, kept on completion, under "shakeAnimation".
void doAnimation(ui::View& view);
// A transform as an animation value ([a, b, c, d, tx, ty]) and back.
fnd::Value transformValue(const ui::AffineTransform& transform);
std::optional<ui::AffineTransform> transformFromValue(const fnd::Value& value);
// The decimal text of "tid" as its integer value.
std::int32_t tidValue(const FriendItemDic& dic);

} // namespace frienditem
