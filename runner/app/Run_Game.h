// The start and the end of a game: the game-start state, the extensions' init and final functions, the
// first room, and what a game end resets.
#pragma once

void Game_Start();
void Game_End();
