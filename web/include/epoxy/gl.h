// The desktop drawing code includes OpenGL through libepoxy; in the browser the same calls are
// WebGL2's, which emscripten offers as OpenGL ES 3.0.
#pragma once

#include <GLES3/gl3.h>
