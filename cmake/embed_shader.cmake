# One shader file as a C++ raw string literal: cmake -DIN=FILE -DOUT=FILE.inc -P embed_shader.cmake
file(READ "${IN}" text)
file(WRITE "${OUT}" "R\"glsl(${text})glsl\"\n")
