// The "Resource.." group of built-ins: questions about the game's assets by
// index and by name, the changes made to them at run time, and the asset
// finders that the look-up by name uses.
#pragma once

// Registers the whole group in its fixed order: the sprite, background,
// sound, font, script, path, timeline, object and room rows, then the
// look-ups by name. Reads the header's newer-layout flag, which selects the
// object-depth rows (older layout) or room_get_camera (newer layout).
void InitResourceFunctions();

// Gives Asset_GetIndex the find-by-name of every asset table this runner
// has: sprites, both sound tables, objects, backgrounds, paths, fonts,
// timelines, scripts and rooms. The shader table adds its own.
void Asset_RegisterFinders();

// The families of the group that live in this layer (registered by
// InitResourceFunctions in their place in the order).
void InitTimelineFunctions();
void InitObjectFunctions(bool newerLayout);
void InitRoomTemplateFunctions(bool newerLayout);
