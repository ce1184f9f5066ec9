// What no text the game hands to another program may hold: a target for the
// desktop's opener (an address, a document's name), or a program started and
// its arguments. A handler further on (a browser, a mail program, a terminal)
// may split a line on a control character, and characters that are not shown
// make a name read otherwise than it is: an address whose host holds a
// zero-width space or a soft hyphen is shown as one host and opens another,
// and a mark of text direction shows a name's end reversed. Such texts are
// refused whole; nothing is escaped in their place.
#pragma once

#include <cstdint>
#include <string>

// Whether no such text may hold the code point: a control character (C0, DEL
// and C1, U+0080..U+009F), a line or paragraph separator (U+2028, U+2029),
// any format character (Unicode category Cf: the marks, embeddings, overrides
// and isolates of text direction, the zero-width space, joiners and word
// joiner, the byte order mark, the soft hyphen, the invisible operators, the
// interlinear annotations, the tag characters, the Mongolian vowel separator
// and the rest) or a noncharacter (U+FDD0..U+FDEF, and U+xFFFE and U+xFFFF of
// every plane).
bool Platform_UnsafeCodePoint(uint32_t code);

// Whether a text holds such a code point, or bytes that are not UTF-8. The
// hosts the text names are also read as a browser reads them, however the
// address is spelt (Platform_AddressHosts: "https:\\host", " https:host",
// "https://host\@other" name the host "host"), their %XX escapes decoded,
// then mapped by the standard IDNA mapping as a browser sets it (UTS 46,
// nontransitional, hyphens not checked, through ICU: fullwidth letters and
// hyphens, U+2179 as "x", the ideographic full stops as dots),
// and their punycode labels ("xn--") decoded: a host that hides such a code
// point there, or whose escapes, mapping or labels fail, refuses the text too.
// A host the mapping refuses only for code points ICU's tables are too old to
// know (letters assigned since, U+1806) is judged as its punycode form is: by
// those code points, and by the mapping of the rest.
bool Platform_HoldsUnsafeCharacter(const std::string& text);
