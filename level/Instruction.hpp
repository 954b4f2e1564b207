// The level briefing: picks the level's briefing text and hands it to the typewriter; on OK it
// closes the briefing, starts the level through the level manager and lets the countdown run
// through the shared flag TimeTrue.
#pragma once

#include <string>

#include "platform/audio.hpp"
#include "platform/scene.hpp"
#include "platform/shared.hpp"

namespace sky {

class Dialough;

class Instruction : public Component {
public:
    Ref<Dialough> Inst;                  // the typewriter of the briefing text
    Ref<SceneObject> isntructionCanvas;  // the briefing's canvas, hidden on OK
    Ref<SceneObject> isntruction_penal;  // the panel inside it, shown by Instruction_Conform
    List<std::string> DialoughText;      // one briefing text per level index

    // The countdown runs only while true.
    static inline Shared<bool> TimeTrue{"Instruction.TimeTrue", false};
    static inline Ref<Instruction> instance;  // set at start

    void on_start() override;

    void Instruction_Conform();  // opens the briefing (cut scene's end or skip)
    void InstructionOk();        // OK: close the briefing, start the level and the countdown
    void buttonClicked();        // the click sound on the briefing's own object

private:
    Ref<AudioSource> click_;
};

}  // namespace sky
