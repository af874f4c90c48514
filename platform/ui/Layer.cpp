/*
 * Maintains a tree of layers and the keyed animations attached to each. Setters of animatable
 * properties skip equal values, then let implicitChange attach an animation before they store the
 * new value. An animation ends through finish when its run loop item fires, or through stopEarly
 * when it is removed or replaced; the stopped flag keeps its stop callback from running twice.
 */
#include "ui/Layer.h"

#include "foundation/RunLoop.h"

#include <algorithm>

namespace ui {

Layer::~Layer()
{
    // Sublayers may be held elsewhere and outlive this layer, and their plain back pointer would
    // then dangle.
    for (auto& s : m_sublayers)
        s->m_superlayer = nullptr;
    // Whoever waits for these (an interaction lock, a clean-up) must hear that they ended.
    removeAllAnimations();
}

void Layer::setFrame(Rect r)
{
    if (r == m_frame)
        return;
    // Runs before the assignment, so the stop callback of an animation it replaces still reads the
    // old frame.
    implicitChange("bounds");
    m_frame = r;
}

void Layer::setTransform(const AffineTransform& t)
{
    if (t == m_transform)
        return;
    implicitChange("transform");
    m_transform = t;
}

void Layer::setHidden(bool h)
{
    if (h == m_hidden)
        return;
    implicitChange("hidden");
    m_hidden = h;
}

void Layer::setOpacity(double o)
{
    if (o == m_opacity)
        return;
    implicitChange("opacity");
    m_opacity = o;
}

void Layer::setContents(std::shared_ptr<Image> image)
{
    if (image == m_contents)
        return;
    implicitChange("contents");
    m_contents = std::move(image);
}

void Layer::implicitChange(const char* keyPath)
{
    // Only standalone layers in a layer tree animate implicitly; a view's layer animates through ui::animate.
    if (m_view || !m_superlayer || Transaction::disableActions())
        return;
    auto anim = std::make_shared<BasicAnimation>();
    anim->keyPath = keyPath;
    anim->duration = Transaction::animationDuration();
    // The property's name is also the key, so a second change of it replaces the animation still
    // running for the first.
    addAnimation(anim, keyPath);
}

void Layer::addSublayer(std::shared_ptr<Layer> layer)
{
    if (!layer || layer.get() == this)
        return;
    // A layer has one parent at a time; adding it again to the same parent moves it to the end of
    // the list.
    layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    m_sublayers.push_back(std::move(layer));
}

void Layer::removeFromSuperlayer()
{
    Layer* parent = m_superlayer;
    if (!parent)
        return;
    m_superlayer = nullptr;
    auto& list = parent->m_sublayers;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; });
    if (it != list.end()) {
        auto keep = *it; // the caller may hold the last other reference; let the erase finish first
        list.erase(it);
    }
}

void Layer::addAnimation(std::shared_ptr<LayerAnimation> animation, std::string key)
{
    if (!animation)
        return;
    if (key.empty())
        key = "animation-" + std::to_string(m_nextSerial);
    // The replaced animation's stop callback runs here, before the new one's start callback.
    removeAnimationForKey(key);
    Attached a;
    a.animation = animation;
    a.serial = m_nextSerial++;
    double total = animation->beginOffset + animation->activeDuration();
    // An endless animation gets no item and ends only by removal or with the layer.
    if (total != LayerAnimation::forever) {
        // Held weakly so that a waiting item does not prolong the layer's life.
        std::weak_ptr<Layer> weak = weak_from_this();
        auto serial = a.serial;
        a.stopItem = fnd::RunLoop::main().post(
            [weak, key, serial] {
                if (auto self = weak.lock())
                    self->finish(key, serial);
            },
            std::max(0.0, total));
    }
    // Stored before the start callback, which can therefore find or remove the animation by its
    // key.
    m_animations[key] = a;
    if (animation->onStart)
        animation->onStart(*animation);
}

void Layer::finish(const std::string& key, std::uint64_t serial)
{
    auto it = m_animations.find(key);
    // The serial tells apart animations that used the same key: an item made for serial 3 does
    // nothing once serial 4 holds the key.
    if (it == m_animations.end() || it->second.serial != serial || it->second.stopped)
        return;
    auto anim = it->second.animation;
    it->second.stopped = true;
    it->second.stopItem = 0;
    // An animation that is not removed stays listed under its key, marked stopped, until someone
    // removes it.
    if (anim->removedOnCompletion)
        m_animations.erase(it);
    if (anim->onStop)
        anim->onStop(*anim, true);
}

void Layer::stopEarly(Attached& a)
{
    if (a.stopped)
        return;
    a.stopped = true;
    if (a.stopItem)
        fnd::RunLoop::main().cancel(a.stopItem);
    if (a.animation->onStop)
        a.animation->onStop(*a.animation, false);
}

std::shared_ptr<LayerAnimation> Layer::animationForKey(const std::string& key) const
{
    auto it = m_animations.find(key);
    return it == m_animations.end() ? nullptr : it->second.animation;
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [key, a] : m_animations)
        keys.push_back(key);
    return keys;
}

void Layer::removeAnimationForKey(const std::string& key)
{
    auto it = m_animations.find(key);
    if (it == m_animations.end())
        return;
    // Taken out of the map before the callback, which may attach a new animation under the same
    // key.
    Attached a = std::move(it->second);
    m_animations.erase(it);
    stopEarly(a);
}

void Layer::removeAllAnimations()
{
    // The loop walks a separate map, so stop callbacks may add or remove animations on this layer
    // without disturbing it.
    auto running = std::move(m_animations);
    m_animations.clear();
    for (auto& [key, a] : running)
        stopEarly(a);
}

} // namespace ui
