// The interaction group's splash, message, question, input-query and file-name built-ins. The group
// registers in three runs around the high-score and keyboard entries that other registrars add.
#pragma once

// splash_set_caption .. load_info.
void InitInteractionFunctions();
// show_message_ext .. get_directory_alt.
void InitInteractionDialogFunctions();
// browser_input_capture and the gpio entries.
void InitInteractionDeviceFunctions();
