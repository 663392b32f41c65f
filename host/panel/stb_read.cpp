// The PNG reader, compiled once and apart: it is a library of its own,
// built for PNG alone and reading from memory only.  The host reads
// pictures on one thread, so the reader keeps its last failure in a plain
// static: a thread-local one would cost the process a handle of its own
// under Windows for as long as it runs.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_THREAD_LOCALS
#include "stb_image.h"
