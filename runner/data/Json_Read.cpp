#include "data/Json_Read.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// How a step of the read ended.
enum class JsonStep { kOk, kEnd, kBad };

bool JsonReadSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char JsonReadLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

int JsonReadHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void JsonReadUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x110000) {
        out += char(0xf0 | ((c >> 18) & 0x07));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += "\xef\xbf\xbd";
    }
}

class JsonReader {
public:
    JsonReader(const char* text, size_t length, JsonSink* sink) : p_(text), n_(length), sink_(sink) {}

    JsonReadResult Run() {
        JsonReadResult result;
        // Where each step goes next: a value, or what follows one.
        enum { kValue, kAfter } next = kValue;
        JsonStep step = Space();
        while (step == JsonStep::kOk) {
            if (next == kValue) {
                valueFollows_ = false;
                step = Value(result);
                next = valueFollows_ ? kValue : kAfter;
                continue;
            }
            // After a value: white space, then (inside a container) a separator
            // or the container's end; at the top the read is over.
            bool spaceEnded = false;
            step = Space(&spaceEnded);
            if (levels_.empty()) {
                if (step == JsonStep::kOk || spaceEnded) {
                    result.done = true;
                    result.end = i_;
                    result.names = names_;
                } else {
                    result.end = step == JsonStep::kEnd ? n_ : i_;
                    result.top = JsonReadResult::kNone;
                }
                return result;
            }
            if (step != JsonStep::kOk) break;
            const char c = p_[i_];
            const bool object = levels_.back() == 'o';
            if (c == (object ? '}' : ']')) {
                ++i_;
                CloseLevel();
                continue;  // the container is a value that has ended
            }
            if (c != ',') {
                step = JsonStep::kBad;
                break;
            }
            ++i_;
            step = Space();
            if (step != JsonStep::kOk) break;
            // A comma before the end is taken.
            if (p_[i_] == (object ? '}' : ']')) {
                ++i_;
                CloseLevel();
                continue;
            }
            if (object) step = Member();
            next = kValue;
        }
        result.done = false;
        result.top = JsonReadResult::kNone;
        result.end = step == JsonStep::kEnd ? n_ : i_;
        return result;
    }

private:
    // White space and comments. kEnd when the text runs out; `spaceEnded`
    // (when asked) says it ran out in white space rather than in a comment,
    // which ends a top-level value whole.
    JsonStep Space(bool* spaceEnded = nullptr) {
        for (;;) {
            while (i_ < n_ && JsonReadSpace(p_[i_])) ++i_;
            if (i_ >= n_) {
                if (spaceEnded) *spaceEnded = true;
                return JsonStep::kEnd;
            }
            if (p_[i_] != '/') return JsonStep::kOk;
            if (++i_ >= n_) return JsonStep::kEnd;
            if (p_[i_] == '*') {
                ++i_;
                for (;;) {
                    while (i_ < n_ && p_[i_] != '*') ++i_;
                    if (i_ >= n_ || ++i_ >= n_) return JsonStep::kEnd;
                    // The byte after a star is taken whatever it is: "**/" ends no comment.
                    if (p_[i_++] == '/') break;
                    if (i_ >= n_) return JsonStep::kEnd;
                }
            } else if (p_[i_] == '/') {
                while (i_ < n_ && p_[i_] != '\n') ++i_;
                if (i_ >= n_) return JsonStep::kEnd;
                ++i_;
            } else {
                return JsonStep::kBad;
            }
        }
    }

    // A member's name and its colon, up to its value.
    JsonStep Member() {
        const char q = p_[i_];
        if (q != '"' && q != '\'') return JsonStep::kBad;
        ++i_;
        const JsonStep step = String(q);
        if (step != JsonStep::kOk) return step;
        ++names_;
        if (sink_) sink_->Name(buffer_.c_str());
        const JsonStep space = Space();
        if (space != JsonStep::kOk) return space;
        if (p_[i_] != ':') return JsonStep::kBad;
        ++i_;
        return Space();
    }

    void CloseLevel() {
        levels_.pop_back();
        if (sink_) sink_->Close();
    }

    // The value starting at i_ (a byte is there).
    JsonStep Value(JsonReadResult& result) {
        const bool top = levels_.empty();
        const char c = p_[i_];
        auto scalar = [&](JsonReadResult::Top kind) {
            if (top) result.top = kind;
        };
        switch (c) {
            case '{':
            case '[': {
                ++i_;
                levels_.push_back(c == '{' ? 'o' : 'a');
                ++result.containers;
                if (levels_.size() > result.deepest) result.deepest = levels_.size();
                if (top) result.top = c == '{' ? JsonReadResult::kObject : JsonReadResult::kArray;
                if (sink_) c == '{' ? sink_->OpenObject() : sink_->OpenArray();
                const JsonStep space = Space();
                if (space != JsonStep::kOk) return space;
                if (p_[i_] == (c == '{' ? '}' : ']')) {
                    ++i_;
                    CloseLevel();
                    return JsonStep::kOk;
                }
                valueFollows_ = true;  // the first element, or the first member's value
                return c == '[' ? JsonStep::kOk : Member();
            }
            case 'I':
            case 'i': return Infinity(false, scalar);
            case 'N':
            case 'n': return Word("null", "nan", scalar);
            case 'T':
            case 't':
            case 'F':
            case 'f': return Word("true", "false", scalar);
            case '"':
            case '\'': {
                ++i_;
                const JsonStep step = String(c);
                if (step != JsonStep::kOk) return step;
                scalar(JsonReadResult::kScalar);
                if (sink_) sink_->Text(buffer_.c_str());
                return JsonStep::kOk;
            }
            default:
                if ((c >= '0' && c <= '9') || c == '-') return Number(scalar);
                return JsonStep::kBad;
        }
    }

    // "Infinity" with each letter in either case, then one more byte.
    template <typename Scalar>
    JsonStep Infinity(bool negative, Scalar& scalar) {
        static constexpr char kWord[] = "infinity";
        for (int k = 0; k < 8; ++k) {
            if (i_ >= n_) return JsonStep::kEnd;
            if (JsonReadLower(p_[i_]) != kWord[k]) return JsonStep::kBad;
            ++i_;
        }
        if (i_ >= n_) return JsonStep::kEnd;
        scalar(JsonReadResult::kScalar);
        if (sink_) sink_->Real(negative ? -HUGE_VAL : HUGE_VAL);
        return JsonStep::kOk;
    }

    // One of two words in any case ("null" or "nan", "true" or "false"),
    // known only when the byte after it is there (it is not taken). A byte
    // that fits neither word's start is the fault.
    template <typename Scalar>
    JsonStep Word(const char* first, const char* second, Scalar& scalar) {
        const size_t firstLength = std::char_traits<char>::length(first);
        const size_t secondLength = std::char_traits<char>::length(second);
        auto fits = [&](const char* word, size_t wordLength, size_t taken) {
            const size_t count = taken < wordLength ? taken : wordLength;
            for (size_t k = 0; k < count; ++k)
                if (JsonReadLower(p_[start_ + k]) != word[k]) return false;
            return true;
        };
        start_ = i_;
        for (size_t at = 0;; ++at, ++i_) {
            if (i_ >= n_) return JsonStep::kEnd;
            if (fits(first, firstLength, at + 1)) {
                if (at == firstLength) return Said(first, scalar);
            } else if (fits(second, secondLength, at + 1)) {
                if (at == secondLength) return Said(second, scalar);
            } else {
                return JsonStep::kBad;
            }
        }
    }

    template <typename Scalar>
    JsonStep Said(const char* word, Scalar& scalar) {
        if (word[0] == 'n' && word[1] == 'u') {
            scalar(JsonReadResult::kNull);
            if (sink_) sink_->Null();
            return JsonStep::kOk;
        }
        scalar(JsonReadResult::kScalar);
        if (sink_) sink_->Real(word[0] == 'n' ? std::nan("") : word[0] == 't' ? 1.0 : 0.0);
        return JsonStep::kOk;
    }

    template <typename Scalar>
    JsonStep Number(Scalar& scalar) {
        const size_t start = i_;
        bool isDouble = false, exponent = false, minusOk = true, plusOk = false;
        while (i_ < n_) {
            const char c = p_[i_];
            const bool digit = c >= '0' && c <= '9';
            if (!(digit || (!exponent && (c == 'e' || c == 'E')) || (minusOk && c == '-') || (plusOk && c == '+') ||
                  (!isDouble && c == '.')))
                break;
            minusOk = plusOk = false;
            if (c == '.') {
                isDouble = minusOk = plusOk = true;
            } else if (c == 'e' || c == 'E') {
                exponent = isDouble = minusOk = plusOk = true;
            }
            ++i_;
        }
        if (i_ >= n_) return JsonStep::kEnd;  // a number is complete only when a byte follows it
        const char c = p_[i_];
        if (!levels_.empty() && c != ',' && c != ']' && c != '}' && c != '/' && c != 'I' && c != 'i' &&
            !JsonReadSpace(c))
            return JsonStep::kBad;
        size_t length = i_ - start;
        if (p_[start] == '-' && length <= 1 && (c == 'i' || c == 'I')) return Infinity(true, scalar);
        if (isDouble)
            while (length > 1 && (p_[start + length - 1] == 'e' || p_[start + length - 1] == 'E' ||
                                  p_[start + length - 1] == '-' || p_[start + length - 1] == '+'))
                --length;
        buffer_.assign(p_ + start, length);
        const char* number = buffer_.c_str();
        char* end = nullptr;
        double value = 0.0;
        errno = 0;
        if (!isDouble && number[0] == '-') {
            const long long whole = std::strtoll(number, &end, 10);
            if ((whole == 0 && errno != 0) || end == number) return JsonStep::kBad;
            value = double(whole);
        } else if (!isDouble) {
            // Past 2^63 json-c keeps the integer unsigned; past 2^64 it stops there.
            const unsigned long long whole = std::strtoull(number, &end, 10);
            if ((whole == 0 && errno != 0) || end == number) return JsonStep::kBad;
            value = double(whole);
        } else {
            value = std::strtod(number, &end);
            if (end != number + length) return JsonStep::kBad;
        }
        scalar(JsonReadResult::kScalar);
        if (sink_) sink_->Real(value);
        return JsonStep::kOk;
    }

    // The string after its opening quote, into buffer_, up to and past the
    // closing quote.
    JsonStep String(char quote) {
        buffer_.clear();
        for (;;) {
            size_t run = i_;
            while (run < n_ && p_[run] != quote && p_[run] != '\\') ++run;
            buffer_.append(p_ + i_, run - i_);
            i_ = run;
            if (i_ >= n_) return JsonStep::kEnd;
            if (p_[i_++] == quote) return JsonStep::kOk;
            const JsonStep step = Escape();
            if (step != JsonStep::kOk) return step;
        }
    }

    // The escape after a backslash. A high surrogate waits for a \u of a low
    // one; anything else puts U+FFFD in its place and is read as it stands.
    JsonStep Escape() {
        uint32_t high = 0;
        for (;;) {
            if (i_ >= n_) return JsonStep::kEnd;
            const char c = p_[i_];
            switch (c) {
                case '"':
                case '\\':
                case '/': buffer_ += c; ++i_; return JsonStep::kOk;
                case 'b': buffer_ += '\b'; ++i_; return JsonStep::kOk;
                case 'n': buffer_ += '\n'; ++i_; return JsonStep::kOk;
                case 'r': buffer_ += '\r'; ++i_; return JsonStep::kOk;
                case 't': buffer_ += '\t'; ++i_; return JsonStep::kOk;
                case 'f': buffer_ += '\f'; ++i_; return JsonStep::kOk;
                case 'u': break;
                default: return JsonStep::kBad;
            }
            ++i_;
            uint32_t code = 0;
            for (int k = 0; k < 4; ++k, ++i_) {
                if (i_ >= n_) return JsonStep::kEnd;
                const int digit = JsonReadHex(p_[i_]);
                if (digit < 0) return JsonStep::kBad;
                code = (code << 4) | uint32_t(digit);
            }
            if (high != 0) {
                if ((code & 0xFC00) == 0xDC00) code = (((high & 0x3FF) << 10) | (code & 0x3FF)) + 0x10000;
                else buffer_ += "\xef\xbf\xbd";
                high = 0;
            }
            if ((code & 0xFC00) == 0xD800) {
                high = code;
                if (i_ >= n_) return JsonStep::kEnd;
                if (p_[i_] != '\\') {
                    buffer_ += "\xef\xbf\xbd";
                    return JsonStep::kOk;  // the byte is read as the string's own
                }
                if (++i_ >= n_) return JsonStep::kEnd;
                if (p_[i_] != 'u') {
                    buffer_ += "\xef\xbf\xbd";
                    high = 0;
                }
                continue;  // the escape after the backslash, with the high surrogate waiting or not
            }
            if ((code & 0xFC00) == 0xDC00) buffer_ += "\xef\xbf\xbd";
            else JsonReadUtf8(buffer_, code);
            return JsonStep::kOk;
        }
    }

    const char* p_;
    size_t n_;
    size_t i_ = 0;
    size_t start_ = 0;
    size_t names_ = 0;
    bool valueFollows_ = false;  // Value opened a container whose first value is next
    JsonSink* sink_;
    std::string buffer_;
    std::vector<char> levels_;  // 'o' or 'a' for each open container
};

}  // namespace

JsonReadResult Json_Read(const char* text, size_t length, JsonSink* sink) {
    return JsonReader(text, length, sink).Run();
}
