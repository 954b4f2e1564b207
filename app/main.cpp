#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/game.hpp"

#ifdef SKY_HAS_DESKTOP
#include "app/desktop/desktop.hpp"
#endif

namespace {

// What the run printed must have reached its reader: help, a version or a trace lost to a full
// disk is a failed run, not a clean one.
int with_output_written(int code) {
    errno = 0;
    std::cout.flush();
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good();
    if (written) return code;
    const int error = errno;
    std::fprintf(stderr, "skyrescue: cannot write the output: %s\n",
                 error ? std::strerror(error) : "write error");
    return code == 0 ? 1 : code;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SKY_HAS_DESKTOP
    return with_output_written(sky::run_game(argc, argv, &sky::run_desktop));
#else
    return with_output_written(sky::run_game(argc, argv, nullptr));
#endif
}
