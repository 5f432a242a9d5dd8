// The live panel's page, made into the program at build time from the files
// in host/live_page/ (host/embed_page.cmake writes the table), so that
// panelhost.exe carries it wherever it is copied.
#pragma once

#include <stddef.h>

namespace panelhost {

struct PageFile {
    const char* path;          // "/index.html"
    const char* content_type;  // "text/html; charset=utf-8"
    const unsigned char* data;
    size_t size;
};

extern const PageFile LIVE_PAGE_FILES[];
extern const size_t LIVE_PAGE_FILE_COUNT;

}  // namespace panelhost
