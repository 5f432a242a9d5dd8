// stb's resizer, whole and static in the one file of a program that includes
// this: the host takes its weights from the resizer's own functions
// (scale_weights.cpp), and the tests hold the host's resampler to its
// pictures. Its implementation is not this project's code, so the warnings
// the host builds with stay off inside it.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop
