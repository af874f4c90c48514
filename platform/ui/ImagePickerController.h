#pragma once

// ui::ImagePickerController: the system's picture picker, presented modally. It shows the pictures of its
// source (the photo library's pictures are what setLibraryImages gave; the camera's next shot is what
// setCameraImage gave) as buttons, and a cancel button; tapping a picture hands it to the delegate, as
// choosing a photo does; the delegate dismisses the picker, as on the phone. Whether the camera exists is a
// device fact tests set.

#include "ui/ViewController.h"

#include <memory>
#include <vector>

namespace ui {

class Image;
class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// Every operation is optional.
class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void didFinishPickingImage(
        ImagePickerController&, std::shared_ptr<Image> /*image*/, const fnd::Dictionary& /*editingInfo*/)
    {
    }
    virtual void imagePickerControllerDidCancel(ImagePickerController&) { }
};

class ImagePickerController : public ViewController {
public:
    ImagePickerController() = default;
    static std::shared_ptr<ImagePickerController> create()
    {
        return std::make_shared<ImagePickerController>();
    }

    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    // The device's pictures and camera (for tests and the runner).
    static void setCameraAvailable(bool available);
    static void setLibraryImages(std::vector<std::shared_ptr<Image>> images);
    static void setCameraImage(std::shared_ptr<Image> image);
    static void resetDevice();

    ImagePickerSourceType sourceType() const { return m_source; }
    void setSourceType(ImagePickerSourceType type) { m_source = type; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool on) { m_allowsEditing = on; }
    std::shared_ptr<ImagePickerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ImagePickerDelegate>& d) { m_delegate = d; }

    std::shared_ptr<View> buildInterface() override;

private:
    void picked(std::shared_ptr<Image> image);
    void cancelled();

    ImagePickerSourceType m_source {ImagePickerSourceType::PhotoLibrary};
    bool m_allowsEditing {false};
    std::weak_ptr<ImagePickerDelegate> m_delegate;
};

} // namespace ui
