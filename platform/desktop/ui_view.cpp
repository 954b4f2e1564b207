#include "platform/desktop/ui_view.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "platform/ad_libraries/ad_network.hpp"
#include "platform/ad_libraries/consent.hpp"
#include "platform/desktop/gl_util.hpp"
#include "platform/device.hpp"
#include "platform/input.hpp"
#include "platform/packages/minimap.hpp"
#include "platform/saved_values.hpp"
#include "platform/settings.hpp"
#include "platform/time.hpp"

#ifndef SKY_FONT_FILE
// The build can define another path; this is only the fallback. init opens the font once as a test
// and reports this path when that fails.
#define SKY_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace sky::desktop {

namespace {

// Shapes the fragment shader draws inside one quad.
// Icons are drawn the same way, by the sprite's name (see icon_mode), so no image file is needed.
enum Mode : int {
    kSolid = 0,
    kText = 1,
    kRound = 2,
    kFrame = 3,
    kRounded = 4,
    kArrow = 5,
    kBolt = 6,      // a lightning bolt
    kBeam = 7,      // a beam from a lens
    kBoot = 8,      // a boot swinging
    kChevrons = 9,  // two chevrons: speed
    kUp = 10,       // an arrow up off a bar: take off
    kDown = 11,     // an arrow down onto a bar: land
    kBars = 12,     // two upright bars: pause
    kCross = 13,    // a plus: first aid, hospitals
    kHeart = 14,    // health
    kCoin = 15,     // a coin with a rim
    kFigure = 16,   // a hero in flight, arms up: the rescue mode
    kSiren = 17,    // a beacon's dome on its base, flashing rays: the ambulance's siren
    kBrake = 18,    // a ring round "!" between two arcs, as a dashboard's brake lamp
    kBand = 19,     // a shade whose edges fade out: behind text over a busy view
    kGlow = 20,     // strongest at u = 0, gone at u = 1: a strip along the screen's edge
};

// The sources are platform/desktop/shaders/, embedded at build time (cmake/shaders.cmake).
const char* kVertex =
#include "shaders/ui.vert.inc"
    ;

// Compiled three times, by KIND: 0 for plain quads and text (one texture read; a plain quad reads
// the white texture), 1 for the rounds, frames, arrows and bands, 2 for the icons. A software
// rasteriser works every branch of a shader for each block of pixels, so text and panels, most of
// the UI's pixels, would otherwise pay for every icon's shapes.
const char* kFragment =
#include "shaders/ui.frag.inc"
    ;

// Eleven packed floats, 44 bytes, whose order is what the attribute offsets in init describe.
// Mode, w and h are the same at all corners of a quad; w and h are in pixels so that the shader
// can keep borders and soft edges a fixed width at any size.
struct Vertex {
    float x, y, u, v, r, g, b, a, mode, w, h;
};

// Owns its GL texture only by convention: dropping an entry does not free it, so evict_old_texts
// and shutdown delete the texture before they erase. last_used is the frame number of the latest
// lookup.
struct CachedText {
    GLuint texture = 0;
    int width = 0, height = 0;
    uint64_t last_used = 0;
};

// One thing the pointer can land on, in draw order.
struct Hit {
    // In window pixels, y down, the same space as the pointer position.
    PixelRect rect;
    Handle button;    // the button it belongs to (itself or an ancestor); empty: blocks
    Handle joystick;  // an on-screen stick it belongs to; empty: none
    std::function<void()> action;  // overlay buttons drawn by the desktop itself
};

// The icon drawn for an Image's sprite name, or 0 when the name is no icon.
int icon_mode(std::string_view sprite) {
    static constexpr std::pair<std::string_view, int> kIcons[] = {
        {"bolt", kBolt},   {"beam", kBeam}, {"boot", kBoot},     {"chevrons", kChevrons},
        {"up", kUp},       {"down", kDown}, {"bars", kBars},     {"cross", kCross},
        {"heart", kHeart}, {"coin", kCoin}, {"figure", kFigure}, {"siren", kSiren},
        {"brake", kBrake}};
    for (auto& [name, mode] : kIcons)
        if (sprite == name) return mode;
    // Zero is also kSolid, so it can serve as "not found" only while no icon has that mode.
    return 0;
}

}  // namespace

bool is_drawn_sprite(std::string_view sprite) {
    for (std::string_view shape : {"", "round", "tick", "frame", "arrow", "lock", "band", "edge"})
        if (sprite == shape) return true;
    return icon_mode(sprite) != 0;
}

namespace {

// Darkens the colour and leaves alpha alone, so a held button doesn't turn more transparent.
Color shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Moves each channel the fraction k of the way to white, so it can't pass 1 for inputs within 0 to
// 1: 0.5 with k 0.18 gives 0.59, and 1 stays 1.
Color lighten(Color c, float k) {
    return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
}

const char* format_title(AdFormat f) {
    switch (f) {
        case AdFormat::Interstitial: return "Test ad: interstitial";
        case AdFormat::Rewarded: return "Test ad: rewarded video";
        case AdFormat::AppOpen: return "Test ad: app open";
        case AdFormat::VelaInterstitial: return "Test ad: Vela interstitial";
        case AdFormat::VelaRewarded: return "Test ad: Vela rewarded video";
        case AdFormat::ConsentForm: return "Advertising consent";
        case AdFormat::Banner: return "Test ad";
    }
    // Reached for a value that no case names, so callers always get a printable title.
    return "Test ad";
}

constexpr double kFadeSeconds = 0.35;  // a new scene comes in from black this long

constexpr double kDesktopWatchSeconds = 5.0;  // a rewarded ad the network never grants by itself

}  // namespace

struct UiView::Impl {
    GLuint programs[3] = {}, vao = 0, vbo = 0, white = 0;  // by the fragment shader's KIND
    std::vector<Vertex> batch;
    GLuint batch_texture = 0;
    int batch_kind = 0;
    std::map<int, TTF_Font*> fonts;  // by pixel size
    std::unordered_map<std::string, CachedText> texts;
    std::vector<Hit> hits, next_hits;
    // Where each object was drawn, by its slot; only this frame's entries count. Kept from frame
    // to frame (a stamp, not a clear) so that a steady frame allocates nothing.
    struct Drawn {
        // Tells a new object from an earlier one that had the same slot; drawn_rect refuses the
        // entry when it differs.
        uint32_t generation = 0;
        uint64_t frame = 0;
        PixelRect rect;
    };
    std::vector<Drawn> rects;
    std::vector<Canvas*> canvases;
    std::string key;  // the text cache's key, built in place
    Text label_text;  // what label() draws
    uint64_t frame = 0;
    float width = 1280, height = 720;
    // The mouse is pointer 0; on a touch screen each finger down is one more.
    struct Pointer {
        float x = -1, y = -1;
        Ref<Button> pressed;
        Ref<Joystick> stick;  // dragged by this pointer
        PixelRect stick_rect;
        float stick_x = 0, stick_y = 0;
        int pressed_action = -1;  // index into hits of an overlay button held down
    };
    Pointer pointers[kPointers];
    float& pointer_x = pointers[0].x;  // the mouse, which hovers
    float& pointer_y = pointers[0].y;
    bool is_held(const Button& b) const {
        for (const Pointer& p : pointers)
            if (p.pressed.get() == &b) return true;
        return false;
    }
    const Pointer* dragging(const Joystick& j) const {
        for (const Pointer& p : pointers)
            if (p.stick.get() == &j) return &p;
        return nullptr;
    }
    bool is_action_held(int index) const {
        for (const Pointer& p : pointers)
            if (p.pressed_action == index) return true;
        return false;
    }
    Ref<Button> refused;     // a locked button a pointer went down on: it shakes its head
    double refused_at = -1;  // real seconds
    std::vector<TextRun> runs;
    std::vector<const MinimapItem*> map_items;
    Handle first_root;          // the scene's first object, to see a new scene come in
    double faded_in_at = -1e9;  // real time the last scene came in

    // ---------------------------------------------------------------- batching
    void flush() {
        // Sends the waiting triangles with the one program and texture they share. It relies on
        // the vertex array, blending and projection that draw has set up. Clearing the batch keeps
        // its capacity for the next quads.
        if (batch.empty()) return;
        glUseProgram(programs[batch_kind]);
        // Texture 0 stands for "none"; the white texel takes its place so that a solid quad, which
        // runs the same program as text, reads full coverage.
        glBindTexture(GL_TEXTURE_2D, batch_texture ? batch_texture : white);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(Vertex)),
                     batch.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.size()));
        batch.clear();
    }

    void quad(PixelRect r, Color c, int mode, GLuint texture = 0) {
        if (c.a <= 0.001f || r.w <= 0 || r.h <= 0) return;
        const int kind = mode <= kText ? 0 : mode <= kArrow || mode >= kBand ? 1 : 2;
        if (texture != batch_texture || kind != batch_kind) {
            flush();
            batch_texture = texture;
            batch_kind = kind;
        }
        float m = static_cast<float>(mode);
        Vertex a{r.x, r.y, 0, 0, c.r, c.g, c.b, c.a, m, r.w, r.h};
        Vertex b{r.x + r.w, r.y, 1, 0, c.r, c.g, c.b, c.a, m, r.w, r.h};
        Vertex d{r.x + r.w, r.y + r.h, 1, 1, c.r, c.g, c.b, c.a, m, r.w, r.h};
        Vertex e{r.x, r.y + r.h, 0, 1, c.r, c.g, c.b, c.a, m, r.w, r.h};
        // uv y runs down the quad so textures (rows top first) read upright; shapes flip v.
        if (mode != kText) std::swap(a.v, e.v), std::swap(b.v, d.v);
        batch.insert(batch.end(), {a, b, d, a, d, e});
    }

    // A glow along one edge of the screen, faded inward over `depth` pixels: a quad whose u runs
    // from 0 at the screen's edge to 1 inside.
    void edge_glow(int side, float depth, Color c) {
        const float w = width, h = height;
        PixelRect r = side == 0   ? PixelRect{0, 0, w, depth}           // top
                      : side == 1 ? PixelRect{0, h - depth, w, depth}   // bottom
                      : side == 2 ? PixelRect{0, 0, depth, h}           // left
                                  : PixelRect{w - depth, 0, depth, h};  // right
        if (c.a <= 0.001f || r.w <= 0 || r.h <= 0) return;
        if (batch_texture != 0 || batch_kind != 1) {
            flush();
            batch_texture = 0;
            batch_kind = 1;
        }
        // The outer side's u by corner: top-left, top-right, bottom-right, bottom-left.
        const float u[4][4] = {{0, 0, 1, 1}, {1, 1, 0, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}};
        const float* k = u[side];
        const float m = static_cast<float>(kGlow);
        Vertex a{r.x, r.y, k[0], 0, c.r, c.g, c.b, c.a, m, r.w, r.h};
        Vertex b{r.x + r.w, r.y, k[1], 0, c.r, c.g, c.b, c.a, m, r.w, r.h};
        Vertex d{r.x + r.w, r.y + r.h, k[2], 1, c.r, c.g, c.b, c.a, m, r.w, r.h};
        Vertex e{r.x, r.y + r.h, k[3], 1, c.r, c.g, c.b, c.a, m, r.w, r.h};
        batch.insert(batch.end(), {a, b, d, a, d, e});
    }

    // ---------------------------------------------------------------- text
    TTF_Font* font(int px) {
        // Clamping keeps tiny or huge scales to sizes worth opening: a request for 2 pixels opens
        // 4.
        px = std::clamp(px, 4, 400);
        auto it = fonts.find(px);
        if (it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(SKY_FONT_FILE, px);
        fonts[px] = f;
        return f;
    }

    // Lays out sized runs, wrapping at wrap_px, into one alpha texture; lines aligned by align_x
    // (0 left, 0.5 centre, 1 right).
    const CachedText* text_texture(const Text& t, float scale, float wrap_px, float align_x) {
        // The key holds everything that changes the pixels: rich or plain, the text, font size,
        // scale, wrap width and alignment. Colour is left out on purpose, since the texture stores
        // coverage alone and the quad supplies the colour. A text that fades or changes colour
        // therefore keeps its texture, while one whose scale changes is laid out again.
        key.clear();
        if (!t.is_rich_text) key += '\x01';
        key += t.text;
        char layout[96];
        int n = std::snprintf(layout, sizeof layout, "|%d|%f|%d|%f", static_cast<int>(t.font_size),
                              scale, static_cast<int>(wrap_px), align_x);
        // snprintf returns the length it wanted, or a negative number on failure; the clamp keeps
        // the append within the 95 characters that fit.
        key.append(layout, static_cast<size_t>(std::clamp(n, 0, 95)));
        auto it = texts.find(key);
        if (it != texts.end()) {
            it->second.last_used = frame;
            return &it->second;
        }
        if (t.is_rich_text)
            t.runs(runs);
        else
            runs = {TextRun{t.text, t.font_size}};

        struct Piece {
            std::string text;
            TTF_Font* font;
            int w;
        };
        // ascent is the tallest piece's height above the baseline and height the largest line
        // skip, so a line mixing sizes gets room for its biggest font.
        struct Line {
            std::vector<Piece> pieces;
            int w = 0, ascent = 0, height = 0;
        };
        std::vector<Line> lines(1);
        auto grow = [](Line& l, TTF_Font* f) {
            l.ascent = std::max(l.ascent, TTF_FontAscent(f));
            l.height = std::max(l.height, TTF_FontLineSkip(f));
        };
        for (auto& run : runs) {
            // Font size is rounded to whole pixels after scaling: 18 at scale 1.5 opens the 27
            // pixel font.
            TTF_Font* f = font(static_cast<int>(std::lround(run.size * scale)));
            if (!f) continue;
            std::string_view s = run.text;
            size_t i = 0;
            while (i < s.size()) {
                if (s[i] == '\n') {
                    // Gives the line being closed a height even when it has no words, so blank
                    // lines take up space.
                    grow(lines.back(), f);
                    lines.emplace_back();
                    ++i;
                    continue;
                }
                size_t j = i;
                while (j < s.size() && s[j] != ' ' && s[j] != '\n') ++j;
                while (j < s.size() && s[j] == ' ') ++j;  // a word keeps its trailing spaces
                std::string word(s.substr(i, j - i));
                int w = 0, h = 0;
                TTF_SizeUTF8(f, word.c_str(), &w, &h);
                // A word goes to a new line only when the current one already has something, so a
                // word wider than the box stands alone and overflows instead of wrapping for ever.
                // The extra pixel absorbs rounding: with a wrap width of 100 and 80 used, a 21
                // pixel word stays and a 22 pixel one wraps. Trailing spaces count in the width.
                if (!lines.back().pieces.empty() && lines.back().w + w > wrap_px + 1) {
                    lines.emplace_back();
                    if (word.find_first_not_of(' ') == std::string::npos) {
                        i = j;
                        continue;  // spaces at a wrap vanish
                    }
                }
                grow(lines.back(), f);
                lines.back().pieces.push_back({std::move(word), f, w});
                lines.back().w += w;
                i = j;
            }
            // The last line may still be without height, after a final newline, an empty run or
            // spaces dropped at a wrap; it takes this run's font.
            if (lines.back().height == 0) grow(lines.back(), f);
        }
        // Width and height are kept to at least 1, so the surface and texture have a valid size
        // even if no font opened and no line holds anything.
        int total_w = 1, total_h = 0;
        for (auto& l : lines) {
            total_w = std::max(total_w, l.w);
            total_h += l.height;
        }
        total_h = std::max(total_h, 1);
        SDL_Surface* canvas =
            SDL_CreateRGBSurfaceWithFormat(0, total_w, total_h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!canvas) return nullptr;
        // Starts fully transparent, since the alpha left after the blits is the only thing read
        // back.
        SDL_FillRect(canvas, nullptr, 0);
        int y = 0;
        for (auto& l : lines) {
            // Shifts the line within the texture: 60 pixels in a texture of 100, centred, starts
            // at 20. draw_text then places the whole texture by the same factor, so both steps
            // must agree on the alignment.
            int x = static_cast<int>((total_w - l.w) * align_x);
            for (auto& p : l.pieces) {
                SDL_Surface* s =
                    TTF_RenderUTF8_Blended(p.font, p.text.c_str(), SDL_Color{255, 255, 255, 255});
                if (s) {
                    // Puts all pieces of a line on one baseline: a font with ascent 18 on a line
                    // with ascent 30 starts 12 pixels lower.
                    SDL_Rect at{x, y + l.ascent - TTF_FontAscent(p.font), s->w, s->h};
                    SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
                    SDL_BlitSurface(s, nullptr, canvas, &at);
                    SDL_FreeSurface(s);
                }
                x += p.w;
            }
            y += l.height;
        }
        std::vector<uint8_t> alpha(static_cast<size_t>(total_w) * total_h);
        SDL_LockSurface(canvas);
        for (int row = 0; row < total_h; ++row) {
            // Steps by pitch, in bytes, because a surface's rows may be padded beyond four bytes a
            // pixel.
            auto* px = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(canvas->pixels) + row * canvas->pitch);
            for (int col = 0; col < total_w; ++col)
                alpha[static_cast<size_t>(row) * total_w + col] = px[col] >> 24;
        }
        SDL_UnlockSurface(canvas);
        SDL_FreeSurface(canvas);
        CachedText c;
        c.width = total_w;
        c.height = total_h;
        c.last_used = frame;
        glGenTextures(1, &c.texture);
        glBindTexture(GL_TEXTURE_2D, c.texture);
        // The rows are packed with no padding. Under GL's default alignment of 4, a 5 pixel row
        // would be read as 8 bytes and the text would come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, total_w, total_h, 0, GL_RED, GL_UNSIGNED_BYTE,
                     alpha.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        batch_texture = ~0u;  // the bound texture changed under the batch
        // The entry now owns the texture. The key member has not been touched since the lookup, so
        // the next call with the same text finds this entry.
        return &texts.emplace(key, c).first->second;
    }

    void draw_text(const Text& t, PixelRect r, float scale) {
        if (t.text.empty() || t.color.a <= 0.001f) return;
        // Reads the alignment as a cell of a 3 by 3 grid, row by row: 5 gives column 2 and row 1,
        // so ax is 1 (right) and ay is 0.5 (middle).
        int align = static_cast<int>(t.alignment);
        float ax = (align % 3) * 0.5f, ay = (align / 3) * 0.5f;
        // Must come before text_texture, which overwrites batch_texture when it builds a new text;
        // quads still waiting would then be drawn with the wrong texture.
        flush();
        const CachedText* c = text_texture(t, scale, r.w, ax);
        if (!c) return;
        // Whole pixels keep texels on screen pixels, as linear filtering would blur text placed at
        // 24.5. Text larger than r isn't clipped: 30 pixels centred in a height of 20 start 5
        // above it.
        PixelRect at{std::round(r.x + (r.w - c->width) * ax),
                     std::round(r.y + (r.h - c->height) * ay), static_cast<float>(c->width),
                     static_cast<float>(c->height)};
        quad(at, t.color, kText, c->texture);
    }

    // A label the desktop draws itself (ad overlays): plain text centred in r.
    void label(std::string_view s, int size_px, PixelRect r, Color c) {
        // One Text is reused for all labels. It is set to plain, so markup in a reward name or an
        // address is shown as typed. size_px is already in screen pixels, hence the scale of 1
        // below.
        Text& t = label_text;
        t.text.assign(s);
        t.font_size = size_px;
        t.color = c;
        t.alignment = TextAlignment::MiddleCenter;
        t.is_rich_text = false;
        draw_text(t, r, 1.0f);
    }

    void evict_old_texts() {
        for (auto it = texts.begin(); it != texts.end();) {
            // draw calls this every 60 frames, so a text goes between 121 and 180 frames after its
            // last use. A text that blinks or is hidden for a moment keeps its texture.
            if (frame - it->second.last_used > 120) {
                glDeleteTextures(1, &it->second.texture);
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
    }

    // ---------------------------------------------------------------- widgets
    Color button_look(const Button& b, Color c) const {
        if (!b.is_interactable || !b.enabled())
            return {c.r * 0.5f + 0.25f, c.g * 0.5f + 0.25f, c.b * 0.5f + 0.25f, c.a * 0.6f};
        bool held = b.is_pressed() || is_held(b);
        if (held) return shade(c, 0.7f);
        const Hit* h = top_hit(pointer_x, pointer_y);
        if (h && h->button == b.handle()) return lighten(c, 0.18f);
        return c;
    }

    // A locked button's answer to a click: a few quick sideways swings that die away, in canvas
    // units, with everything on it; 0 once over.
    float refusal_shake() const {
        constexpr double kSeconds = 0.4;
        const double t = time().real_time() - refused_at;
        if (refused_at < 0 || t < 0 || t >= kSeconds) return 0;
        return 14.0f * static_cast<float>((1 - t / kSeconds) * std::sin(t * 2 * 3.14159265 * 7));
    }

    PixelRect to_pixels(const Rect& r, float s, float canvas_h) const {
        // Canvas units run up from the bottom, pixels down from the top. On a canvas 720 high at
        // scale 1.5, a rect at y 20 and height 100 has its top at (720 - 20 - 100) * 1.5 = 900.
        return {r.x * s, (canvas_h - r.y - r.height) * s, r.width * s, r.height * s};
    }

    void draw_object(const SceneObject& o, const Rect& parent, float s, float canvas_h,
                     Handle button, Handle joystick = {}) {
        Rect rect = parent;
        if (auto* rt = o.get_component<RectTransform>(); rt && !o.get_component<Canvas>())
            rect = rt->rect_in(parent);
        const Button* own_button = o.get_component<Button>();
        if (own_button && own_button == refused.get()) rect.x += refusal_shake();
        PixelRect px = to_pixels(rect, s, canvas_h);
        const uint32_t slot = o.handle().index;
        if (slot >= rects.size()) rects.resize(slot + 1 + slot / 2);
        rects[slot] = {o.handle().generation, frame, px};
        if (own_button) button = own_button->handle();
        if (auto* j = o.get_component<Joystick>();
            j && j->enabled() && o.get_component<RectTransform>())
            joystick = j->handle();

        if (auto* img = o.get_component<Image>(); img && img->enabled()) {
            Color c = img->color;
            if (own_button) c = button_look(*own_button, c);
            PixelRect fill = px;
            fill.w *= std::clamp(img->fill_amount, 0.0f, 1.0f);
            int mode = own_button ? kRounded : kSolid;
            if (img->sprite == "round" || img->sprite == "tick")
                mode = kRound;
            else if (img->sprite == "frame")
                mode = kFrame;
            else if (img->sprite == "arrow")
                mode = kArrow;
            else if (img->sprite == "lock")
                mode = kRounded;
            else if (img->sprite == "band")
                mode = kBand;
            else if (int icon = icon_mode(img->sprite))
                mode = icon;
            if (img->sprite == "edge") {  // a glow round the whole screen, faded inward
                const float depth = std::min(width, height) * 0.16f;
                for (int side = 0; side < 4; ++side) edge_glow(side, depth, c);
            } else {
                quad(fill, c, mode);
            }
            if (img->sprite == "tick")
                label("\u2713", static_cast<int>(px.h * 0.7f), px, {1, 1, 1, c.a});
            if (img->sprite == "lock") {
                PixelRect body{px.x + px.w * 0.5f - px.h * 0.14f, px.y + px.h * 0.5f - px.h * 0.05f,
                               px.h * 0.28f, px.h * 0.22f};
                quad(body, {0.85f, 0.85f, 0.85f, 1}, kRounded);
                PixelRect shackle{body.x + body.w * 0.15f, body.y - body.h * 0.65f, body.w * 0.7f,
                                  body.h * 0.9f};
                quad(shackle, {0.85f, 0.85f, 0.85f, 1}, kFrame);
            }
            if (c.a >= 0.01f) next_hits.push_back({px, button, joystick, {}});
            if (auto* j = o.get_component<Joystick>()) {
                // The knob: where the pointer drags it, else where keys or scripts hold its axes.
                const Pointer* by = dragging(*j);
                float kx = by ? by->stick_x : input().axis(j->horizontalAxisName);
                float ky = by ? by->stick_y : input().axis(j->verticalAxisName);
                float r = std::min(px.w, px.h) * 0.5f, k = r * 0.42f;
                float cx = px.x + px.w / 2 + kx * (r - k), cy = px.y + px.h / 2 - ky * (r - k);
                quad({cx - k * 1.08f, cy - k * 1.08f, 2.16f * k, 2.16f * k}, {0, 0, 0, 0.25f},
                     kRound);
                quad({cx - k, cy - k, 2 * k, 2 * k}, {1, 1, 1, 0.85f}, kRound);
            }
        } else if (own_button) {
            next_hits.push_back({px, button, joystick, {}});
            // A button whose picture is switched off (the powers in flight) shows nothing: its
            // label and icon go with the picture.
            if (img) return;
        }
        if (auto* map = o.get_component<Minimap>(); map && map->enabled()) {
            map->visible(map_items);
            float r = std::min(px.w, px.h) * 0.5f, k = std::max(4.0f, r * 0.07f);
            for (const MinimapItem* item : map_items) {
                Vec2 at;
                if (!map->map_position(*item, at)) continue;
                float cx = px.x + px.w / 2 + at.x * (r - k), cy = px.y + px.h / 2 - at.y * (r - k);
                quad({cx - k, cy - k, 2 * k, 2 * k}, item->color,
                     item->icon == "enemy" ? kRounded : kRound);
            }
            quad({px.x + px.w / 2 - k * 0.8f, px.y + px.h / 2 - k * 0.8f, k * 1.6f, k * 1.6f},
                 {1, 1, 1, 1}, kArrow);
        }
        if (auto* sl = o.get_component<Slider>(); sl && sl->enabled()) {
            quad(px, {0.12f, 0.14f, 0.2f, 0.9f}, kRounded);
            PixelRect inner{px.x + 3, px.y + 3, (px.w - 6) * sl->normalized_value(), px.h - 6};
            quad(inner, {0.3f, 0.78f, 0.4f, 1}, kRounded);
        }
        if (auto* t = o.get_component<Text>(); t && t->enabled()) draw_text(*t, px, s);

        for (auto* child : o.children()) {
            if (!child->active_in_hierarchy() || child->get_component<Canvas>()) continue;
            draw_object(*child, rect, s, canvas_h, button, joystick);
        }
    }

    // ---------------------------------------------------------------- ads
    void overlay_button(const std::string& text, PixelRect r, Color c,
                        std::function<void()> action) {
        int index = static_cast<int>(next_hits.size());
        bool over = r.contains(pointer_x, pointer_y);
        Color look = is_action_held(index) ? shade(c, 0.7f) : over ? lighten(c, 0.18f) : c;
        quad(r, look, kRounded);
        label(text, static_cast<int>(r.h * 0.45f), r, {1, 1, 1, 1});
        next_hits.push_back({r, {}, {}, std::move(action)});
    }

    void draw_ads(float s) {
        auto& net = ad_network();
        for (auto& b : net.banners()) {
            // Dividing by s gives the window's size in layout units, and the corner is scaled back
            // up: at 1920x1080 s is 1.5 and the corner is worked out for 1280x720.
            BannerCorner at = banner_corner(b.place, b.size, width / s, height / s);
            PixelRect r{at.x * s, at.y * s, b.size.width * s, b.size.height * s};
            quad(r, {0.97f, 0.97f, 0.92f, 1}, kSolid);
            quad(r, {0.2f, 0.2f, 0.25f, 1}, kFrame);
            std::string caption =
                "Test ad  " + std::to_string(b.size.width) + "x" + std::to_string(b.size.height);
            label(caption, static_cast<int>(std::min(r.h * 0.4f, 18 * s)), r,
                  {0.15f, 0.15f, 0.2f, 1});
            // Copied so that the action holds the id and not a reference to a banner, which may be
            // gone by the time of the click.
            uint64_t id = b.id;
            next_hits.push_back({r, {}, {}, [id] { ad_network().click_banner(id); }});
        }
        auto& shown = net.full_screen();
        if (!shown) return;
        PixelRect all{0, 0, width, height};
        quad(all, {0.08f, 0.09f, 0.12f, 0.97f}, kSolid);
        // A hit with nothing attached covers the window, so presses can't reach the game's buttons
        // or the banners. The ad's own buttons are pushed later and so lie above it.
        next_hits.push_back({all, {}, {}, {}});
        PixelRect title{0, height * 0.3f, width, 60 * s};
        label(format_title(shown->format), static_cast<int>(40 * s), title, {1, 1, 1, 1});
        if (!shown->unit.empty())
            label(shown->unit, static_cast<int>(18 * s), {0, height * 0.3f + 60 * s, width, 30 * s},
                  {0.7f, 0.7f, 0.75f, 1});
        PixelRect status{0, height * 0.5f, width, 50 * s};
        bool is_rewarded =
            shown->format == AdFormat::Rewarded || shown->format == AdFormat::VelaRewarded;
        if (shown->format == AdFormat::ConsentForm) {
            label("May we show ads that fit your interests?", static_cast<int>(26 * s), status,
                  {1, 1, 1, 1});
            overlay_button("Consent", {width * 0.5f - 330 * s, height * 0.65f, 300 * s, 70 * s},
                           {0.2f, 0.6f, 0.3f, 1}, [] { ad_network().dismiss_consent_form(true); });
            overlay_button("Do not consent",
                           {width * 0.5f + 30 * s, height * 0.65f, 300 * s, 70 * s},
                           {0.5f, 0.3f, 0.3f, 1}, [] { ad_network().dismiss_consent_form(false); });
            // Leaves before the Close button is added: the form goes away only by one of its two
            // answers.
            return;
        }
        if (is_rewarded) {
            auto& cfg = net.config(shown->format);
            double watch = cfg.reward_seconds > 0 ? cfg.reward_seconds : kDesktopWatchSeconds;
            // With 30 seconds to watch, opened at 100 and now at 112.4, 17.6 are left. Rounding up
            // shows "18 s", and the count never reads 0 while time remains.
            double left = watch - (net.now() - shown->opened_at);
            // Drawing has a side effect here: when the settings give no reward time, this is the
            // place that grants the reward, once the desktop's own wait has passed. The flag keeps
            // it from being granted again on later frames.
            if (!shown->is_reward_granted && left <= 0 && cfg.reward_seconds <= 0)
                net.grant_reward();
            char buf[160];
            const std::string reward = net.reward_text(shown->format);
            if (shown->is_reward_granted || left <= 0)
                std::snprintf(buf, sizeof buf, "Reward earned: %s", reward.c_str());
            else
                std::snprintf(buf, sizeof buf, "%s in %d s", reward.c_str(),
                              static_cast<int>(std::ceil(left)));
            label(buf, static_cast<int>(30 * s), status, {1, 0.85f, 0.3f, 1});
        } else {
            label("This is a test ad.", static_cast<int>(26 * s), status, {0.85f, 0.85f, 0.9f, 1});
        }
        overlay_button("Close", {width - 180 * s, 20 * s, 160 * s, 60 * s},
                       {0.35f, 0.35f, 0.42f, 1}, [] { ad_network().close_showing(); });
    }

    // One small line over everything when progress (or else a setting or the privacy choice) is
    // not reaching its file (and for a moment once progress does again); it takes no clicks.
    void draw_save_notice(float s) {
        std::string_view notice = saved_values().notice();
        if (notice.empty()) notice = settings().notice();
        if (notice.empty()) notice = consent::notice();
        if (notice.empty()) return;
        PixelRect r{width * 0.5f - 220 * s, height - 52 * s, 440 * s, 40 * s};
        quad(r, {0.1f, 0.1f, 0.12f, 0.85f}, kRounded);
        label(notice, static_cast<int>(20 * s), r, {1, 0.85f, 0.4f, 1});
    }

    // An address no browser could open: shown to copy, over everything, until dismissed.
    void draw_unopened(float s) {
        const std::string& address = device().unopened_address();
        if (address.empty()) return;
        PixelRect box{width * 0.5f - 520 * s, height - 230 * s, 1040 * s, 200 * s};
        quad(box, {0.1f, 0.11f, 0.16f, 0.97f}, kRounded);
        // Blocks only the box; the rest of the window stays usable while the address is shown.
        next_hits.push_back({box, {}, {}, {}});
        label("No browser could open this address. Copy it to open it yourself:",
              static_cast<int>(22 * s), {box.x, box.y + 15 * s, box.w, 40 * s}, {1, 1, 1, 1});
        label(address, static_cast<int>(20 * s), {box.x, box.y + 60 * s, box.w, 40 * s},
              {0.6f, 0.85f, 1, 1});
        overlay_button("Copy", {box.x + box.w * 0.5f - 250 * s, box.y + 120 * s, 230 * s, 60 * s},
                       {0.2f, 0.45f, 0.85f, 1}, [] {
                           // Copies before dismissing, since the address is read from the device
                           // at the moment of the click and is dropped by the next call.
                           SDL_SetClipboardText(device().unopened_address().c_str());
                           device().dismiss_unopened_address();
                       });
        overlay_button("Close", {box.x + box.w * 0.5f + 20 * s, box.y + 120 * s, 230 * s, 60 * s},
                       {0.35f, 0.35f, 0.42f, 1}, [] { device().dismiss_unopened_address(); });
    }

    // Walks backwards because later hits were drawn on top. The pointer refers into hits and holds
    // only until the next draw swaps the lists.
    const Hit* top_hit(float x, float y) const {
        for (size_t i = hits.size(); i-- > 0;)
            if (hits[i].rect.contains(x, y)) return &hits[i];
        return nullptr;
    }
};

UiView::UiView() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as unique_ptr needs. It deletes no textures, programs or
// fonts; shutdown has to do that while the context is still current.
UiView::~UiView() = default;

bool UiView::init(std::string& error) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = std::string("SDL2_ttf: ") + TTF_GetError();
        return false;
    }
    auto& m = *impl_;
    if (!m.font(16)) {
        error = std::string("font ") + SKY_FONT_FILE + ": " + TTF_GetError();
        return false;
    }
    for (int kind = 0; kind < 3; ++kind) {
        const std::string fragment = "#define KIND " + std::to_string(kind) + "\n" + kFragment;
        m.programs[kind] = gl::make_program(kVertex, fragment.c_str(), error);
        if (!m.programs[kind]) return false;
    }
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    auto attr = [](GLuint i, int n, size_t offset) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, n, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                              reinterpret_cast<void*>(offset));
    };
    attr(0, 2, offsetof(Vertex, x));
    attr(1, 2, offsetof(Vertex, u));
    attr(2, 4, offsetof(Vertex, r));
    attr(3, 3, offsetof(Vertex, mode));
    glBindVertexArray(0);
    uint8_t one = 255;
    glGenTextures(1, &m.white);
    glBindTexture(GL_TEXTURE_2D, m.white);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 1, 1, 0, GL_RED, GL_UNSIGNED_BYTE, &one);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return true;
}

void UiView::shutdown() {
    auto& m = *impl_;
    // Deletes the textures before clearing the map that holds their names. All names end at zero,
    // so a second call does nothing, draw returns early, and a failed init can be cleaned up the
    // same way.
    for (auto& [k, t] : m.texts) glDeleteTextures(1, &t.texture);
    m.texts.clear();
    for (auto& [px, f] : m.fonts)
        if (f) TTF_CloseFont(f);
    m.fonts.clear();
    for (GLuint& p : m.programs)
        if (p) glDeleteProgram(p), p = 0;
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.white) glDeleteTextures(1, &m.white);
    m.vbo = m.vao = m.white = 0;
}

void UiView::draw(int width, int height) {
    auto& m = *impl_;
    if (!m.programs[0]) return;
    // Raised before any object is drawn, because draw_object stamps its rects with it and
    // drawn_rect accepts only the current number.
    ++m.frame;
    m.width = static_cast<float>(width);
    m.height = static_cast<float>(height);
    m.next_hits.clear();

    glDisable(GL_DEPTH_TEST);
    // The quads wind clockwise on screen, which GL counts as back faces by default, so culling
    // left on by the 3D pass would remove them.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: drawing 0.5 over 1 gives
    // 0.5 + 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Bottom and top are swapped to put the origin at the top left with y down, as pointer
    // coordinates are.
    gl::Mat4 proj = gl::ortho(0, m.width, m.height, 0);
    for (GLuint p : m.programs) {
        glUseProgram(p);
        glUniformMatrix4fv(glGetUniformLocation(p, "u_proj"), 1, GL_FALSE, proj.m);
        glUniform1i(glGetUniformLocation(p, "u_tex"), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(m.vao);
    m.batch_texture = 0;
    m.batch_kind = 0;

    // By sort order, ties in enable order; an insertion sort: a handful of canvases, and no
    // buffer to allocate as stable_sort does.
    m.canvases.assign(Canvas::live().begin(), Canvas::live().end());
    for (size_t i = 1; i < m.canvases.size(); ++i)
        for (size_t j = i; j > 0 && m.canvases[j]->sort_order < m.canvases[j - 1]->sort_order; --j)
            std::swap(m.canvases[j], m.canvases[j - 1]);
    Vec2 screen{m.width, m.height};
    for (Canvas* c : m.canvases) {
        float s = c->scale_for(screen);
        Vec2 size = c->size_for(screen);
        m.draw_object(c->object(), Rect{0, 0, size.x, size.y}, s, size.y, {});
    }
    // A new scene (its first object is another one) comes in from black over a third of a second.
    const auto& roots = world().roots();
    const Handle first = roots.empty() ? Handle{} : roots.front()->handle();
    const double now = time().real_time();
    // Also true for the first scene seen, as first_root starts empty.
    if (!(first == m.first_root)) m.first_root = first, m.faded_in_at = now;
    // Falls from 1 to 0: 0.07 seconds in, the black is still 0.8 opaque, and past 0.35 it is
    // negative and skipped. The quad adds no hit, so buttons work during the fade, and the
    // overlays drawn after it aren't darkened.
    const float fade = 1.0f - static_cast<float>((now - m.faded_in_at) / kFadeSeconds);
    if (fade > 0) m.quad({0, 0, m.width, m.height}, {0, 0, 0, std::min(fade, 1.0f)}, kSolid);
    // The tighter side sets the scale, so overlays laid out for 1280x720 fit any window: 1920x1200
    // gives 1.5, not 1.67.
    m.draw_ads(std::min(m.width / 1280.0f, m.height / 720.0f));
    m.draw_save_notice(std::min(m.width / 1280.0f, m.height / 720.0f));
    m.draw_unopened(std::min(m.width / 1280.0f, m.height / 720.0f));
    // Sends the last batch while the vertex array and blending are still set.
    m.flush();
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    // From here until the next draw the pointer is tested against what was just drawn. Swapping
    // keeps the memory of both lists.
    m.hits.swap(m.next_hits);
    // Comes after the flush, when no waiting quad can still need a texture that is about to be
    // deleted.
    if (m.frame % 60 == 0) m.evict_old_texts();
}

void UiView::pointer_move(float x, float y, int pointer) {
    if (pointer < 0 || pointer >= kPointers) return;
    auto& m = impl_->pointers[pointer];
    m.x = x;
    m.y = y;
    if (!m.stick.get()) return;
    float r = std::max(1.0f, std::min(m.stick_rect.w, m.stick_rect.h) * 0.5f);
    float dx = (x - (m.stick_rect.x + m.stick_rect.w / 2)) / r;
    float dy = -(y - (m.stick_rect.y + m.stick_rect.h / 2)) / r;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len > 1) dx /= len, dy /= len;
    m.stick_x = dx;
    m.stick_y = dy;
}

bool UiView::pointer_down(float x, float y, int pointer) {
    if (pointer < 0 || pointer >= kPointers) return false;
    auto& m = impl_->pointers[pointer];
    pointer_move(x, y, pointer);
    const Hit* h = impl_->top_hit(x, y);
    if (!h) return false;
    if (h->action) {
        m.pressed_action = static_cast<int>(h - impl_->hits.data());
        return true;
    }
    if (auto* j = dynamic_cast<Joystick*>(resolve_component(h->joystick))) {
        m.stick.reset(j);
        m.stick_rect = h->rect;
        if (auto* o = &j->object(); auto r = drawn_rect(*o)) m.stick_rect = *r;
        pointer_move(x, y, pointer);
        return true;
    }
    auto* b = dynamic_cast<Button*>(resolve_component(h->button));
    if (b && b->can_receive() && b->press()) {
        m.pressed.reset(b);
    } else if (b && !b->is_interactable && b->enabled()) {
        impl_->refused.reset(b);
        impl_->refused_at = time().real_time();
    }
    return true;
}

void UiView::pointer_up(float x, float y, int pointer) {
    if (pointer < 0 || pointer >= kPointers) return;
    auto& m = impl_->pointers[pointer];
    pointer_move(x, y, pointer);
    const Hit* h = impl_->top_hit(x, y);
    if (Joystick* j = m.stick.get()) {
        j->set_value(0, 0);
        m.stick.reset(nullptr);
        m.stick_x = m.stick_y = 0;
        return;
    }
    if (m.pressed_action >= 0) {
        int held = m.pressed_action;
        m.pressed_action = -1;
        if (h && h - impl_->hits.data() == held && h->action) h->action();
        return;
    }
    Button* b = m.pressed.get();
    m.pressed.reset(nullptr);
    if (!b) return;
    // Another finger may still hold it: it lets go with the last.
    if (impl_->is_held(*b)) return;
    b->release();
    if (h && h->button == b->handle()) b->click();
}

std::optional<PixelRect> UiView::drawn_rect(const SceneObject& object) const {
    const auto& m = *impl_;
    const uint32_t slot = object.handle().index;
    // Empty when the object was not drawn in the current frame, for instance because it is hidden,
    // or when its slot now belongs to another object.
    if (slot >= m.rects.size() || m.rects[slot].frame != m.frame ||
        m.rects[slot].generation != object.handle().generation)
        return std::nullopt;
    return m.rects[slot].rect;
}

size_t UiView::cached_texts() const { return impl_->texts.size(); }

Joystick* UiView::dragged_joystick(float& horizontal, float& vertical, int pointer) const {
    horizontal = vertical = 0;
    if (pointer < 0 || pointer >= kPointers) return nullptr;
    const auto& m = impl_->pointers[pointer];
    horizontal = m.stick_x;
    vertical = m.stick_y;
    return m.stick.get();
}

}  // namespace sky::desktop
