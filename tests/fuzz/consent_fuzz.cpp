// Fuzzes reading the kept consent answer, then an information update where consent is required,
// as a game start does: the answer read is one of the three with a date in range, and the update
// settles on a status without undefined arithmetic (UBSan watches the age of the answer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ad_libraries/ad_network.hpp"
#include "platform/ad_libraries/consent.hpp"
#include "platform/main_thread.hpp"
#include "platform/time.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

sky::FixedClock clock;  // the headless clock: 2027-01-01 at the first frame

void start() { sky::time().set_clock(&clock); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (start(), true);
    (void)started;
    const std::string path = (sky::fuzz::fresh_folder("consent_fuzz") / "consent.json").string();
    sky::fuzz::write_input(path, data, size);
    sky::AdNetwork& net = sky::ad_network();
    net.reset();
    sky::main_thread().clear();
    net.settings().requires_consent = true;
    sky::consent::set_answer_file(path);
    const auto answer = sky::consent::answer();
    const int64_t utc = sky::consent::answer_utc();
    if (answer != sky::consent::Answer::None && answer != sky::consent::Answer::Consented &&
        answer != sky::consent::Answer::Refused)
        std::abort();
    if (utc < 0 || utc > sky::consent::kMaxAnswerUtc) std::abort();
    sky::consent::update({}, {});
    for (int frame = 0; frame < 30; ++frame) {
        sky::time().begin_frame();
        net.pump();
        sky::main_thread().drain();
    }
    if (sky::consent::status() == sky::consent::Status::Unknown) std::abort();
    if (!sky::consent::close_answer_file()) std::abort();
    return 0;
}
