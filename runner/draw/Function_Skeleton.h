// The skeleton animation built-ins: animations, mixing, skins, attachments
// and bones of the calling instance's skeleton sprite, the lists of a
// skeleton sprite, and drawing skeletons without an instance of their own.
#pragma once

void InitSkeletonFunctions();
