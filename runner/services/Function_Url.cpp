/*
 * Lets a game manage on-screen keys, open an address or one of its own files on the desktop, and
 * ask for another game file to be run. The key routines share the g_IOVirtualKeys table, and a
 * handle is turned back into an index by VirtualKeySlot before the table is touched. An address
 * passes through url_open, which decides what kinds of text may go on, then through OpenURL, which
 * normalises and checks it before a platform call starts the opener. Game switching only resolves
 * two paths and passes them to the shell seam. The three registration routines at the end bind all
 * this to the names a game calls.
 */
#include "services/Function_Url.h"

#include <cctype>
#include <cstring>

#include "core/Console.h"
#include "core/Error_Report.h"
#include "core/Function.h"
#include "core/RunSettings.h"
#include "data/File_Area.h"
#include "input/IO_VirtualKeys.h"
#include "platform/system/Platform_Process.h"
#include "services/Services_Main.h"

namespace {

// ---- Virtual keys: a game's handle is the slot's index + 1.

BUILTIN_DEFINITION(virtual_key_add) {
    // With no free slot no key is made and result is left as the caller set it.
    const int32_t slot = IO_FindFreeVirtualKey();
    if (slot < 0) return;
    IOVirtualKey& k = g_IOVirtualKeys[slot];
    k.x1 = QBGetInt32(args, 0);
    k.y1 = QBGetInt32(args, 1);
    k.width = QBGetInt32(args, 2);
    k.height = QBGetInt32(args, 3);
    k.key = QBGetInt32(args, 4);
    // Sums of outside values wrap instead of overflowing.
    k.x2 = static_cast<int32_t>(static_cast<uint32_t>(k.x1) + static_cast<uint32_t>(k.width));
    // For example, y1 100 and height 50 give y2 150; y1 2147483647 and height 1 add up to
    // 2147483648 unsigned, which is stored as -2147483648.
    k.y2 = static_cast<int32_t>(static_cast<uint32_t>(k.y1) + static_cast<uint32_t>(k.height));
    k.u = 0;
    k.v = 0;
    k.button = 0;
    k.flags = IO_VK_IN_USE;  // a new key is not visible
    Builtin_SetReal(result, slot + 1);
}

// The slot of a handle argument, or -1 after reporting a bad one.
int32_t VirtualKeySlot(TypedValue* args) {
    const int64_t index = int64_t{QBGetInt32(args, 0)} - 1;  // wide: the handle may be -2147483648
    // Handle 0 becomes index -1 and is refused here. The callers index g_IOVirtualKeys with no
    // check beyond the sign of the answer, so the range and the null table both have to be ruled
    // out at this point.
    if (index < 0 || index >= g_IOVirtualKeyCount || g_IOVirtualKeys == nullptr) {
        Error_Report("Illegal virtual key handle", false);
        return -1;
    }
    return static_cast<int32_t>(index);
}

BUILTIN_DEFINITION(virtual_key_delete) {
    const int32_t index = VirtualKeySlot(args);
    if (index >= 0) IO_DeleteVirtualKey(index);
}

BUILTIN_DEFINITION(virtual_key_show) {
    const int32_t index = VirtualKeySlot(args);
    if (index >= 0) g_IOVirtualKeys[index].flags |= IO_VK_VISIBLE;
}

BUILTIN_DEFINITION(virtual_key_hide) {
    const int32_t index = VirtualKeySlot(args);
    // The complement is computed as an int, so it is cast back to the width of flags. Only the
    // visible bit is cleared: the key keeps its slot and its handle, and virtual_key_show can
    // bring it back.
    if (index >= 0) g_IOVirtualKeys[index].flags &= static_cast<uint16_t>(~IO_VK_VISIBLE);
}

// ---- URLs.

bool StartsWithNoCase(const char* text, const char* prefix) {
    // A text shorter than the prefix ends the loop by itself: its closing zero differs from the
    // prefix's next character, so nothing past the end is read.
    for (; *prefix != '\0'; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

BUILTIN_DEFINITION(url_open) {
    // Set first, so that the exits below for a bad count, a bad type, a file that is not found or
    // a "file:/" address answer 0. A refused scheme and a failed opener answer 1.
    Builtin_SetReal(result, 0);
    if (argc != 1) {
        Error_Report("Illegal argument count", false);
        return;
    }
    if (args[0].Kind() != VALUE_STRING) {
        Error_Report("Illegal argument type", false);
        return;
    }
    const char* text = QBGetString(args, 0);
    if (text == nullptr) text = "";
    const char* colon = std::strchr(text, ':');
    // No scheme (or a drive letter's colon): a file of the game.
    if (colon == nullptr || colon == text + 1) {
        char path[1024] = "";
        // The save area is asked before the bundle, so a saved file hides an included one of the
        // same name.
        if (SaveFile_Exists(text)) SaveFile_MapPath(path, sizeof path, text);
        else if (BundleFile_Exists(text)) BundleFile_MapPath(path, sizeof path, text);
        else {
            Error_Report(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                "included file.",
                false);
            return;
        }
        // When the mapping leaves no path, control falls through to the scheme checks, which turn
        // away a text that has no accepted scheme.
        if (path[0] != '\0') {
            // An absolute path here starts with '/': "file:" and the path make
            // the one-slash form of a file URL.
            const std::string url = std::string("file:/") + (path[0] == '/' ? path + 1 : path);
            // The URL built here goes straight to OpenURL, past the "file:/" refusal below. With a
            // path of /home/u/a.txt it is "file:/home/u/a.txt".
            Builtin_SetReal(result, OpenURL(url.c_str()));
            return;
        }
    }
    // Reached only by text the game wrote itself, so a game can open files by name through the
    // lookup above but not by a file URL of its own.
    if (StartsWithNoCase(text, "file:/")) {
        Error_Report("file URI protocol not support.", false);
        return;
    }
    // Only web and mail addresses go to the desktop's opener: any other
    // scheme would start whatever handler the desktop keeps for it.
    if (!StartsWithNoCase(text, "http://") && !StartsWithNoCase(text, "https://") && !StartsWithNoCase(text, "mailto:")) {
        dbg_csol->Output("OpenURL: only http, https and mailto addresses are opened.\n");
        Error_Report("Could not launch openUrl", false);
        Builtin_SetReal(result, 1);
        return;
    }
    Builtin_SetReal(result, OpenURL(text));
}

// The target and the options of the longer forms are not used.
BUILTIN_DEFINITION(url_open_ext) { F_url_open(result, self, other, argc > 0 ? 1 : 0, args); }

BUILTIN_DEFINITION(url_get_domain) { TypedValue_SetString(result, "localhost"); }

// ---- Game switching.

BUILTIN_DEFINITION(qbg_player_run) {
    const char* game = QBGetString(args, 0);
    const char* folder = QBGetString(args, 1);
    if (game == nullptr) game = "";
    if (folder == nullptr) folder = "";
    char gamePath[1024] = "";
    char folderPath[1024] = "";
    // A name found in neither place is still mapped into the save area, so the switch is requested
    // even for a file that does not exist yet. The row registers four arguments, of which only the
    // first two are read.
    if (SaveFile_Exists(game)) SaveFile_MapPath(gamePath, sizeof gamePath, game);
    else if (BundleFile_Exists(game)) BundleFile_MapPath(gamePath, sizeof gamePath, game);
    else SaveFile_MapPath(gamePath, sizeof gamePath, game);
    SaveFile_MapPath(folderPath, sizeof folderPath, folder);
    // A folder whose mapping came out empty is passed as a null pointer, not as an empty text.
    g_ServicesShellSeam.requestGameSwitch(gamePath, folderPath[0] != '\0' ? folderPath : nullptr);
}

BUILTIN_DEFINITION(qbg_player_restarted) {
    Builtin_SetReal(result, g_PlayerRestarted ? 0 : 1);
}

BUILTIN_DEFINITION(qbg_player_launch_args) { TypedValue_SetString(result, g_LaunchArgs != nullptr ? g_LaunchArgs : ""); }

}  // namespace

std::string OpenURL_Normalise(const char* url) { return Platform_NormaliseUrl(url); }

int32_t OpenURL(const char* url) {
    // The check and the opener both work on this normalised text, so what was examined is what is
    // handed on.
    const std::string target = OpenURL_Normalise(url);
    if (Platform_HoldsUnsafeCharacter(target)) {
        dbg_csol->Output("OpenURL: the address holds a control character, a line separator, a format character "
                         "(one not shown, such as a mark of text direction or a zero-width space), a "
                         "noncharacter or bytes that are not UTF-8, or names a host that hides one or that "
                         "does not read as a host name.\n");
        Error_Report("Could not launch openUrl", false);
        return 1;
    }
    // A web or mail address has its blanks escaped on the way; a file of the
    // game goes as the file URL made of its path.
    const bool web = StartsWithNoCase(target.c_str(), "http://") || StartsWithNoCase(target.c_str(), "https://") ||
                     StartsWithNoCase(target.c_str(), "mailto:");
    // The scheme only selects the platform call here; it is not restricted. Limiting a game's text
    // to web and mail addresses is done in url_open, so a new caller that passes outside text
    // needs the same filter first.
    if (web ? Platform_OpenUrl(target.c_str()) : Platform_OpenWithDesktop(target.c_str())) return 0;
    dbg_csol->Output("OpenURL: Failed to start the desktop's opener.\n");
    Error_Report("Could not launch openUrl", false);
    return 1;
}

// The old and new names share one set of routines and one table, so a handle made under either
// name works with both.
void Services_AddVirtualKeyFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"Quib_AddVirtualKey", F_virtual_key_add, 5, 0},
        {"Quib_DeleteVirtualKey", F_virtual_key_delete, 1, 0},
        {"Quib_ShowVirtualKey", F_virtual_key_show, 1, 0},
        {"Quib_HideVirtualKey", F_virtual_key_hide, 1, 0},
        {"virtual_key_add", F_virtual_key_add, 5, 0},
        {"virtual_key_delete", F_virtual_key_delete, 1, 0},
        {"virtual_key_show", F_virtual_key_show, 1, 0},
        {"virtual_key_hide", F_virtual_key_hide, 1, 0},
    };
    Function_AddTable(kRows);
}

// url_open is marked as checking its own count because it reports a wrong one itself. The longer
// forms are registered with fixed counts and pass on a count of 1, which satisfies that check.
void Services_AddUrlFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"Quib_OpenURL", F_url_open, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"Quib_OpenURL_ext", F_url_open_ext, 2, 0},
        {"Quib_OpenURL_full", F_url_open_ext, 3, 0},
        {"url_open", F_url_open, 1, 0, false, false, CHECKS_ITS_COUNT},
        {"url_open_ext", F_url_open_ext, 2, 0},
        {"url_open_full", F_url_open_ext, 3, 0},
        {"url_get_domain", F_url_get_domain, 1, 0},
    };
    Function_AddTable(kRows);
}

void Services_AddPlayerFunctions() {
    static constexpr BuiltinRow kRows[] = {
        {"qbg_player_run", F_qbg_player_run, 4, 0},
        {"qbg_player_restarted", F_qbg_player_restarted, 0, 0},
        {"qbg_player_launch_args", F_qbg_player_launch_args, 0, 0},
    };
    Function_AddTable(kRows);
}
