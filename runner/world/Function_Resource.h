// The "Resource.." group of built-ins: questions about the game's assets by
// index and by name, and the asset finders that the look-up by name uses.
#pragma once

// Registers the group in its fixed order. The sprite, background, sound,
// font, script, path, timeline, object and room rows come first, each family
// as its table provides them; the by-name look-ups close the group.
void InitResourceFunctions();

// Gives Asset_GetIndex the find-by-name of every asset table this runner
// has: sprites, objects, backgrounds, paths, fonts, timelines, scripts and
// rooms. The sound and shader tables add theirs here when they come.
void Asset_RegisterFinders();
