/*
 * Builds the picker's screen from a store of pictures shared by the whole process and reports the
 * outcome to the delegate. The static setters fill that store, and buildInterface reads it once,
 * so pictures set later do not show in an interface already built. The buttons' closures reach the
 * picker through a weak pointer and end in picked or cancelled.
 */
#include "ui/ImagePickerController.h"

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"

namespace ui {

namespace {

// A fresh value means a camera is present, the library is empty and no shot is waiting;
// resetDevice relies on these defaults.
struct DevicePictures {
    bool camera {true};
    std::vector<std::shared_ptr<Image>> library;
    std::shared_ptr<Image> shot;
};

// Created on first use, so the setters work before any picker exists.
DevicePictures& device()
{
    static DevicePictures pictures;
    return pictures;
}

constexpr double Thumb = 75;
constexpr double Gap = 4;

} // namespace

// Only the camera can be missing; the other sources count as available even when the library is
// empty.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type)
{
    return type != ImagePickerSourceType::Camera || device().camera;
}

void ImagePickerController::setCameraAvailable(bool available)
{
    device().camera = available;
}

void ImagePickerController::setLibraryImages(std::vector<std::shared_ptr<Image>> images)
{
    device().library = std::move(images);
}

void ImagePickerController::setCameraImage(std::shared_ptr<Image> image)
{
    device().shot = std::move(image);
}

void ImagePickerController::resetDevice()
{
    device() = {};
}

std::shared_ptr<View> ImagePickerController::buildInterface()
{
    Rect frame = Screen::main().applicationFrame();
    auto root = View::create(frame);
    root->setBackgroundColor(Color::black());
    // The buttons own the closures below, so a strong pointer in them could keep the picker alive
    // through its own view tree.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<ImagePickerController>(weak.lock()); };

    auto bar = View::create({0, 0, frame.width(), 44});
    bar->setBackgroundColor(Color::white(0.2));
    auto title = Label::create(
        {70, 0, frame.width() - 140, 44}, m_source == ImagePickerSourceType::Camera ? "拍照" : "照片");
    title->setBackgroundColor(Color::clear());
    title->setTextColor(Color::whiteColor());
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(title);
    auto cancel = Button::create({frame.width() - 65, 7, 60, 30});
    cancel->setTitle("取消");
    cancel->addTarget(
        this,
        [self](Control*) {
            if (auto s = self())
                s->cancelled();
        },
        ControlEvent::TouchUpInside);
    bar->addSubview(cancel);
    root->addSubview(bar);

    auto grid = ScrollView::create({0, 44, frame.width(), frame.height() - 44});
    std::vector<std::shared_ptr<Image>> pictures;
    // The camera shows one picture at most, or an empty grid without a shot; both other sources
    // share the library.
    if (m_source == ImagePickerSourceType::Camera) {
        if (device().shot)
            pictures.push_back(device().shot);
    } else {
        pictures = device().library;
    }
    // Each column takes a thumbnail and a gap, after one leading gap: a width of 320 gives (320 -
    // 4) / 79 = 4 columns.
    int perRow = static_cast<int>((frame.width() - Gap) / (Thumb + Gap));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        int row = static_cast<int>(i) / perRow, col = static_cast<int>(i) % perRow;
        auto b = Button::create({Gap + col * (Thumb + Gap), Gap + row * (Thumb + Gap), Thumb, Thumb});
        b->setBackgroundImage(pictures[i]);
        b->setTag(static_cast<int>(i));
        // The closure holds the picture, not its index, so replacing the library later cannot
        // change what this button delivers.
        auto picture = pictures[i];
        b->addTarget(
            this,
            [self, picture](Control*) {
                if (auto s = self())
                    s->picked(picture);
            },
            ControlEvent::TouchUpInside);
        grid->addSubview(b);
    }
    // Rounds up so that a partly filled last row can be scrolled to: 9 pictures in 4 columns give
    // (9 + 3) / 4 = 3 rows and a height of 4 + 3 * 79 = 241.
    double rows
        = pictures.empty() ? 0 : double((pictures.size() + std::size_t(perRow) - 1) / std::size_t(perRow));
    grid->setContentSize({frame.width(), Gap + rows * (Thumb + Gap)});
    root->addSubview(grid);
    return root;
}

void ImagePickerController::picked(std::shared_ptr<Image> image)
{
    // The delegate may drop the last other reference to the picker during the call. This needs a
    // picker owned by a shared_ptr, as create makes it.
    auto keep = shared_from_this();
    // The editing info is passed empty, whatever allowsEditing says.
    fnd::Dictionary info;
    if (auto d = delegate())
        d->didFinishPickingImage(*this, std::move(image), info);
}

void ImagePickerController::cancelled()
{
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->imagePickerControllerDidCancel(*this);
}

} // namespace ui
