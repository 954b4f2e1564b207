/*
 * Converts a UTF-8 message to UTF-16 and types it back out as UTF-8, one code unit per step.
 * ShowDlgBar resets the shared state and starts typeText, whose steps go through append into
 * Complete_Text and from there to the text field.
 */
#include "level/Dialough.hpp"

namespace sky {

std::u16string to_utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t n = 1;
        if (b < 0x80)
            cp = b;
        else if ((b >> 5) == 0x6)
            n = 2, cp = b & 0x1F;
        else if ((b >> 4) == 0xE)
            n = 3, cp = b & 0x0F;
        else if ((b >> 3) == 0x1E)
            n = 4, cp = b & 0x07;
        else
            n = 0;
        // A stray continuation byte, or a sequence cut off by the end of the string, costs one
        // byte only; this check also keeps the loop below from reading past the end.
        if (n == 0 || i + n > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c >> 6) != 0x2) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Only the lead byte is skipped, so the bytes after it are read afresh: E2 41 42 gives
        // U+FFFD, then "AB".
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += n;
        // Above U+FFFF a character takes two units: 0x1F600 less 0x10000 is 0xF600, which splits
        // into D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

namespace {
// Picks the shortest form for the code point: U+00E9 is below 0x800 and becomes C3 A9.
void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

void Dialough::append(char16_t unit) {
    // The text field holds UTF-8: the first half of a surrogate pair shows with its second.
    if (unit >= 0xD800 && unit < 0xDC00) {
        pending_high_ = unit;
        return;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
        // A second half with no first half waiting is dropped.
        if (pending_high_)
            put_utf8(Complete_Text, 0x10000 + ((pending_high_ - 0xD800) << 10) + (unit - 0xDC00));
        pending_high_ = 0;
        return;
    }
    // An ordinary unit also discards a first half that never got its second.
    pending_high_ = 0;
    put_utf8(Complete_Text, unit);
}

void Dialough::ShowDlgBar(std::string messege) {
    CharText = to_utf16(messege);
    Complete_Text.clear();
    Complete_Text.reserve(messege.size());
    pending_high_ = 0;
    DlgBar_Text->text.clear();
    DlgBar_Text->set_enabled(true);
    start_routine(typeText());
}

Routine Dialough::typeText() {
    for (size_t i = 0;;) {
        if (i < CharText.size()) {
            append(CharText[i]);
            DlgBar_Text->text = Complete_Text;
        }
        // The wait also follows the last character, and one more pass without a character comes
        // before the routine ends.
        co_await game_seconds(TimePause);
        ++i;
        if (i > CharText.size()) co_return;
    }
}

}  // namespace sky
