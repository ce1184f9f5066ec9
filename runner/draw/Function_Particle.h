// The particle and effect built-ins (61 names).
#pragma once

void InitParticleFunctions();
