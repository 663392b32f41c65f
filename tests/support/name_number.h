// A token's or an event's number by its name in the host's table of names
// (host/sim/names.h), for the tests of the simulated aircraft: a name the
// table does not know fails the test and gives 0.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "names.h"

inline uint32_t number(const char *name)
{
    const kx::Name *row = kx::find_name(name);
    EXPECT_NE(row, nullptr) << name;
    return row ? row->number : 0;
}
