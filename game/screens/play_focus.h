// Whether the game shows its level in play, for the front end's mouse look: a captured mouse
// belongs to play only, and every page the game shows instead (a menu, a notice, a question, the
// pause menu, the level's result) takes clicks.
#pragma once

// True while the play state is the application's top state (over it, below the stack's resident
// layers, only states that draw over play: the unlock announcer, the text and debug overlays),
// its level fading in or played, and its in-game controller in none of its menus (the pause
// menu, its settings and questions, the prompts). Without a game application nothing tells of a
// page: true. Game thread, between frames.
bool game_in_play();
