// The achievement built-ins: posts, scores and queries handed to the
// platform's achievement service, which this platform does not have.
#pragma once

void Services_AddAchievementFunctions();
