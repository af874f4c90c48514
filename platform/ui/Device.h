#pragma once

// ui::Device: the phone itself as the application sees it: model and system version from the device
// profile, and the physical orientation. Tests rotate the device through rotate(), which updates the
// status bar's orientation and posts the orientation notification, as turning the phone would.

#include <string>

namespace ui {

enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6
};

class Device {
public:
    static Device& current();

    // The profile's "SystemVersion" ("4.3.3" when it is not set).
    std::string systemVersion() const;
    std::string systemName() const { return "iPhone OS"; }
    // The profile's "Model" ("iPhone" when it is not set).
    std::string model() const;
    // The profile's "DeviceIdentifier".
    std::string uniqueIdentifier() const;

    DeviceOrientation orientation() const { return m_orientation; }
    void beginGeneratingDeviceOrientationNotifications() { ++m_generating; }
    void endGeneratingDeviceOrientationNotifications()
    {
        if (m_generating > 0)
            --m_generating;
    }
    // Turns the phone: sets the orientation, the status bar's orientation (for the four upright ones) and
    // posts the orientation notification with the device as sender.
    void rotate(DeviceOrientation orientation);
    void reset() { m_orientation = DeviceOrientation::Portrait; }

private:
    DeviceOrientation m_orientation {DeviceOrientation::Portrait};
    int m_generating {0};
};

} // namespace ui
