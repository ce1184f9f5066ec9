// The font_* built-ins of the resource group.
#pragma once

void InitFontFunctions();
