#include "exports.h"

// The host writes its service table address into `services` after loading.
constinit struct ImportTable ImportTable = {
    .services_tag = SERVICES_TAG,
    .services = nullptr,
    .end_tag = 0,
    .end_ptr = nullptr,
};
