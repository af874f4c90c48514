/*
 * Builds the touch, highlight and shake behaviour of a friend item from free functions that keep
 * no state of their own. The recognizers only report to the actions passed in, so the caller
 * decides what a press means, with isInsidePressRect as its test for where the press ended.
 */
#include "cells/FriendItemParts.h"

#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/Layer.h"
#include "ui/View.h"

#include <utility>

namespace frienditem {

ui::Color pressedColor()
{
    return ui::Color::rgba(0.5, 0.5, 0.5, 0.7);
}

bool isInsidePressRect(ui::Point point)
{
    // All four edges count as inside: (80, 90) passes, (80.5, 10) does not.
    return point.x >= 0 && point.x <= kPressWidth && point.y >= 0 && point.y <= kPressHeight;
}

void addRecognizers(ui::View& area, const void* target, std::function<void(ui::GestureRecognizer&)> onTap,
    std::function<void(ui::GestureRecognizer&)> onLongPress)
{
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    press->setMinimumPressDuration(kLongPressDuration);
    press->addTarget(target, std::move(onLongPress));
    area.addGestureRecognizer(press);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(target, std::move(onTap));
    area.addGestureRecognizer(tap);
}

fnd::Value transformValue(const ui::AffineTransform& t)
{
    return fnd::Value::array({t.a, t.b, t.c, t.d, t.tx, t.ty});
}

std::optional<ui::AffineTransform> transformFromValue(const fnd::Value& value)
{
    if (!value.isArray() || value.size() != 6)
        return std::nullopt;
    return ui::AffineTransform {value[0].doubleValue(), value[1].doubleValue(), value[2].doubleValue(),
        value[3].doubleValue(), value[4].doubleValue(), value[5].doubleValue()};
}

void doAnimation(ui::View& view)
{
    // Both ends are rotations combined with the view's present transform, so an item that is
    // already scaled or moved shakes around that state instead of jumping back to the identity.
    const ui::AffineTransform current = view.transform();
    auto shake = std::make_shared<ui::BasicAnimation>();
    shake->keyPath = "transform";
    shake->fromValue = transformValue(ui::AffineTransform::rotation(-kShakeAngle).concat(current));
    shake->toValue = transformValue(ui::AffineTransform::rotation(kShakeAngle).concat(current));
    shake->duration = kShakeDuration;
    // Each sweep takes 0.1 s and is then played backwards, so a full swing lasts 0.2 s.
    shake->autoreverses = true;
    // The phone's largest float repeat count: without end.
    shake->repeatCount = ui::LayerAnimation::forever;
    shake->removedOnCompletion = false;
    view.layer().addAnimation(shake, kShakeKey);
}

std::int32_t tidValue(const FriendItemDic& dic)
{
    return fnd::intValue(dic.tid);
}

} // namespace frienditem
