#include "script/JS_Main.h"
