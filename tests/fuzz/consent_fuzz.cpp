// Fuzzes reading the kept consent answer, then an information update where consent is required,
// as a game start does: the answer read is one of the three with a date in range, and the update
// settles on a status without undefined arithmetic (UBSan watches the age of the answer).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ad_libraries/ad_network.hpp"
#include "platform/ad_libraries/consent.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/time.hpp"

namespace {

std::filesystem::path folder;

sky::FixedClock clock;  // the headless clock: 2027-01-01 at the first frame

void start() {
    sky::log().set_echo(false);
    sky::time().set_clock(&clock);
    const char* tmp = std::getenv("TMPDIR");
    folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
             ("consent_fuzz." + std::to_string(::getpid()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (start(), true);
    (void)started;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    const std::string path = (folder / "consent.json").string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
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
