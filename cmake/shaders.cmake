# The window's GLSL lives in platform/desktop/shaders/, one file a shader, written for both GL
# 3.3 core and GLSL ES 3.00 (the version line comes from gl_util at compile time). At build time
# each becomes a raw string literal, shaders/NAME.inc, that the views include: a change to a
# shader rebuilds the view that uses it, and no shader is read from disk at run time.
function(sky_embed_shaders target root)
  file(GLOB shaders CONFIGURE_DEPENDS ${root}/platform/desktop/shaders/*.vert
    ${root}/platform/desktop/shaders/*.frag)
  set(outputs)
  foreach(shader ${shaders})
    get_filename_component(name ${shader} NAME)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/shaders/${name}.inc)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${shader} -DOUT=${out} -P ${root}/cmake/embed_shader.cmake
      DEPENDS ${shader} ${root}/cmake/embed_shader.cmake
      COMMENT "Embedding the shader ${name}")
    list(APPEND outputs ${out})
  endforeach()
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
endfunction()
