/*
 * Passes the command line to run_game, with the window runner where built in.
 */
#include "app/game.hpp"

#ifdef SKY_HAS_DESKTOP
#include "app/desktop/desktop.hpp"
#endif

int main(int argc, char** argv) {
#ifdef SKY_HAS_DESKTOP
    return sky::run_game(argc, argv, &sky::run_desktop);
#else
    return sky::run_game(argc, argv, nullptr);
#endif
}
