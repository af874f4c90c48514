#pragma once

// The picture helpers of thumbnails: redrawing a picture at another size (stretched, the aspect not kept),
// cutting a part out of it, and the two together as a thumbnail. They make new pictures of scale 1 and leave
// the source as it is; any thread.

#include "ui/Geometry.h"

#include <memory>

namespace ui {
class Image;
}

// The picture drawn stretched over a new bitmap of size points (scale 1); null for an empty size.
std::shared_ptr<ui::Image> scaleToSize(const ui::Image& image, ui::Size size);

// The pixels of the picture inside rect (in pixels), widened outward to whole pixels and kept inside the
// picture; null when nothing of the picture lies inside.
std::shared_ptr<ui::Image> cropImage(const ui::Image& image, ui::Rect rect);

// The centred part of the picture with the aspect of size, scaled to size; null for an empty picture or size.
std::shared_ptr<ui::Image> captureImage(const ui::Image& image, ui::Size size);
