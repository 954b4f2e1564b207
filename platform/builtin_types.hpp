// Registers the engine's own component types (UI, audio, animation, rendering) with the
// component registry under their content names: Canvas, RectTransform, Text, Slider, Button,
// Image, AudioSource, Animator, Camera, MeshRenderer, SkinnedMeshRenderer, Light, and those of
// the packages: physics, joysticks, the character template, path follower, minimap, runner.
// Depends on content and the headers of those kinds. Game component types register elsewhere.
#pragma once

namespace sky {

// Safe to call more than once: a type already registered is left as it is.
void register_platform_types();

}  // namespace sky
