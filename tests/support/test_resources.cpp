/*
 * Serves wave_resource_load from a map of named images that the test fills beforehand, so the
 * layer needs no real resources. Each call is recorded before the name is looked up, so misses
 * count too.
 */
#include "test_resources.h"

#include <map>
#include <string>

#include "wave_reader.h"

namespace {

std::map<std::string, std::vector<uint8_t>>& images() {
    static std::map<std::string, std::vector<uint8_t>> all;
    return all;
}

ResourceLookups lookups;

}  // namespace

void test_resources_clear() {
    images().clear();
    lookups = {};
}

void test_resources_add(const char* name, std::vector<uint8_t> image) {
    images()[name] = std::move(image);
}

const std::vector<uint8_t>& test_resource(const char* name) {
    // Throws std::out_of_range for a name that was not registered.
    return images().at(name);
}

const ResourceLookups& test_resource_lookups() {
    return lookups;
}

int wave_resource_load(HMODULE module, const char* name, const WAVEFORMATEX** format,
                       const uint8_t** data, uint32_t* size) {
    lookups.calls++;
    lookups.last_module = module;
    lookups.last_wanted_format = format != nullptr;
    auto found = images().find(name);
    if (found == images().end()) return 0;
    const std::vector<uint8_t>& image = found->second;
    wave_parse_chunks(image.data(), uint32_t(image.size()), format, data, size);
    // Says only that the name was found; the chunk walk's outcome does not change it.
    return 1;
}
