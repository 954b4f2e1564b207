/*
 * Binds the names used in content files to component classes and their members. Physics and input
 * add their own kinds first, then each chain here adds one type with its fields, and where needed
 * its operations and a check. The scene builder later finds a type by its name, creates the
 * component and sets each field through the member given here.
 */
#include "platform/builtin_types.hpp"

#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/content.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"

namespace sky {

void register_platform_types() {
    // Physics and input register their own kinds.
    register_physics_types();
    register_input_types();
    registry()
        .add<Canvas>("Canvas")
        .field("referenceResolution", &Canvas::reference_resolution)
        .field("sortOrder", &Canvas::sort_order);
    // Field names are matched by exact text when a scene is built. Changing one here makes files
    // that use the old name report an unknown field, and the member keeps its default.
    registry()
        .add<RectTransform>("RectTransform")
        .field("anchorMin", &RectTransform::anchor_min)
        .field("anchorMax", &RectTransform::anchor_max)
        .field("pivot", &RectTransform::pivot)
        .field("anchoredPosition", &RectTransform::anchored_position)
        .field("size", &RectTransform::size);
    registry()
        .add<Text>("Text")
        .field("text", &Text::text)
        .field("fontSize", &Text::font_size)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("richText", &Text::is_rich_text);
    registry()
        .add<Slider>("Slider")
        .field("minValue", &Slider::min_value)
        .field("maxValue", &Slider::max_value)
        .field("wholeNumbers", &Slider::is_whole_numbers)
        .field("value", &Slider::value_);  // value() clamps, whatever order the fields come in
    registry()
        .add<Button>("Button")
        .field("interactable", &Button::is_interactable)
        .field("onClick", &Button::on_click)
        .field("onPress", &Button::on_press)
        .field("onRelease", &Button::on_release)
        .field("shortcut", &Button::shortcut);
    registry()
        .add<Image>("Image")
        .field("color", &Image::color)
        .field("sprite", &Image::sprite)
        .field("fillAmount", &Image::fill_amount);
    // Content can start and stop the source by these operation names; play_one_shot is not among
    // them. The clip field is checked against the catalogue while it is read, so a misspelt clip
    // is an error at build time.
    registry()
        .add<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("loop", &AudioSource::is_loop)
        .field("playOnAwake", &AudioSource::is_play_on_awake)
        .op("Play", &AudioSource::play)
        .op("Stop", &AudioSource::stop);
    registry()
        .add<Animator>("Animator")
        .field("parameters", &Animator::parameters)
        .field("controller", &Animator::controller)
        .check([](const Animator& a, BuildContext& ctx, const std::string& ptr) {
            // Each pair is compared once, so ["a", "b", "a"] gives one error, at i 2 and k 0,
            // while three equal names give three. A repeated name matters because Animator looks
            // names up from the front and would never reach the second slot.
            for (size_t i = 0; i < a.parameters.size(); ++i)
                for (size_t k = 0; k < i; ++k)
                    if (a.parameters[i] == a.parameters[k])
                        ctx.error(ptr,
                                  "Animator parameter '" + a.parameters[i] + "' is declared twice");
        });
    registry()
        .add<Camera>("Camera")
        .field("fieldOfView", &Camera::field_of_view)
        .field("nearClip", &Camera::near_clip)
        .field("farClip", &Camera::far_clip)
        .field("depth", &Camera::depth)
        .field("background", &Camera::background)
        .field("sky", &Camera::has_sky);
    registry()
        .add<MeshRenderer>("MeshRenderer")
        .field("shape", &MeshRenderer::shape)
        .field("material", &MeshRenderer::material)
        .field("size", &MeshRenderer::size);
    registry()
        .add<SkinnedMeshRenderer>("SkinnedMeshRenderer")
        .field("material", &SkinnedMeshRenderer::material)
        .field("model", &SkinnedMeshRenderer::model);
    registry()
        .add<Light>("Light")
        .field("direction", &Light::direction)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("ambient", &Light::ambient);
}

}  // namespace sky
