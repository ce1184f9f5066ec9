// probe: a developer tool that calls registered built-ins by name.
//
//   probe 'point_direction(0, 0, 0, 5)' 'string($1)'
//   echo 'string_upper("h\u00e9llo")' | probe
//
//   probe --game NAME 'buffer_save(...)'
//
// Each call is `name(arg, ...)`; an argument is a number literal, a string
// literal in double quotes (escapes \" \\ \n \t \uXXXX), `undefined`, `$N`, the
// result of the N-th call of this run, or an array `[arg, ...]` of those. Every call prints one line
// "= KIND TEXT", TEXT being what the `string` built-in prints (strings are
// JSON-quoted). A runtime error ends the run as it does in the runner (report,
// exit status 1); a call the probe cannot read or make exits with status 2.
//
// The probe runs as a game named "probe" (or the name after --game): files and
// buffers it saves land in that game's save area, $XDG_DATA_HOME/NAME/ (by
// default ~/.local/share/NAME/), and reads look there first, then in the
// program folder. A call may give fewer or more arguments than the built-in is
// registered with (built-ins that read the count, such as ds_map_create(16) or
// ds_list_read(l, s, 1)); it is made with the given count, and the built-in
// registry pads the argument array with undefined values so no built-in reads
// past it.
#include <cctype>
#include <cstdarg>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

#include "core/Common_Hash.h"
#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "core/MemoryManager.h"
#include "core/Timing.h"
#include "core/TypedValue.h"
#include "data/File_Area.h"
#include "core/Code_Constant.h"
#include "app/Builtin_Order.h"
#include "app/Runner_Layers.h"
#include "world/Constant_Builtin.h"
#include "services/Services_Variables.h"

namespace {

constexpr int kUsageExit = 2;

struct StandardErrorConsole final : tagIConsole {
    bool Query() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vfprintf(stderr, format, args);
        va_end(args);
    }
};

// Results of earlier calls; a deque keeps each value at a fixed address.
std::deque<TypedValue> g_Results;

[[noreturn]] void Fail(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "probe: %s\n", message.c_str());
    std::exit(kUsageExit);
}

const char* KindName(uint32_t kind) {
    switch (kind) {
        case VALUE_REAL: return "real";
        case VALUE_STRING: return "string";
        case VALUE_ARRAY: return "array";
        case VALUE_PTR: return "ptr";
        case VALUE_VEC3: return "vec3";
        case VALUE_UNDEFINED: return "undefined";
        case VALUE_OBJECT: return "object";
        case VALUE_INT32: return "int32";
        case VALUE_VEC4: return "vec4";
        case VALUE_MATRIX: return "matrix";
        case VALUE_INT64: return "int64";
        case VALUE_ACCESSOR: return "accessor";
        case VALUE_NULL: return "null";
        case VALUE_BOOL: return "bool";
        case VALUE_ITERATOR: return "iterator";
        case VALUE_UNSET: return "unset";
        default: return "unknown";
    }
}

std::string JsonQuote(const char* text) {
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof(escape), "\\u%04x", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// One parsed argument: either a value the probe made (released after the
// call) or a reference to an earlier result.
struct Argument {
    TypedValue value;
    TypedValue* earlier = nullptr;
};

class CallParser {
public:
    explicit CallParser(const std::string& text) : m_text(text) {}

    void Parse(std::string& name, std::vector<Argument>& arguments) {
        SkipBlanks();
        size_t start = m_pos;
        while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
            ++m_pos;
        if (m_pos == start || std::isdigit(static_cast<unsigned char>(m_text[start]))) Fail("expected a built-in name in: " + m_text);
        name = m_text.substr(start, m_pos - start);
        SkipBlanks();
        Expect('(');
        SkipBlanks();
        if (Peek() != ')') {
            for (;;) {
                SkipBlanks();
                arguments.push_back(ParseArgument());
                SkipBlanks();
                if (Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                break;
            }
        }
        Expect(')');
        SkipBlanks();
        if (m_pos != m_text.size()) Fail("unexpected text after the call: " + m_text.substr(m_pos));
    }

private:
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }

    void SkipBlanks() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    }

    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "' in: " + m_text);
        ++m_pos;
    }

    Argument ParseArgument() {
        Argument argument;
        TypedValue_Reset(argument.value);
        char c = Peek();
        if (c == '"') {
            std::string text = ParseString();
            TypedValue_MakeString(argument.value, text.c_str());
        } else if (c == '$') {
            ++m_pos;
            size_t start = m_pos;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++m_pos;
            if (m_pos == start) Fail("expected a call number after '$' in: " + m_text);
            unsigned long n = std::strtoul(m_text.substr(start, m_pos - start).c_str(), nullptr, 10);
            if (n < 1 || n > g_Results.size()) Fail("$" + std::to_string(n) + " names no earlier call");
            argument.earlier = &g_Results[n - 1];
        } else if (c == '[') {
            ParseArray(argument.value);
        } else if (m_text.compare(m_pos, 9, "undefined") == 0) {
            m_pos += 9;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            const char* begin = m_text.c_str() + m_pos;
            char* end = nullptr;
            double d = std::strtod(begin, &end);
            if (end == begin) Fail("bad number in: " + m_text);
            m_pos += static_cast<size_t>(end - begin);
            argument.value = TypedValue_FromReal(d);
        } else {
            Fail("expected an argument at: " + m_text.substr(m_pos));
        }
        return argument;
    }

    // `[a, b, ...]`: a new array of the arguments (which may be arrays or `$N`).
    void ParseArray(TypedValue& array) {
        ++m_pos;  // '['
        SkipBlanks();
        if (Peek() == ']') {
            ++m_pos;
            array.arr = RefArray_Create(&array);
            array.kind = VALUE_ARRAY;
            array.flags = 0;
            return;
        }
        for (int32_t index = 0;; ++index) {
            SkipBlanks();
            Argument element = ParseArgument();
            TypedValue_SetIndexed(array, element.earlier ? *element.earlier : element.value, index);
            if (!element.earlier) TypedValue_Free(element.value);
            SkipBlanks();
            if (Peek() == ',') {
                ++m_pos;
                continue;
            }
            Expect(']');
            return;
        }
    }

    uint32_t ParseHex4() {
        if (m_pos + 4 > m_text.size()) Fail("short \\u escape in: " + m_text);
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            char h = m_text[m_pos++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<uint32_t>(h - 'A' + 10);
            else Fail("bad \\u escape in: " + m_text);
        }
        return code;
    }

    std::string ParseString() {
        ++m_pos;  // opening quote
        std::string out;
        for (;;) {
            if (m_pos >= m_text.size()) Fail("unterminated string in: " + m_text);
            char c = m_text[m_pos++];
            if (c == '"') break;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size()) Fail("unterminated string in: " + m_text);
            char e = m_text[m_pos++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t code = ParseHex4();
                    // A surrogate pair spells one character beyond 16 bits.
                    if (code >= 0xD800 && code < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                        size_t save = m_pos;
                        m_pos += 2;
                        uint32_t low = ParseHex4();
                        if (low >= 0xDC00 && low < 0xE000) code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        else m_pos = save;
                    }
                    // Texts end at their first zero byte.
                    if (code == 0) Fail("\\u0000 cannot appear in a string");
                    AppendUtf8(out, code);
                    break;
                }
                default: Fail(std::string("unknown escape \\") + e + " in: " + m_text);
            }
        }
        return out;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

void RunCall(const std::string& text) {
    std::string name;
    std::vector<Argument> arguments;
    CallParser(text).Parse(name, arguments);

    int32_t id = -1;
    if (!Function_Find(name.c_str(), &id) || id < 0 || id >= Function_Count()) Fail("no built-in named " + name);
    int32_t expected = 0;
    Function_GetInfo(id, nullptr, nullptr, &expected, nullptr);
    const int count = static_cast<int>(arguments.size());
    if (expected >= 0 && expected != count)
        std::fprintf(stderr, "probe: %s is registered with %d arguments; calling it with %d\n", name.c_str(), expected,
                     count);

    // Earlier results are passed as themselves, so a built-in that changes its
    // argument in place (array_set($1, ...)) changes that result. The call is
    // made with the given count; the registry pads the arguments it copies
    // with undefined values up to the registered count.
    std::vector<TypedValue*> pointers;
    for (Argument& argument : arguments) pointers.push_back(argument.earlier ? argument.earlier : &argument.value);

    TypedValue result;
    TypedValue_Reset(result);
    CallBuiltinByIndex(nullptr, nullptr, &result, count, id, pointers.empty() ? nullptr : pointers.data());
    for (Argument& argument : arguments)
        if (!argument.earlier) TypedValue_Free(argument.value);
    // A fatal error report ends the run as the runner's does: the report is
    // printed, the call has no result and nothing after it runs.
    if (g_ErrorFatalLatch) {
        TypedValue_Free(result);
        std::fflush(nullptr);
        std::exit(1);
    }

    std::string line = "= ";
    line += KindName(result.Kind());
    line += ' ';
    if (result.Kind() == VALUE_STRING) {
        line += JsonQuote(TypedValue_GetText(result));
    } else {
        char* shown = TypedValue_ToNewText(result);
        if (shown) line += shown;
        MemoryManager::Free(shown);
    }
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);

    g_Results.push_back(result);
}

}  // namespace

int main(int argc, char** argv) {
    // As the runner starts: a failed allocation ends with the out-of-memory report, as it would in a game.
    Memory_InstallHandlers();
    // Case mapping follows the user's locale; without one, take UTF-8 text.
    const char* locale = std::setlocale(LC_ALL, "");
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");

    // The game the probe runs as: its save area is where files and buffers go.
    const char* game = "probe";
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--game") == 0) {
        game = argv[2];
        first = 3;
    } else if (argc > 1 && std::strncmp(argv[1], "--game=", 7) == 0) {
        game = argv[1] + 7;
        first = 2;
    } else if (argc > 1 && std::strcmp(argv[1], "--game") == 0) {
        Fail("--game needs a name");
    }
    if (*game == '\0' || std::strchr(game, '/') != nullptr || std::strcmp(game, ".") == 0 || std::strcmp(game, "..") == 0)
        Fail(std::string("not a game name: \"") + game + "\"");
    FileArea_SetGameName(game);

    // What the runner prepares before anything reads the clock or hashes a name.
    Timing_Init();
    CRC32_InitTable();
    Runner_RegisterLayers();  // the wiring the runner starts with: seams the built-ins reach up through
    {
        // Registering logs its progress ("HighScore..Game.. ... Fini") on the debug console; standard
        // output is the answers' alone, so that progress goes to standard error.
        StandardErrorConsole progress;
        tagIConsole* const debug = dbg_csol;
        dbg_csol = &progress;
        InitKSLFunctions();
        dbg_csol = debug;
    }
    // The named constants, as the header scan registers them (asset_get_index
    // falls back to them).
    Constants_RegisterBuiltIn(false);
    Services_AddConstants();

    if (argc > first) {
        for (int i = first; i < argc; ++i) RunCall(argv[i]);
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            RunCall(line);
        }
    }

    for (TypedValue& value : g_Results) TypedValue_Free(value);
    g_Results.clear();
    Function_Clear();
    return 0;
}
