// Cameras of the newer layout: the camera table reset when a game is loaded.
// Not built yet: the entry says so once.
#pragma once

void Camera_Reset();
