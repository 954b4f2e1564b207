# The float functions of platform/float_math.cpp: one game, bit for bit, in the desktop and the
# web builds. The file is built without builtins (no sin and cos folded into a sincos there).
# For a native target that links the engine, every name is taken from the engine's library and
# exported, so that the shared libraries it loads (Bullet) call these, not the C library's.
set(SKY_FLOAT_FUNCTIONS sinf cosf sincosf tanf asinf acosf atanf atan2f expf logf powf)

function(sky_float_math root)
  set_source_files_properties(${root}/platform/float_math.cpp PROPERTIES COMPILE_OPTIONS -fno-builtin)
endfunction()

function(sky_export_float_math target)
  set(options)
  foreach(name ${SKY_FLOAT_FUNCTIONS})
    list(APPEND options "LINKER:--undefined=${name}" "LINKER:--export-dynamic-symbol=${name}")
  endforeach()
  target_link_options(${target} INTERFACE ${options})
endfunction()
