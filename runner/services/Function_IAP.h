// In-app purchases: the store built-ins over this platform's store back end,
// which answers that the store is unavailable.
#pragma once

void InitIAPFunctions();
