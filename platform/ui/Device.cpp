/*
 * Reads the phone's model, system version and identifier from the shared settings on each call,
 * and carries a turn of the device through to the application. A turn records the orientation
 * first and posts its notification last, so whoever handles the notification can already read the
 * new orientation.
 */
#include "ui/Device.h"

#include "foundation/Settings.h"
#include "ui/Application.h"
#include "ui/Notifications.h"

namespace ui {

namespace {

// An empty value counts as not set, so a key stored as empty text still gives the fallback.
std::string profileText(const char* key, const char* fallback)
{
    std::string v = fnd::Settings::shared().string(key);
    return v.empty() ? fallback : v;
}

} // namespace

Device& Device::current()
{
    static Device device;
    return device;
}

std::string Device::systemVersion() const
{
    return profileText("SystemVersion", "4.3.3");
}

std::string Device::model() const
{
    return profileText("Model", "iPhone");
}

std::string Device::uniqueIdentifier() const
{
    return fnd::Settings::shared().string("DeviceIdentifier");
}

void Device::rotate(DeviceOrientation orientation)
{
    m_orientation = orientation;
    auto& app = Application::shared();
    switch (orientation) {
    case DeviceOrientation::Portrait:
        app.setStatusBarOrientation(InterfaceOrientation::Portrait, true);
        break;
    case DeviceOrientation::PortraitUpsideDown:
        app.setStatusBarOrientation(InterfaceOrientation::PortraitUpsideDown, true);
        break;
    // The device turned left shows the interface turned right, and the other way round.
    case DeviceOrientation::LandscapeLeft:
        app.setStatusBarOrientation(InterfaceOrientation::LandscapeRight, true);
        break;
    case DeviceOrientation::LandscapeRight:
        app.setStatusBarOrientation(InterfaceOrientation::LandscapeLeft, true);
        break;
    // Unknown, face up and face down leave the status bar as it was, but the notification below
    // still goes out.
    default:
        break;
    }
    detail::postNotification(DeviceOrientationDidChangeNotification, this);
}

} // namespace ui
