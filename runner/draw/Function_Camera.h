// The camera and view built-ins (47 names).
#pragma once

void InitCameraFunctions();
