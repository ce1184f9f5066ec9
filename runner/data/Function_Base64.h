// The Base64 built-ins over the runner's codec.
#pragma once

void InitBase64Functions();
