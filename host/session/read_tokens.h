// The tokens a loaded gauge reads (read_tokens.cpp), for the host's warning
// on a token that no loaded gauge reads (unread_warning, aircraft.h).
#ifndef KX_HOST_READ_TOKENS_H
#define KX_HOST_READ_TOKENS_H

#include "aircraft.h"
#include "core.h"

namespace kx {

/* Adds the tokens the gauge reads to `read`: every element's source
 * variables, every token its module has looked up, and the tokens the
 * table of names gives to its module (its module variables, which a
 * module looks up only once it runs).  Token 0 is left out. */
void add_read_tokens(const Gauge &gauge, ReadTokens &read);
/* Only the elements' source variables, which they read without a callback
 * of the module. */
void add_element_tokens(const Gauge &gauge, ReadTokens &read);

}

#endif
