// The definition of a loaded gauge as plain text (dump.cpp).
#ifndef KX_HOST_DUMP_H
#define KX_HOST_DUMP_H

#include <string>

#include "core.h"

namespace kx {

std::string dump(const Gauge &panel);

}

#endif
