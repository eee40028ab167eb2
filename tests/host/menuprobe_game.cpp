// The game's extras under another name, for the menu probe program only: the probe's own table
// wraps this one.
#define cyc_host_extras cyc_game_extras
#include "extras/game_extras.cpp"
