/*
 * Runs the briefing in two steps: Instruction_Conform shows the panel and starts the typing, and
 * InstructionOk later hides it and starts the level. TimeTrue is raised last, after LevelsCheck
 * has switched the level on.
 */
#include "level/Instruction.hpp"

#include "level/AmbulanceRescue.hpp"
#include "level/Dialough.hpp"
#include "level/Level_Manager.hpp"
#include "platform/saved_values.hpp"
#include "shell/SavedKeys.hpp"

namespace sky {

void Instruction::on_start() {
    instance = this;
    click_.reset(object().get_component<AudioSource>(),
                 "AudioSource (click sound on the briefing's object)");
}

void Instruction::Instruction_Conform() {
    isntruction_penal->set_active(true);
    // The ambulance mode brings its own briefing, so the saved level index is not used for it.
    if (AmbulanceRescue* ambulance = AmbulanceRescue::playing())
        return Inst->ShowDlgBar(ambulance->briefing());
    Inst->ShowDlgBar(DialoughText.at(saved_values().get(keys::Levels)));
}

void Instruction::InstructionOk() {
    buttonClicked();
    isntruction_penal->set_active(false);
    isntructionCanvas->set_active(false);
    Level_Manager::instance->LevelsCheck();
    TimeTrue = true;
}

void Instruction::buttonClicked() { click_->play(); }

}  // namespace sky
