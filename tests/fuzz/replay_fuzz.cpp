// Fuzzes reading a recording, then runs its clock over every frame it names, as a replay does:
// what loads is within the recording's bounds, and no number in it reaches arithmetic that
// overflows (UBSan watches the clock's seconds and the wall clock's jumps).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/replay.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = (sky::fuzz::fresh_folder("replay_fuzz") / "input.replay").string();
    sky::fuzz::write_input(path, data, size);
    sky::ReplayPlayer replay;
    std::string error;
    if (!replay.load(path, error)) return 0;
    if (replay.end_frame() > static_cast<uint64_t>(sky::ReplayPlayer::kMaxEndFrame)) std::abort();
    sky::ReplayClock& clock = replay.clock();
    // Every frame that has its own length, and the wall clock read on each.
    for (const auto& [frame, seconds] : clock.deltas) {
        if (seconds < 0 || seconds > 0.25) std::abort();
    }
    for (uint64_t frame = 0; frame < 2000 && frame <= replay.end_frame(); ++frame) {
        clock.real_delta();
        clock.utc_seconds();
    }
    return 0;
}
