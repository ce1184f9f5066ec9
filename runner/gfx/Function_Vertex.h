// The vertex-format and vertex-buffer built-ins.
#pragma once

void InitVertexFormatFunctions();
void InitVertexBufferFunctions();
// Chooses the checked writers (checks on) or the ones that only append.
void SelectVertexWriterVariants(bool checks);
