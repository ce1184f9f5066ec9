// The physics built-ins: world, fixture templates and binding, bodies, joints, particles, debug drawing.
#pragma once

void InitPhysicsFunctions();
