// The two records a module exports by name. The variables carry the names the
// host looks up, so within a module `ImportTable` means the exported record.
#pragma once

#include "panel_records.h"

extern "C" {
extern struct ImportTable ImportTable;
extern struct Linkage Linkage;
}
