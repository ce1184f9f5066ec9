// The shader built-ins, and the texture-stage ones that go with them.
#pragma once

void InitShaderFunctions();
