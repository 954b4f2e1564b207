// The briefing's typewriter: shows a text in a UI text field one character (one UTF-16 code
// unit) per wait of TimePause game seconds; with the default wait that is one per frame.
#pragma once

#include <string>

#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/ui.hpp"

namespace sky {

class Dialough : public Component {
public:
    float TimePause = 0.0001f;  // game seconds after each typed character
    std::string Complete_Text;  // the part typed so far (UTF-8)
    std::u16string CharText;    // the text being typed, one code unit per step
    Ref<Text> DlgBar_Text;      // the field that shows Complete_Text

    void ShowDlgBar(std::string messege);  // starts typing; returns at once
    Routine typeText();

private:
    void append(char16_t unit);
    char16_t pending_high_ = 0;  // the first half of a pair waits for its second
};

// UTF-8 to UTF-16 code units; a malformed byte becomes U+FFFD.
std::u16string to_utf16(std::string_view utf8);

}  // namespace sky
