// Which bitmap each image of an icon is. Image 0 is the icon's resource_id;
// image i is bitmap resource_id + i where the module has it. Where it lacks
// it, image i is the module's next bitmap in id order after image i - 1 that
// no element of the gauge names, nor another icon has taken, and that has
// image 0's width and height: a module may keep an icon's other picture under
// an id of its own (the airspeed gauge's blank flag, 8198, beside its OFF
// flag, 8195). Else the image is none, and a value that chooses it shows
// nothing.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drawing/host_image.h"
#include "panel_records.h"

namespace panelhost {

// The bitmap ids `elements` name, and the ids resource_id + i the module has
// for their icons' images: none of these is another icon's image.
std::set<uint32_t> named_bitmaps(void* module, const std::vector<ElementHeader*>& elements);

// What an icon's search did not find: how many images, and in words, "no
// bitmap for image 2 (tried 8202, then ...)"; count 0 when it found all.
struct MissingImages {
    size_t count = 0;
    std::string words;
};

// Images 1 to image_count - 1 of `icon` appended to `images`, which holds
// image 0, each null where it is none; an image found among `bitmaps` (the
// module's, in id order) joins `taken`.
MissingImages find_icon_images(void* module, const IconElement& icon, const std::vector<uint32_t>& bitmaps,
                             std::set<uint32_t>& taken, std::vector<std::unique_ptr<LoadedImage>>& images);

}  // namespace panelhost
