// Registers the engine's own component types (UI, audio, animation, rendering) with the
// component registry under their content names: Canvas, RectTransform, Text, Slider, Button,
// Image, AudioSource, Animator, Camera, MeshRenderer, SkinnedMeshRenderer, Light, physics and
// joysticks. Depends on content and the headers of those kinds. The packages register theirs
// through register_package_types (platform/packages/packages.hpp), the game's elsewhere.
#pragma once

namespace sky {

// Safe to call more than once: a type already registered is left as it is.
void register_platform_types();

}  // namespace sky
