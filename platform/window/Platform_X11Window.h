// The main window as the X server holds it. SDL keeps its own record of the window's size and
// place and reports that; a desktop without a window manager (a bare X server) never answers a
// request for full screen, so SDL would report the display's size while the real window, and the
// picture drawn into it, keep the old one. This brings the real window to SDL's record; off X11
// (another video driver) it does nothing.
#pragma once

struct SDL_Window;

// After a change of mode: the real window takes the size SDL reports (and, in full screen, its
// place too). A window manager is given a moment to do it first; without one it is done at once.
void PlatformX11_MatchRecord(SDL_Window* window, bool fullscreen);
