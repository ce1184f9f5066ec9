// The layer, tilemap and tile built-ins.
#pragma once

void InitLayerFunctions();
