// The platform services' read-only built-in variables.
#pragma once

// Registers os_type, os_device, os_version, os_browser, browser_width and
// browser_height, in this order, after the global built-in variables.
void Services_AddVariables();

// Appends the constants of the platforms, devices, browsers, online-service challenge results, asset
// kinds, data-structure kinds and social login modes, in this order.
void Services_AddConstants();
