/*
 * The nearest of some names to one that nothing knows: how the host
 * suggests what was meant, for the names of tokens and events and for the
 * modules in a folder.
 *
 * How it works: names that contain the unknown one whole come first, the
 * shortest first; then names that contain more of its words (the parts
 * between underscores, hyphens, spaces or points); then the nearest by
 * edit distance (insertions, deletions, substitutions and swaps of two
 * neighbours each count one); ties in the candidates' order.  Case is
 * ignored, and only the first 64 characters of the unknown name count, so
 * that a line of garbage costs no more than a name.
 */
#ifndef KX_HOST_NEAREST_H
#define KX_HOST_NEAREST_H

#include <stddef.h>

#include <string_view>
#include <vector>

namespace kx {

/* The indices of the candidates nearest to `unknown`, best first, at most
 * `count` of them. */
std::vector<size_t> nearest(std::string_view unknown, const std::vector<std::string_view> &candidates, size_t count);

/* The edit distance that nearest ranks by: the optimal string alignment
 * distance, case ignored. */
size_t edit_distance(std::string_view a, std::string_view b);

}

#endif
