/*
 * Passes the command line to run_game, with run_web as the front end.
 */
#include "app/game.hpp"
#include "app/web/web.hpp"

int main(int argc, char** argv) { return sky::run_game(argc, argv, &sky::run_web); }
