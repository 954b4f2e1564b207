#include "level/CutSceneShot.hpp"

#include <algorithm>
#include <cmath>

#include "platform/content.hpp"
#include "platform/render.hpp"
#include "platform/time.hpp"

namespace sky {

namespace {
// The slope of one axis at an inner key: the mean of the two sides' slopes, zero where the
// move turns back on that axis and capped at three times the gentler side, so a stretch between
// two keys never swings past either of them (no overshoot into a wall beside the way).
float slope_at(float before, float at, float after, float h0, float h1) {
    const float a = (at - before) / h0, b = (after - at) / h1;
    if (a * b <= 0) return 0;
    const float cap = 3 * std::min(std::abs(a), std::abs(b));
    return std::clamp((after - before) / (h0 + h1), -cap, cap);
}

// Cubic Hermite through the keys: the ends start and stop at rest, so the move eases in, flows
// through every key and eases out without a jolt.
Vec3 curve(const List<Vec3>& keys, const List<float>& times, float t) {
    const size_t n = keys.size();
    if (n == 1 || t <= times[0]) return keys[0];
    if (t >= times[n - 1]) return keys[n - 1];
    size_t k = 0;
    while (k + 2 < n && t >= times[k + 1]) ++k;
    auto slope = [&](size_t i) {
        if (i == 0 || i + 1 == n) return Vec3{};
        const float h0 = times[i] - times[i - 1], h1 = times[i + 1] - times[i];
        const Vec3 p = keys[i - 1], q = keys[i], r = keys[i + 1];
        return Vec3{slope_at(p.x, q.x, r.x, h0, h1), slope_at(p.y, q.y, r.y, h0, h1),
                    slope_at(p.z, q.z, r.z, h0, h1)};
    };
    const float h = times[k + 1] - times[k];
    const float s = (t - times[k]) / h;
    const float s2 = s * s, s3 = s2 * s;
    return keys[k] * (2 * s3 - 3 * s2 + 1) + slope(k) * ((s3 - 2 * s2 + s) * h) +
           keys[k + 1] * (-2 * s3 + 3 * s2) + slope(k + 1) * ((s3 - s2) * h);
}
}  // namespace

CutSceneShot::Pose CutSceneShot::pose_at(float t) const {
    if (!is_usable()) return {object().transform().position(), object().transform().position()};
    return {curve(points, times, t), curve(targets, times, t)};
}

bool CutSceneShot::is_usable() const {
    if (points.empty() || targets.size() != points.size() || times.size() != points.size())
        return false;
    for (size_t i = 0; i + 1 < times.size(); ++i)
        if (!(times[i + 1] > times[i])) return false;  // a stretch of no time has no speed
    return true;
}

const std::string& CutSceneShot::caption_at(float t) const {
    static const std::string none;
    const std::string* shown = &none;
    for (size_t i = 0; i < captions.size() && i < times.size() && times[i] <= t; ++i)
        if (!captions[i].empty()) shown = &captions[i];
    return *shown;
}

void CutSceneShot::on_start() {
    camera_ = object().get_component<Camera>();
    if (!is_usable()) return;  // the content check has said why
    // Posed before the first picture, also for a shot whose camera comes on later: the cut to
    // it happens after the frame's own callbacks and must not show where it stood in content.
    Transform& t = object().transform();
    const Pose p = pose_at(0);
    t.set_position(p.position);
    t.look_at(p.target);
}

void CutSceneShot::on_frame() {
    if (!camera_ || !camera_->enabled() || !is_usable()) return;
    elapsed_ = std::min(elapsed_ + time().delta(), seconds());
    show(elapsed_);
}

void CutSceneShot::show(float t) {
    const Pose p = pose_at(t);
    Transform& tr = object().transform();
    tr.set_position(p.position);
    tr.look_at(p.target);
    Text* line = caption.get();
    if (!line) return;
    const std::string& say = caption_at(t);
    if (line->text != say) line->text = say;
    const bool shown = !say.empty();
    if (line->object().active_self() != shown) line->object().set_active(shown);
}

void register_cut_scene_shot_type() {
    registry()
        .add<CutSceneShot>("CutSceneShot")
        .field("points", &CutSceneShot::points)
        .field("targets", &CutSceneShot::targets)
        .field("times", &CutSceneShot::times)
        .field("caption", &CutSceneShot::caption)
        .field("captions", &CutSceneShot::captions)
        .check([](const CutSceneShot& s, BuildContext& ctx, const std::string& ptr) {
            const size_t n = s.points.size();
            if (n == 0) {
                ctx.error(ptr, "CutSceneShot: points needs one point at least");
                return;
            }
            auto per_point = [&](size_t size, const char* name) {
                if (size != n)
                    ctx.error(ptr, std::string("CutSceneShot: ") + name +
                                       " needs one entry per point (" + std::to_string(n) +
                                       ", has " + std::to_string(size) + ")");
            };
            per_point(s.targets.size(), "targets");
            per_point(s.times.size(), "times");
            if (!s.captions.empty()) per_point(s.captions.size(), "captions");
            for (size_t i = 0; i + 1 < s.times.size(); ++i)
                if (!(s.times[i + 1] > s.times[i]))
                    ctx.error(ptr, "CutSceneShot: times must rise from point to point (times[" +
                                       std::to_string(i + 1) + "] is not after times[" +
                                       std::to_string(i) + "])");
            if (!s.times.empty() && s.times[0] < 0)
                ctx.error(ptr, "CutSceneShot: times[0] is below 0");
        });
}

}  // namespace sky
