// Stand-in for the resource lookup: wave_resource_load served from images
// registered by the test, through the real chunk walk, with every call counted.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <vector>

struct ResourceLookups {
    int calls;
    HMODULE last_module;
    bool last_wanted_format;
};

void test_resources_clear();
void test_resources_add(const char* name, std::vector<uint8_t> image);
// The image registered under name (stable until the next clear).
const std::vector<uint8_t>& test_resource(const char* name);
const ResourceLookups& test_resource_lookups();
