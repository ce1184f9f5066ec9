// The path_* rows of the "Resource.." group: queries of the path table and
// the changes made to paths at run time.
#pragma once

void InitPathFunctions();
