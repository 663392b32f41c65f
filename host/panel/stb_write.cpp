// The PNG writer, compiled once and apart: it is a library of its own.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
