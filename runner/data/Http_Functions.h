// The HTTP built-ins (http_get, http_get_file, http_post_string, http_request).
#pragma once

#include <cstdint>
#include <string>

// The header text of a ds_map: "key: value\r\n" per entry in the map's order;
// the value of a "Content-Length" key becomes the body length (else -1).
std::string Http_HeadersFromMap(int32_t mapIndex, int64_t* contentLength);
void InitHttpFunctions();
