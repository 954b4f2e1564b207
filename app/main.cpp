#include "app/game.hpp"

int main(int argc, char** argv) { return sky::run_game(argc, argv); }
