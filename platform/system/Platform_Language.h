// The user's default language.
#pragma once

#include <string>

// The two- or three-letter code of the language of the user's locale (LC_ALL, then LC_MESSAGES,
// then LANG, as the C library orders them: "ru_RU.UTF-8" gives "ru"); "--" when the locale names
// no language of the runner's table (also for the "C" and "POSIX" locales and when none is set).
std::string Platform_GetLanguage();
// The country code of the user's locale ("ru_RU.UTF-8" gives "RU"); "" when the locale names none.
std::string Platform_GetRegion();
