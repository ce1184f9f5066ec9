// The high-score table drawn into a box with the text layer's current font,
// colour and alignment; the world keeps the table and lays out its rows.
#pragma once

void Highscore_Draw(float x1, float y1, float x2, float y2);

// Fills in draw_highscore, which the world's high-score group registers in
// its place.
void InitHighscoreDrawFunctions();
