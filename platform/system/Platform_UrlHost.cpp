#include "platform/system/Platform_UrlHost.h"

#include <cctype>
#include <cstddef>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The schemes a browser reads loosely (slashes of either kind, any number).
bool WebScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

bool AnySlash(char c) { return c == '/' || c == '\\'; }

// The address as a browser starts reading it: blanks and control characters
// at either end dropped, tabs and line breaks inside it taken out.
std::string Trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
    std::string kept;
    kept.reserve(last - first);
    for (size_t at = first; at < last; ++at)
        if (text[at] != '\t' && text[at] != '\n' && text[at] != '\r') kept += text[at];
    return kept;
}

// The host of an authority: after the last '@', before a port's ':' (one
// outside the brackets of an IPv6 address).
std::string HostOfAuthority(const std::string& authority) {
    const size_t at = authority.rfind('@');
    const std::string host = at == std::string::npos ? authority : authority.substr(at + 1);
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    return host.substr(0, host.find(':'));
}

// "a@host,b@host?subject=...": the host of each address, the address's
// escapes decoded first (a mail program reads "%40" as '@').
std::vector<std::string> MailHosts(const std::string& text, size_t start) {
    std::vector<std::string> hosts;
    const size_t end = text.find_first_of("?#", start);
    const std::string addresses = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t from = 0;
    while (from <= addresses.size()) {
        size_t comma = addresses.find(',', from);
        if (comma == std::string::npos) comma = addresses.size();
        const std::string address = Platform_PercentDecoded(addresses.substr(from, comma - from));
        const size_t at = address.rfind('@');
        if (at != std::string::npos) hosts.push_back(address.substr(at + 1));
        from = comma + 1;
    }
    return hosts;
}

}  // namespace

std::string Platform_PercentDecoded(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const int high = text[at] == '%' && at + 2 < text.size() ? HexDigit(text[at + 1]) : -1;
        const int low = high >= 0 ? HexDigit(text[at + 2]) : -1;
        if (low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            at += 2;
        } else {
            bytes += text[at];
        }
    }
    return bytes;
}

std::vector<std::string> Platform_AddressHosts(const std::string& address) {
    const std::string text = Trimmed(address);
    // A scheme: a letter, then letters, digits, '+', '-' or '.', up to a colon.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return {};
    size_t colon = 1;
    while (colon < text.size()) {
        const auto c = static_cast<unsigned char>(text[colon]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
        ++colon;
    }
    if (colon >= text.size() || text[colon] != ':') return {};
    std::string scheme = text.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = colon + 1;

    if (scheme == "mailto") return MailHosts(text, start);
    if (scheme == "file") {
        // Two slashes of either kind, then the host up to the path; no user
        // part and no port, so all of it is the host.
        if (start + 1 >= text.size() || !AnySlash(text[start]) || !AnySlash(text[start + 1])) return {};
        start += 2;
        const size_t end = text.find_first_of("/\\?#", start);
        return {Platform_PercentDecoded(text.substr(start, end == std::string::npos ? std::string::npos : end - start))};
    }
    const bool web = WebScheme(scheme);
    if (web) {
        while (start < text.size() && AnySlash(text[start])) ++start;
    } else {
        if (text.compare(start, 2, "//") != 0) return {};
        start += 2;
    }
    const size_t end = text.find_first_of(web ? "/\\?#" : "/?#", start);
    const std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return {Platform_PercentDecoded(HostOfAuthority(authority))};
}
