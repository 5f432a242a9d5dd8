// What a gtest suite asks of the LocalAlloc account: every block handed out
// given back once, none freed that was never handed out.
#pragma once

#include <gtest/gtest.h>

#include "local_account.h"

inline void expect_memory_returned() {
    const LocalAccount& a = local_account();
    EXPECT_EQ(a.live, 0);
    EXPECT_EQ(a.frees, a.allocations);
    EXPECT_EQ(a.foreign_frees, 0);
}
