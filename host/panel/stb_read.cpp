// The PNG reader, compiled once and apart: it is a library of its own,
// built for PNG alone and reading from memory only.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include "stb_image.h"
