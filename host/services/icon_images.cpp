/*
 * Finds a bitmap for each image of an icon after image 0, and puts into words which images got
 * none and why. named_bitmaps gathers the ids that elements already claim; find_icon_images skips
 * the ids in `taken` and adds each one its search picks, so icons searched one after another with
 * the same set never pick the same bitmap.
 */
#include "services/icon_images.h"

#include <algorithm>

namespace panelhost {

namespace {

// The bitmaps a warning lists at most; a module may hold thousands.
constexpr size_t MOST_LISTED = 8;

// "8202", "8202 and 8203", "8202, 8203 and 8204".
std::string list_text(const std::vector<std::string>& items) {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) s += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return s;
}

std::string size_text(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

// An element's own id goes in whether or not the module has it; the ids that follow an icon's go
// in only where the bitmap exists.
std::set<uint32_t> named_bitmaps(void* module, const std::vector<ElementHeader*>& elements) {
    std::set<uint32_t> named;
    for (const ElementHeader* e : elements) {
        named.insert(e->resource_id);
        if (e->element_type != ELEMENT_ICON) continue;
        const auto* icon = reinterpret_cast<const IconElement*>(e);
        for (uint32_t i = 1; i < icon->image_count; ++i)
            if (bitmap_resource_exists(module, e->resource_id + i)) named.insert(e->resource_id + i);
    }
    return named;
}

MissingImages find_icon_images(void* module, const IconElement& icon, const std::vector<uint32_t>& bitmaps,
                             std::set<uint32_t>& taken, std::vector<std::unique_ptr<LoadedImage>>& images) {
    const uint32_t first = icon.header.resource_id;
    // The caller must have put a loaded image 0 in `images`; its size is what a searched bitmap
    // has to match.
    const int width = images[0]->picture.width, height = images[0]->picture.height;
    std::vector<uint32_t> missing;  // the images found none for
    std::vector<std::string> looked_at;  // by the first search that found none: each bitmap and why not
    // Each search starts strictly after this id, so later images get higher ids. With first 8195
    // and bitmaps 8195, 8196 and 8198, image 1 is 8196 directly; image 2 lacks 8197, so its search
    // starts after 8196 and can take 8198.
    uint32_t before = first;  // the id of the last image found
    uint32_t searched_after = 0;  // where that search began
    for (uint32_t i = 1; i < icon.image_count; ++i) {
        std::string ignored;
        if (bitmap_resource_exists(module, first + i)) {
            images.push_back(load_bitmap_resource(module, first + i, ignored));
            before = first + i;
            continue;
        }
        std::unique_ptr<LoadedImage> found;
        std::vector<std::string> passed;
        // Sized by their headers: only the one that fits is read whole.
        for (auto at = std::upper_bound(bitmaps.begin(), bitmaps.end(), before); at != bitmaps.end(); ++at) {
            if (taken.count(*at)) continue;
            int w = 0, h = 0;
            const bool sized = bitmap_resource_size(module, *at, w, h);
            if (sized && w == width && h == height)
                if (std::unique_ptr<LoadedImage> image = load_bitmap_resource(module, *at, ignored)) {
                    found = std::move(image);
                    taken.insert(*at);
                    before = *at;
                    break;
                }
            // A bitmap of the right size also gets here when its load fails; it is then listed as
            // unreadable, since its size was not the reason.
            passed.push_back(std::to_string(*at) + " is " +
                             (sized && (w != width || h != height) ? size_text(w, h)
                                                                   : std::string("not a bitmap the host reads")));
        }
        // Only the first failed search is described in the warning, so its start and its list are
        // kept together.
        if (!found && missing.empty()) {
            searched_after = before;
            looked_at = std::move(passed);
        }
        if (!found) missing.push_back(i);
        // A null is appended too, so that images[i] stays image i for the value that chooses it.
        images.push_back(std::move(found));
    }
    if (missing.empty()) return {};
    // With 11 bitmaps passed over, 8 are listed, followed by "3 more of other sizes".
    if (looked_at.size() > MOST_LISTED) {
        const size_t more = looked_at.size() - MOST_LISTED;
        looked_at.resize(MOST_LISTED);
        looked_at.push_back(std::to_string(more) + " more of other sizes");
    }
    std::vector<std::string> numbers, ids;
    for (uint32_t i : missing) {
        numbers.push_back(std::to_string(i));
        ids.push_back(std::to_string(first + i));
    }
    return {missing.size(), (missing.size() > 1 ? "no bitmaps for images " : "no bitmap for image ") + list_text(numbers) + " (tried " +
           list_text(ids) + ", then its bitmaps after " + std::to_string(searched_after) +
           " that no element names, for one of " + size_text(width, height) + " as image 0: " +
           (looked_at.empty() ? std::string("there is none") : list_text(looked_at)) + ")"};
}

}  // namespace panelhost
