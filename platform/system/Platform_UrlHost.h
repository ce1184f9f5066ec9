// The hosts an address names, read the way a browser reads the address it is
// given, so that what is checked is the host that will be opened and not one
// spelling of it. The web schemes (http, https, ws, wss, ftp) are read
// loosely: blanks and control characters around the address are dropped, tabs
// and line breaks inside it vanish, the scheme's case does not matter, any
// number of slashes or backslashes may follow "scheme:" (none too), a
// backslash ends the host as a slash does, and the user's part runs to the
// last '@' before that end. "file:" takes a host after two slashes of either
// kind; another scheme only after "//"; a "mailto:" names the host of each of
// its addresses.
#pragma once

#include <string>
#include <vector>

// The hosts of the text as a browser (a mail program, for "mailto:") reads
// them: without user part or port, their %XX escapes decoded to the bytes
// they stand for (a '%' without two hex digits stays). None for a text that
// is no address (no scheme: a file's name, say) or names no host.
std::vector<std::string> Platform_AddressHosts(const std::string& text);

// %XX escapes as the bytes they stand for; a '%' without two hex digits stays.
std::string Platform_PercentDecoded(const std::string& text);
