// A small game description for tests: two rooms, objects with a parent and events, sprites on a
// texture page, a background, a font, sounds, a path, a timeline, a shader, an extension package,
// constants and a language.
#pragma once

#include "gamedata/writer/GameData.h"

namespace gamedata {

// Object, sprite and room indices of the sample game.
namespace sample {
enum Objects { obj_controller, obj_piece, obj_ball, obj_wall, ObjectCount };
enum Sprites { spr_ball, spr_wall, spr_backdrop };
enum Rooms { rm_title, rm_play };
}  // namespace sample

GameData SampleGame();

// A solid-colour image with a one-pixel transparent border (so masks differ from the bounding box).
Image MakeTestImage(int32_t width, int32_t height, uint32_t rgba);

// Vector data of one frame showing a filled rectangle (0,0)-(width,height) in pixels; colour is the
// bytes red, green, blue, alpha read as a little-endian word (0xFFFFFFFF white).
VectorData VectorRectangle(float width, float height, uint32_t colour);

}  // namespace gamedata
