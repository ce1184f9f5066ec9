#include "world/World_Seams.h"

RoomLayerSeam g_RoomLayerSeam;

WorldUpSeam g_WorldSeam;
