// The MD5 and SHA-1 digests of texts and files, as lower-case hexadecimal
// texts (the Base64 pair of the family is the data layer's).
#pragma once

void InitDigestFunctions();
