#include "services/Function_IAP.h"

void InitIAPFunctions() {}
