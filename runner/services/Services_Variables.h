// The platform services' read-only built-in variables.
#pragma once

// Registers os_type, os_device, os_version, os_browser, browser_width and
// browser_height, in this order, after the global built-in variables.
void Services_AddVariables();
