#include "platform/builtin_types.hpp"

#include "platform/animation.hpp"
#include "platform/audio.hpp"
#include "platform/content.hpp"
#include "platform/input.hpp"
#include "platform/physics.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"

namespace sky {

namespace {
template <class T, class Fn>
void add_once(const char* name, Fn&& fields) {
    if (registry().find(typeid(T)) || registry().find(std::string_view(name))) return;
    fields(registry().add<T>(name));
}
}  // namespace

void register_platform_types() {
    // Physics and input register their own kinds.
    register_physics_types();
    register_input_types();
    add_once<Canvas>("Canvas", [](auto&& t) {
        t.field("referenceResolution", &Canvas::reference_resolution)
            .field("sortOrder", &Canvas::sort_order);
    });
    add_once<RectTransform>("RectTransform", [](auto&& t) {
        t.field("anchorMin", &RectTransform::anchor_min)
            .field("anchorMax", &RectTransform::anchor_max)
            .field("pivot", &RectTransform::pivot)
            .field("anchoredPosition", &RectTransform::anchored_position)
            .field("size", &RectTransform::size);
    });
    add_once<Text>("Text", [](auto&& t) {
        t.field("text", &Text::text)
            .field("fontSize", &Text::font_size)
            .field("color", &Text::color)
            .field("alignment", &Text::alignment)
            .field("richText", &Text::is_rich_text);
    });
    add_once<Slider>("Slider", [](auto&& t) {
        t.field("minValue", &Slider::min_value)
            .field("maxValue", &Slider::max_value)
            .field("wholeNumbers", &Slider::is_whole_numbers)
            .field("value", &Slider::value_);  // value() clamps, whatever order the fields come in
    });
    add_once<Button>("Button", [](auto&& t) {
        t.field("interactable", &Button::is_interactable)
            .field("onClick", &Button::on_click)
            .field("onPress", &Button::on_press)
            .field("onRelease", &Button::on_release)
            .field("shortcut", &Button::shortcut);
    });
    add_once<Image>("Image", [](auto&& t) {
        t.field("color", &Image::color)
            .field("sprite", &Image::sprite)
            .field("fillAmount", &Image::fill_amount);
    });
    add_once<AudioSource>("AudioSource", [](auto&& t) {
        t.field("clip", &AudioSource::clip)
            .field("volume", &AudioSource::volume)
            .field("loop", &AudioSource::is_loop)
            .field("playOnAwake", &AudioSource::is_play_on_awake)
            .op("Play", &AudioSource::play)
            .op("Stop", &AudioSource::stop);
    });
    add_once<Animator>("Animator", [](auto&& t) {
        t.field("parameters", &Animator::parameters)
            .field("controller", &Animator::controller)
            .check([](const Animator& a, BuildContext& ctx, const std::string& ptr) {
                for (size_t i = 0; i < a.parameters.size(); ++i)
                    for (size_t k = 0; k < i; ++k)
                        if (a.parameters[i] == a.parameters[k])
                            ctx.error(ptr, "Animator parameter '" + a.parameters[i] +
                                               "' is declared twice");
            });
    });
    add_once<Camera>("Camera", [](auto&& t) {
        t.field("fieldOfView", &Camera::field_of_view)
            .field("nearClip", &Camera::near_clip)
            .field("farClip", &Camera::far_clip)
            .field("depth", &Camera::depth)
            .field("background", &Camera::background)
            .field("sky", &Camera::has_sky);
    });
    add_once<MeshRenderer>("MeshRenderer", [](auto&& t) {
        t.field("shape", &MeshRenderer::shape)
            .field("material", &MeshRenderer::material)
            .field("size", &MeshRenderer::size);
    });
    add_once<SkinnedMeshRenderer>("SkinnedMeshRenderer", [](auto&& t) {
        t.field("material", &SkinnedMeshRenderer::material)
            .field("model", &SkinnedMeshRenderer::model);
    });
    add_once<Light>("Light", [](auto&& t) {
        t.field("direction", &Light::direction)
            .field("color", &Light::color)
            .field("intensity", &Light::intensity)
            .field("ambient", &Light::ambient);
    });
}

}  // namespace sky
